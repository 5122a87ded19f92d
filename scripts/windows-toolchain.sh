#!/usr/bin/env bash
# Builds the static x86_64-w64-mingw32 libraries the Windows build links (zlib, libpng, libusb,
# libserialport, Qt, QCoro) and a static dfu-util.exe, into a prefix outside the clone. Each
# component comes from Debian's source package of bookworm's version; where the mirror serves
# none, from an upstream archive in the sources folder, checked against its SHA256SUMS.
# libserialport is always upstream's 0.1.2: its Windows port has crash fixes that 0.1.1 lacks.
#
#   scripts/windows-toolchain.sh [COMPONENT...]     (default: every component, in order)
#
# ZARVO_WINDOWS_PREFIX   the prefix (default ~/.cache/zarvo-updater/windows-qt6.4.2)
# ZARVO_WINDOWS_JOBS     parallel build jobs (default: the number of cores)
# ZARVO_WINDOWS_SOURCES  the folder of upstream archives (default ../shared/sources beside the
#                        clone, when it exists)
#
# A finished component leaves a stamp in the prefix and is skipped the next time; remove
# PREFIX/stamps/NAME to build it again (what needs it is then built again too). Source
# packages are kept in PREFIX/work/src, build logs in PREFIX/work/logs, a build tree in
# PREFIX/work/build only until its component is installed, and how long each component took in
# PREFIX/build-times.log. Every compiler runs at the lowest priority, so that the
# machine stays usable.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${ZARVO_WINDOWS_PREFIX:-$HOME/.cache/zarvo-updater/windows-qt6.4.2}
jobs=${ZARVO_WINDOWS_JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
work=$prefix/work
stamps=$prefix/stamps
logs=$work/logs
times_log=$prefix/build-times.log

all_components=(zlib libpng libusb dfu-util libserialport qtbase qtshadertools qtdeclarative qcoro)
declare -A source_of=(
  [zlib]=zlib [libpng]=libpng1.6 [libusb]=libusb-1.0 [dfu-util]=dfu-util
  [libserialport]=libserialport [qtbase]=qt6-base [qtshadertools]=qt6-shadertools
  [qtdeclarative]=qt6-declarative [qcoro]=qcoro
)
# Bookworm's version of each Debian source package, pinned: with bookworm-security's sources
# listed, apt would pick newer .dsc files whose tarballs the mirror does not serve. None: upstream.
declare -A debian_version_of=(
  [zlib]=1:1.2.13.dfsg-1 [libpng]=1.6.39-2+deb12u5 [libusb]=2:1.0.26-1 [dfu-util]=0.11-1
  [libserialport]="" [qtbase]=6.4.2+dfsg-10 [qtshadertools]=6.4.2-1
  [qtdeclarative]=6.4.2+dfsg-1 [qcoro]=0.8.0-1
)
# The upstream archive in the sources folder that stands in when Debian's source cannot be had.
declare -A archive_of=(
  [libserialport]=libserialport-0.1.2.tar.gz
  [qtdeclarative]=qtdeclarative-everywhere-src-6.4.2.tar.xz
  [qcoro]=qcoro-0.8.0.tar.gz
)
# The source version each component is written for: another one is refused rather than built.
declare -A version_of=(
  [zlib]=1.2.13 [libpng]=1.6.39 [libusb]=1.0.26 [dfu-util]=0.11 [libserialport]=0.1.2
  [qtbase]=6.4.2 [qtshadertools]=6.4.2 [qtdeclarative]=6.4.2 [qcoro]=0.8.0
)
sources=${ZARVO_WINDOWS_SOURCES:-}
if [ -z "$sources" ] && [ -d "$repo/../shared/sources" ]; then
  sources=$(cd "$repo/../shared/sources" && pwd)
fi
declare -A needs=(
  [zlib]="" [libpng]="zlib" [libusb]="" [dfu-util]="libusb" [libserialport]=""
  [qtbase]="zlib libpng" [qtshadertools]="qtbase" [qtdeclarative]="qtbase qtshadertools"
  [qcoro]="qtbase"
)

die() { echo "windows-toolchain: $*" >&2; exit 1; }
say() { echo "windows-toolchain: $*"; }

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  echo "Components: ${all_components[*]}"
}

