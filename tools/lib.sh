# Shared by the tools: the Debian packages the build and the tests need.
NATIVE_PACKAGES=(build-essential cmake ninja-build pkg-config libzip-dev zip nlohmann-json3-dev libcli11-dev
                 libgtest-dev libgmock-dev liblnk-utils)

install_build_dependencies() {
    local missing=()
    for package in "${NATIVE_PACKAGES[@]}"; do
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
