#!/usr/bin/env bash
# Host side of a Windows data-safety test: the main installation's Saves holds
# two files whose names differ only in letter case (a case-sensitive folder,
# as WSL makes them), made here on the host where Windows could not make them.
# vam_palimor.exe, run under Wine, carries them into a Thin VaM whose names
# are matched without regard to case: the second one finds the first one's
# hard link where its own name goes. The build must fail there and leave both
# files of the main installation as they were.
# Usage: case_collision_wine_test.sh TEST_NAME VAM_PALIMOR_EXE EMULATOR...
set -euo pipefail
name=$1 exe=$2
shift 2
emulator=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/palimor_case.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/VaM/AddonPackages" "$work/VaM/Saves"
printf 'MZ' >"$work/VaM/VaM.exe"
printf 'LOWER-MAIN' >"$work/VaM/Saves/x.json"
printf 'UPPER' >"$work/VaM/Saves/X.json"
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }   # Wine's drive Z: is the host's root

result=$("${emulator[@]}" "$exe" --vam-path "$(windows_path "$work/VaM")" \
    --vam-thin-path "$(windows_path "$work/VaM_thin")" --cli-mode create-thin)
failures=0
check() {
    if [[ $2 != "$3" ]]; then
        echo "FAILED: $1: got '$2', expected '$3'"
        failures=$((failures + 1))
    fi
}
check "x.json of the main installation" "$(cat "$work/VaM/Saves/x.json")" "LOWER-MAIN"
check "X.json of the main installation" "$(cat "$work/VaM/Saves/X.json")" "UPPER"
case $result in
    '{"success":false,"data":"","error":"Link non-AddonPackages '*) ;;
    *) echo "FAILED: result line: $result"; failures=$((failures + 1)) ;;
esac
((failures == 0)) || exit 1
echo "the second name failed the build and both files of the main installation kept their bytes: $result"