# --- which components --------------------------------------------------------------------------
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then usage; exit 0; fi
if [ $# -eq 0 ]; then
  wanted=("${all_components[@]}")
else
  for c in "$@"; do
    [ -n "${source_of[$c]+x}" ] || die "unknown component '$c' (known: ${all_components[*]})"
  done
  # Keep the build order whatever the order of the arguments.
  wanted=()
  for c in "${all_components[@]}"; do
    for a in "$@"; do [ "$a" = "$c" ] && wanted+=("$c") && break; done
  done
fi
for c in "${wanted[@]}"; do
  for d in ${needs[$c]}; do
    [ -e "$stamps/$d" ] && continue
    printf '%s\n' "${wanted[@]}" | grep -qx "$d" ||
      die "$c needs $d, which is neither built nor asked for"
  done
done

# --- the build machine's packages --------------------------------------------------------------
packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
  cmake ninja-build make pkg-config autoconf automake libtool perl dpkg-dev xz-utils bzip2
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-shadertools-dev qt6-shader-baker
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

is_root() { [ "$(id -u)" -eq 0 ]; }
if [ ${#missing[@]} -gt 0 ]; then
  is_root || die "missing Debian packages: ${missing[*]} (run this as root, or install them first)"
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's Qt 6.4.2 runs the build steps (moc, rcc, qsb, qmlcachegen) for the cross build: the
# two must be the same version.
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null)
case $host_qt in 6.4.2*) ;; *) die "the host Qt is $host_qt, not 6.4.2" ;; esac

# --- the source packages -----------------------------------------------------------------------
# Bookworm's sources, through a deb-src entry of our own unless one is there already.
src_list=/etc/apt/sources.list.d/zarvo-bookworm-src.sources
if ! apt-cache showsrc --only-source qt6-base 2>/dev/null | grep -q '^Version: 6\.4\.2'; then
  is_root || die "no deb-src entry for bookworm: add one (as $src_list does) and run apt-get update"
  say "adding $src_list"
  cat >"$src_list" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq
fi

mkdir -p "$work/src" "$stamps" "$logs"
# One run at a time per prefix: a second one would rebuild what the first is building.
exec 9>"$prefix/.lock"
flock -n 9 || die "another run is building into $prefix"

# Fetches every source that is still needed before anything is built, so that one that cannot be
# had stops the run at once. origin_of says where each came from: debian or upstream.
declare -A origin_of=()
dsc_of() { # component -> the .dsc file in work/src, or nothing
  local pkg=${source_of[$1]}
  ls "$work/src/${pkg}"_*.dsc 2>/dev/null | head -n1
}
fetched() { # all files the .dsc names are there
  local dsc=$1 f
  [ -n "$dsc" ] && [ -f "$dsc" ] || return 1
  for f in $(awk '/^Files:/{on=1;next} /^[^ ]/{on=0} on{print $3}' "$dsc"); do
    [ -f "$work/src/$f" ] || return 1
  done
}
fetch_debian() { # component -> 0 when its pinned source package is in work/src
  local c=$1 v=${debian_version_of[$1]}
  [ -n "$v" ] || return 1
  fetched "$(dsc_of "$c")" && return 0
  say "fetching the source package ${source_of[$c]}=$v"
  (cd "$work/src" && apt-get source -qq --download-only -o APT::Sandbox::User=root \
      "${source_of[$c]}=$v") >"$logs/fetch-$c.log" 2>&1 && fetched "$(dsc_of "$c")"
}
check_archive() { # component -> 0 when its upstream archive is there and matches SHA256SUMS
  local a=${archive_of[$1]:-}
  [ -n "$a" ] && [ -n "$sources" ] && [ -f "$sources/$a" ] || return 1
  grep -q "  $a\$" "$sources/SHA256SUMS" 2>/dev/null ||
    die "$sources/SHA256SUMS does not list $a"
  (cd "$sources" && grep "  $a\$" SHA256SUMS | sha256sum --check --quiet --strict) ||
    die "$sources/$a does not match its checksum"
}
unfetchable=()
for c in "${wanted[@]}"; do
  [ -e "$stamps/$c" ] && continue
  if fetch_debian "$c"; then
    origin_of[$c]=debian
    say "$c: Debian's source package ${source_of[$c]} ${debian_version_of[$c]}"
  elif check_archive "$c"; then
    origin_of[$c]=upstream
    say "$c: upstream's $sources/${archive_of[$c]} (checksum checked)"
  else
    why="see $logs/fetch-$c.log"
    [ -f "$logs/fetch-$c.log" ] && why=$(grep -m1 -o 'E: .*' "$logs/fetch-$c.log" || echo "$why")
    [ -n "${archive_of[$c]:-}" ] && why="$why; no ${archive_of[$c]} in ${sources:-a sources folder (set ZARVO_WINDOWS_SOURCES)}"
    unfetchable+=("${source_of[$c]} ($why)")
  fi
