#!/usr/bin/env bash
# The Windows x64 build, cross-compiled here and run under wine.
#
#   scripts/windows.sh build BUILD_DIR              the programs, their stage folder and the installer
#   scripts/windows.sh test BUILD_DIR LINUX_BUILD   the same, then the tests under wine (CTest)
#
# ZARVO_WINDOWS_PREFIX  the toolchain's prefix (default ~/.cache/zarvo-updater/windows-qt6.4.2),
#                       built by scripts/windows-toolchain.sh when a component is missing.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:?build or test}
build=$(realpath -m "${2:?build folder}")
prefix=${ZARVO_WINDOWS_PREFIX:-$HOME/.cache/zarvo-updater/windows-qt6.4.2}
export ZARVO_WINDOWS_PREFIX=$prefix
version=$(sed -n 's/^project(zarvo_updater VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")

say() { echo "windows: $*"; }

# What the cross build, the installer and wine need of this machine.
packages=(nsis icoutils wine wine64 xvfb xauth googletest python3 openssl cmake ninja-build lld)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The toolchain: built once (hours), then kept outside the clone.
for component in zlib libpng libusb dfu-util libserialport qtbase qtshadertools qtdeclarative qcoro; do
  if [ ! -e "$prefix/stamps/$component" ]; then
    say "the toolchain lacks $component: building it (scripts/windows-toolchain.sh; hours the first time)"
    "$repo/scripts/windows-toolchain.sh"
    break
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/zarvo-mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$repo/scripts/wine-run.sh" >/dev/null
fi

# The programs, then what is installed: exactly the stage folder.
cmake --build "$build" --target zarvo-updater zarvo-cli stage_assets
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/assets/util"
cp "$build/zarvo-updater.exe" "$build/zarvo-cli.exe" "$stage/"
cp "$build/assets/util/dfu-util.exe" "$stage/assets/util/"
"$repo/packaging/windows/stage-licenses.sh" "$stage"
icon=$build/zarvo-updater.ico
icotool -c -o "$icon" "$repo"/assets/icons/com.tavrin.ZarvoUpdater-{16,32,48,64,128}.png
setup=$build/zarvo-updater-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$icon" -DOUTFILE="$setup" \
  "$repo/packaging/windows/installer.nsi"
say "$setup"
[ "$mode" = build ] && exit 0

# The tests: the Linux build's zarvo-test-server serves their HTTPS (Schannel under wine cannot),
# in a wine prefix of this run's own.
linux=$(realpath -m "${3:?Linux build folder}")
make -C "$repo" --no-print-directory configure BUILD_DIR="$linux"
cmake --build "$linux" --target zarvo-test-server
cmake --build "$build"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
# A second wine for the half of the views' tests that runs beside the first (scripts/wine-run.sh).
export ZARVO_VIEWS_WINEPREFIX=$build/wineprefix-views
rm -rf "$WINEPREFIX" "$ZARVO_VIEWS_WINEPREFIX"
wineboot -i >/dev/null 2>&1 &
WINEPREFIX=$ZARVO_VIEWS_WINEPREFIX wineboot -i >/dev/null 2>&1 || true
wait || true
# The desktop that wineboot started has no screen: the views' windows are made on the one the
# tests start under Xvfb once it has gone.
wineserver -w
WINEPREFIX=$ZARVO_VIEWS_WINEPREFIX wineserver -w
port_file=$(mktemp)
"$linux/tests/zarvo-test-server" >"$port_file" &
server=$!
trap 'kill $server 2>/dev/null; wineserver -k 2>/dev/null || true
      WINEPREFIX=$ZARVO_VIEWS_WINEPREFIX wineserver -k 2>/dev/null || true; rm -f "$port_file"' EXIT
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.1; done
export ZARVO_TEST_SERVER=127.0.0.1:$(head -n1 "$port_file")
cd "$build"
# One screen for the whole run; the wine server kept up meanwhile, since every test starts a
# program. Three at a time: the views' halves and the installer's test mostly wait on wine.
xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'wineserver -p && exec ctest --output-on-failure --timeout 300 -j3'
