# shellcheck shell=bash
# Sourced by scripts/run and scripts/test: the Debian packages the project
# needs, their installation, and the one way the project is built.

MASKWELL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MASKWELL_BUILD_DIR="$MASKWELL_ROOT/build"

# What building the tray and running it needs: the toolchain, the libraries it
# builds on, and the virtual X server, tray host and X tools of scripts/run's
# headless run (xdotool and xwininfo find and click the icon, ImageMagick's
# import takes the screenshot).
MASKWELL_RUN_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libboost1.81-dev libdbus-1-dev libxcb1-dev nlohmann-json3-dev libcpp-httplib-dev
    qt6-base-private-dev libwayland-dev libwayland-bin wayland-protocols
    xvfb xauth trayer xdotool x11-utils imagemagick dbus fonts-dejavu-core
)
# What the tests add: GoogleTest, Google Benchmark, clang for the sanitizers
# and the fuzzers, the lint, a locale with a decimal comma (locales), and the
# desktops and compositors the end-to-end tests run the tray on.
MASKWELL_TEST_PACKAGES=(
    libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev clang-format-14 clang-tidy-14 locales
    dbus-x11 x11-xserver-utils python3
    sway waybar grim wtype xwayland qt6-wayland kwin-wayland systemd util-linux passwd
    openbox tint2 polybar xfce4-panel xfconf lxqt-panel plasma-desktop plasma-workspace kded5 libglib2.0-bin
    mate-panel budgie-desktop i3 i3status lxpanel cinnamon xapp-sn-watcher
)
# Installed without the packages they recommend: GNOME Shell's would bring a
# display manager (gdm3), an input method daemon the shell starts (ibus) and
# more, none of which the tests run with.
MASKWELL_TEST_PACKAGES_ALONE=(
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

# maskwell_install_packages run|test: installs only what is missing of what
# running the tray needs, and with "test" of what the tests need too, so that
# a machine already set up needs neither root nor the network.
maskwell_install_packages() {
    local -a needed=("${MASKWELL_RUN_PACKAGES[@]}") needed_alone=()
    if [[ ${1:-} == test ]]; then
        needed+=("${MASKWELL_TEST_PACKAGES[@]}")
        needed_alone=("${MASKWELL_TEST_PACKAGES_ALONE[@]}")
    fi
    if ! command -v dpkg-query >/dev/null; then
        echo "Not a Debian system: make sure these are installed: ${needed[*]} ${needed_alone[*]}" >&2
        return 0
    fi
    local -a missing alone as_root=()
    mapfile -t missing < <(maskwell_missing_packages needed)
    mapfile -t alone < <(maskwell_missing_packages needed_alone)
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

# maskwell_build [cmake arguments...] [-- targets...]: configures build/
# (Ninja, RelWithDebInfo) and builds it, or only the targets named.
maskwell_build() {
    local -a options=() targets=()
    while (($# > 0)) && [[ $1 != -- ]]; do
        options+=("$1")
        shift
    done
    (($# == 0)) || shift
    targets=("$@")
    cmake -S "$MASKWELL_ROOT" -B "$MASKWELL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
    cmake --build "$MASKWELL_BUILD_DIR" ${targets[@]+--target "${targets[@]}"}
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