done
if [ ${#unfetchable[@]} -gt 0 ]; then
  for u in "${unfetchable[@]}"; do echo "windows-toolchain: cannot fetch $u" >&2; done
  die "sources missing: nothing built (logs in $logs)"
fi
for c in "${wanted[@]}"; do
  [ -e "$stamps/$c" ] && continue
  [ "${origin_of[$c]}" = debian ] || continue
  v=$(awk '/^Version:/{print $2}' "$(dsc_of "$c")")
  v=${v#*:}
  case $v in "${version_of[$c]}"*) ;; *) die "${source_of[$c]} is $v, not ${version_of[$c]}" ;; esac
done

# --- the build environment ---------------------------------------------------------------------
export CC=$triplet-gcc-posix CXX=$triplet-g++-posix
export AR=$triplet-ar RANLIB=$triplet-ranlib STRIP=$triplet-strip WINDRES=$triplet-windres
export RC=$WINDRES
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
command -v "$CC" >/dev/null && command -v "$CXX" >/dev/null || die "no $CC / $CXX"

# The toolchain file, with the prefix written in, so that Qt's installed CMake files (which
# chain-load it) work without the clone or the environment.
toolchain=$prefix/lib/cmake/zarvo-mingw-w64-x86_64.cmake
mkdir -p "$(dirname "$toolchain")"
{
  echo "set(ZARVO_WINDOWS_PREFIX \"$prefix\")"
  cat "$repo/cmake/mingw-w64-x86_64.cmake"
} >"$toolchain.new"
if cmp -s "$toolchain.new" "$toolchain"; then rm "$toolchain.new"; else mv "$toolchain.new" "$toolchain"; fi

run() { nice -n 19 "$@"; }

# Unpacks the component's source (Debian's package with its patches, or upstream's archive) into a
# fresh folder and enters it.
unpack() {
  local c=$1 dir=$work/build/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "${origin_of[$c]}" = debian ]; then
    dpkg-source -q -x "$(dsc_of "$c")" "$dir/src" >/dev/null
  else
    mkdir "$dir/src"
    tar -xf "$sources/${archive_of[$c]}" -C "$dir/src" --strip-components=1
  fi
  cd "$dir/src"
}

configure_autotools() {
  run ./configure -q --host=$triplet --prefix="$prefix" --enable-static --disable-shared \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "$@"
}

qt_module() { # a Qt module's CMake build, after qtbase
  run cmake -S . -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    "$@"
  run cmake --build build --parallel "$jobs"
  cmake --install build >/dev/null
}

build_zlib() {
  unpack zlib
  # Debian's zlib source has no win32/ folder; zlib's own configure knows MinGW.
  CHOST=$triplet run ./configure --static --prefix="$prefix"
  run make -j"$jobs" libz.a
  make install >/dev/null
}

build_libpng() {
  unpack libpng
  configure_autotools
  run make -j"$jobs"
  make install >/dev/null
}

build_libusb() {
  unpack libusb
  configure_autotools --disable-examples-build --disable-tests-build
  run make -j"$jobs"
  make install >/dev/null
}

