# shellcheck shell=bash
# Sourced by scripts/run and scripts/test: the Debian packages the project
# needs, their installation, and the one way the project is built.

MASKWELL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MASKWELL_BUILD_DIR="$MASKWELL_ROOT/build"

# Everything a fresh Debian 12 machine lacks to build the tray and run all of
# its tests, the end-to-end ones on a virtual X server included.
MASKWELL_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libboost1.81-dev libdbus-1-dev libxcb1-dev nlohmann-json3-dev libcpp-httplib-dev
    qt6-base-private-dev libwayland-dev libwayland-bin wayland-protocols
    libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev clang-format-14 clang-tidy-14
    xvfb xauth trayer xdotool imagemagick dbus dbus-x11 x11-utils x11-xserver-utils python3 fonts-dejavu-core
    sway waybar grim wtype xwayland qt6-wayland kwin-wayland systemd util-linux passwd
    openbox tint2 polybar xfce4-panel xfconf lxqt-panel plasma-desktop plasma-workspace kded5 libglib2.0-bin
    mate-panel budgie-desktop i3 i3status lxpanel cinnamon xapp-sn-watcher
)
# Installed without the packages they recommend: GNOME Shell's would bring a
# display manager (gdm3), an input method daemon the shell starts (ibus) and
# more, none of which the tests run with.
MASKWELL_PACKAGES_ALONE=(
    gnome-shell gnome-shell-extension-appindicator gnome-settings-daemon mutter python3-gi
)

# The packages of the named list that are not installed, one a line.
maskwell_missing_packages() {
    local -n wanted=$1
    local package
    for package in "${wanted[@]}"; do
        if [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) != installed ]]; then
            echo "$package"
        fi
    done
}

# Installs only what is missing, so that a machine already set up needs
# neither root nor the network.
maskwell_install_packages() {
    if ! command -v dpkg-query >/dev/null; then
        echo "Not a Debian system: make sure these are installed: ${MASKWELL_PACKAGES[*]} ${MASKWELL_PACKAGES_ALONE[*]}" >&2
        return 0
    fi
    local -a missing alone as_root=()
    mapfile -t missing < <(maskwell_missing_packages MASKWELL_PACKAGES)
    mapfile -t alone < <(maskwell_missing_packages MASKWELL_PACKAGES_ALONE)
    if ((${#missing[@]} + ${#alone[@]} == 0)); then
        return 0
    fi
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "Missing Debian packages, and no sudo to install them. As root, run:" >&2
            echo "  apt-get update" >&2
            ((${#missing[@]} == 0)) || echo "  apt-get install -y ${missing[*]}" >&2
            ((${#alone[@]} == 0)) || echo "  apt-get install -y --no-install-recommends ${alone[*]}" >&2
            return 1
        fi
        as_root=(sudo)
    fi
    echo "Installing missing Debian packages: ${missing[*]} ${alone[*]}" >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    if ((${#missing[@]} > 0)); then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    fi
    if ((${#alone[@]} > 0)); then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${alone[@]}"
    fi
}

maskwell_build() {
    cmake -S "$MASKWELL_ROOT" -B "$MASKWELL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMASKWELL_BUILD_BENCH=ON
    cmake --build "$MASKWELL_BUILD_DIR"
}

# The tray and its tests under a sanitizer, in build-<name>/; further
# arguments go to cmake, e.g. -DMASKWELL_WITH_QT=OFF for the core alone.
maskwell_build_sanitized() {
    local name=$1 flags=$2
    shift 2
    cmake -S "$MASKWELL_ROOT" -B "$MASKWELL_ROOT/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" "$@"
    cmake --build "$MASKWELL_ROOT/build-$name"
}
