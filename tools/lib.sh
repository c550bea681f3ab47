# Shared by the tools: the Debian packages the build and the tests need.
# ntfs-3g (an NTFS driver through FUSE, with mkntfs) reads back the reparse
# data of the Windows junctions in the native suite.
NATIVE_PACKAGES=(build-essential cmake ninja-build pkg-config libzip-dev zip nlohmann-json3-dev
                 libgtest-dev libgmock-dev liblnk-utils ntfs-3g)
# The checks of the code itself: its format (.clang-format) and clang-tidy's
# checks for faults and needless costs (.clang-tidy).
LINT_PACKAGES=(clang-format clang-tidy)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Windows cross build and its tests under Wine. dpkg-dev unpacks Debian's
# libzip source package; googletest provides /usr/src/googletest.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine dpkg-dev googletest cmake ninja-build
                  pkg-config nlohmann-json3-dev liblnk-utils)
# The benchmarks (tools/bench): Google Benchmark, the whole-process timer, and
# GNU time for the peak resident size of a whole process.
BENCH_PACKAGES=(libbenchmark-dev hyperfine time)

install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if ((${#missing[@]})); then
        if [[ $(id -u) -ne 0 ]]; then
            echo "Missing packages: ${missing[*]} (run as root, or install them)" >&2
            return 1
        fi
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}

install_build_dependencies() { install_packages "${NATIVE_PACKAGES[@]}"; }
install_lint_dependencies() { install_packages "${LINT_PACKAGES[@]}"; }
install_fuzz_dependencies() { install_packages "${FUZZ_PACKAGES[@]}"; }
install_windows_dependencies() { install_packages "${WINDOWS_PACKAGES[@]}"; }
install_bench_dependencies() { install_packages "${BENCH_PACKAGES[@]}"; }

# Lists the tests of the last CTest run in build folder $1 that were skipped,
# each with the reason GoogleTest printed for it.
print_skipped_tests() {
    local log=$1/Testing/Temporary/LastTest.log
    [[ -f $log ]] || return 0
    awk -v title="$2" '
        /: Skipped$/ { collecting = 1; reason = ""; next }
        collecting && /^\[  SKIPPED \] / {
            lines[++count] = "  " $4 ": " (reason == "" ? "(no reason given)" : reason)
            collecting = 0
            next
        }
        collecting { reason = reason (reason == "" ? "" : " ") $0 }
        END {
            if (count == 0) exit
            printf "Skipped tests%s (%d):\n", title, count
            for (i = 1; i <= count; i++) print lines[i]
        }' "$log"
}