build_dfu_util() {
  unpack dfu-util
  # -static: the MinGW runtime goes into the program too, which then imports only KERNEL32 and
  # msvcrt.
  configure_autotools LDFLAGS="-L$prefix/lib -static"
  run make -j"$jobs"
  make install >/dev/null
  mkdir -p "$prefix/share/doc/dfu-util"
  cp COPYING "$prefix/share/doc/dfu-util/COPYING"
  local imports
  imports=$($triplet-objdump -p "$prefix/bin/dfu-util.exe" | awk '/DLL Name:/{print $3}' | sort -u | tr '\n' ' ')
  say "dfu-util.exe imports: $imports"
  case $imports in "KERNEL32.dll msvcrt.dll ") ;; *) die "dfu-util.exe imports more than KERNEL32 and msvcrt" ;; esac
}

build_libserialport() {
  unpack libserialport
  # A git archive has no generated configure.
  [ -x configure ] || run ./autogen.sh
  configure_autotools
  run make -j"$jobs"
  make install >/dev/null
}

build_qtbase() {
  unpack qtbase
  # Debian's source lacks src/3rdparty/wintab (its licence), which the Windows platform plugin's
  # tablet support includes: tablet events are left out. Widgets, SQL, XML and printing are not
  # used; OpenGL neither (Qt Quick draws with Direct3D 11 or its software renderer on Windows).
  # Direct2D stays: in 6.4 it also gates QtGui's DirectWrite font engine, which the platform
  # plugin links. zlib and libpng are the prefix's, shared with the program, which links libpng
  # itself.
  run cmake -S . -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_static_runtime=ON \
    -DFEATURE_widgets=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_icu=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON \
    -DFEATURE_system_zlib=ON -DFEATURE_png=ON -DFEATURE_system_png=ON \
    -DFEATURE_pcre2=ON -DFEATURE_system_pcre2=OFF \
    -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_libproxy=OFF
  run cmake --build build --parallel "$jobs"
  cmake --install build >/dev/null
}

build_qtshadertools() {
  unpack qtshadertools
  qt_module
}

build_qtdeclarative() {
  unpack qtdeclarative
  # The programs use the Material style and nothing of Qt.labs, the dialogs module, the native
  # styles or particles: left out, they save about half of the build. (The style features are
  # declared but gate nothing in 6.4, hence the edits.)
  sed -i -E '/add_subdirectory\((fusion|imagine|universal|windows)\)/d' src/quickcontrols2/CMakeLists.txt
  sed -i -E '/add_subdirectory\((quickdialogs2|quicknativestyle|quickcontrolstestutils|labs)\)/d' src/CMakeLists.txt
  # No QML debugging server: in a static build it would be linked into every program.
  qt_module -DFEATURE_qml_debug=OFF -DFEATURE_quick_particles=OFF -DFEATURE_quick_designer=OFF
}

build_qcoro() {
  unpack qcoro
  run cmake -S . -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF \
    -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF \
    -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTTEST=OFF
  run cmake --build build --parallel "$jobs"
  cmake --install build >/dev/null
}

# --- the build ---------------------------------------------------------------------------------
n=${#wanted[@]}
k=0
total_start=$SECONDS
declare -A built_now=()
for c in "${wanted[@]}"; do
  k=$((k + 1))
  for d in ${needs[$c]}; do
    if [ -n "${built_now[$d]+x}" ]; then rm -f "$stamps/$c"; fi
  done
  if [ -e "$stamps/$c" ]; then
    say "[$k/$n] $c: built already, skipped"
    continue
  fi
  say "[$k/$n] $c ${version_of[$c]}: building (log: $logs/$c.log)"
  start=$SECONDS
  if ! (set -euo pipefail; "build_${c//-/_}") >"$logs/$c.log" 2>&1; then
    tail -n 25 "$logs/$c.log" >&2
    die "[$k/$n] $c failed after $((SECONDS - start)) s; the whole log: $logs/$c.log"
  fi
  took=$((SECONDS - start))
  # The build tree (2 GB for QtBase) is not needed again: a rebuild unpacks afresh.
  rm -rf "$work/build/$c"
  printf '%s\t%s\t%d s\n' "$(date -u +%FT%TZ)" "$c" "$took" >>"$times_log"
  date -u +%FT%TZ >"$stamps/$c"
  built_now[$c]=1
  say "[$k/$n] $c: done in $((took / 60)) min $((took % 60)) s"
done
say "all $n components are in $prefix ($((SECONDS - total_start)) s this run)"
