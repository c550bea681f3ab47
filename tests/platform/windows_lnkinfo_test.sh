#!/usr/bin/env bash
# Host side of the Windows build's shortcut test: vam_palimor.exe, run under
# Wine, writes launch shortcuts through the shell's own object, and lnkinfo
# (liblnk-utils), the host's independent reader, reads them back.
# Usage: windows_lnkinfo_test.sh TEST_NAME VAM_PALIMOR_EXE EMULATOR...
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
command -v lnkinfo >/dev/null || skip "lnkinfo (liblnk-utils) is not installed on the host"

work=$(mktemp -d "${TMPDIR:-/tmp}/palimor_lnkinfo.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/VaM/AddonPackages" "$work/out"
printf 'MZ' >"$work/VaM/VaM.exe"
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }   # Wine's drive Z: is the host's root

result=$("${emulator[@]}" "$exe" --vam-path "$(windows_path "$work/VaM")" \
    --vam-thin-path "$(windows_path "$work/Thin VaM")" --cli-mode create-shortcut \
    --shortcut-desktop --shortcut-exe --preset-name "Preset 1" --shortcut-output-path "$(windows_path "$work/out")")
failures=0
check() {
    if [[ $2 != "$3" ]]; then
        echo "FAILED: $1: got '$2', expected '$3'"
        failures=$((failures + 1))
    fi
}
check "result line" "$result" '{"success":true,"data":"","error":false}'

field() { sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" <<<"$2" | head -1; }
thin=$(windows_path "$work/Thin VaM")
for ending in "Launch (Desktop Mode)" "Launch VaM.exe"; do
    lnk="$work/out/VaM_Palimor - Preset 1  - $ending.lnk"
    if [[ ! -f $lnk ]]; then
        echo "FAILED: no shortcut $lnk"
        failures=$((failures + 1))
        continue
    fi
    report=$(lnkinfo "$lnk")
    target=$thin'\VaM.exe'
    [[ $ending == "Launch (Desktop Mode)" ]] && target=$thin'\VaM (Desktop Mode).bat'
    check "$ending: local path" "$(field "Local path" "$report")" "$target"
    check "$ending: working directory" "$(field "Working directory" "$report")" "$thin"
    check "$ending: arguments" "$(field "Command line arguments" "$report")" ""
done
((failures == 0)) || { echo "$report"; exit 1; }
echo "lnkinfo read both shortcuts: target, working directory and no arguments as written"
