#!/usr/bin/env bash
# Standard error on a console, under Wine: vam_palimor.exe runs on a
# pseudo-terminal (script(1)), where Wine gives it a console, and fails on a
# payload whose error message holds non-ASCII text. The console must show the
# characters (Wine's console hands them to the terminal in UTF-8), not the
# UTF-8 bytes read in the console's code page. A message longer than the
# program's buffer is cut inside a character somewhere; that character must
# come out whole as well. Redirected to a file, standard error stays UTF-8.
# Usage: windows_console_test.sh TEST_NAME VAM_PALIMOR_EXE EMULATOR...
set -euo pipefail
name=$1 exe=$2
shift 2
emulator=("$@")

skip() {
    # In GoogleTest's words, so that the skip is listed with the others.
    echo "$0: Skipped"
    echo "$1"
    echo "[  SKIPPED ] $name"
    exit 77
}
command -v script >/dev/null || skip "script (util-linux) is not installed on the host"

work=$(mktemp -d "${TMPDIR:-/tmp}/palimor_console.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p VaM/AddonPackages
printf 'MZ' >VaM/VaM.exe
short='Zähler✓日本.json'
printf '{x' >"$short"
# A string of 3000 "é" that a control character ends: the parser's message
# quotes it whole. Two file names one byte apart put the buffer's end once on
# each byte of a character.
for long in a.json ab.json; do
    { printf '{"'; for ((i = 0; i < 3000; i++)); do printf 'é'; done; printf '\001'; } >"$long"
done

# The program on a terminal; what the terminal got, with its control
# sequences and line ends taken out (Wine's console redraws lines and breaks
# them at the terminal's width). script(1) hands its command to $SHELL, which
# need not read bash's quoting: bash runs a file that holds it.
on_terminal() {
    local status=0
    printf '%q ' "${emulator[@]}" "$exe" "$@" >run.sh
    LC_ALL=C.UTF-8 script -qec "bash run.sh" /dev/null </dev/null >terminal.txt || status=$?
    sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' terminal.txt | tr -d '\r\n' >shown.txt
    return "$status"
}

failures=0
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}
args=(--vam-path 'Z:'"${work//\//\\}"'\VaM' --cli-mode unhide-files --payload-path)

status=0
on_terminal "${args[@]}" "$short" || status=$?
((status == 1)) || fail "status $status on the terminal, expected 1"
grep -qF "$short" shown.txt || fail "the terminal does not show $short: $(cat shown.txt)"
grep -qF '├' shown.txt && fail "the terminal shows UTF-8 bytes read in code page 437: $(cat shown.txt)"

for long in a.json ab.json; do
    on_terminal "${args[@]}" "$long" || true
    count=$(grep -o 'é' shown.txt | wc -l)
    ((count >= 3000)) || fail "$long: the terminal shows $count of the 3000 \"é\""
    grep -qF $'\xef\xbf\xbd' shown.txt && fail "$long: a character cut between two writes shows as U+FFFD"
done

status=0
"${emulator[@]}" "$exe" "${args[@]}" "$short" 2>redirected.txt >/dev/null || status=$?
((status == 1)) || fail "status $status with standard error redirected, expected 1"
grep -qF "The payload file $short is not JSON text" redirected.txt || fail "redirected: $(cat redirected.txt)"

((failures == 0)) || exit 1
echo "the console shows the characters of standard error; redirected, it gets UTF-8"
