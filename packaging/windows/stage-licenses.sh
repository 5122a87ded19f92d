#!/usr/bin/env bash
# Puts the licences and notices of the Windows build into STAGE/licenses: this folder's notices,
# dfu-util's COPYING from the toolchain prefix, and for each library linked into the programs
# Debian's copyright file of the same source with the common licence texts those files name.
#
#   packaging/windows/stage-licenses.sh STAGE_DIR
#
# ZARVO_WINDOWS_PREFIX   the toolchain prefix (default ~/.cache/zarvo-updater/windows-qt6.4.2)
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 STAGE_DIR" >&2; exit 64; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${ZARVO_WINDOWS_PREFIX:-$HOME/.cache/zarvo-updater/windows-qt6.4.2}
out=$1/licenses

# file in the stage <- where it comes from
copies=(
  "THIRD-PARTY-NOTICES.txt=$here/licenses/THIRD-PARTY-NOTICES.txt"
  "dfu-util/SOURCE.txt=$here/licenses/dfu-util/SOURCE.txt"
  "dfu-util/COPYING=$prefix/share/doc/dfu-util/COPYING"
  "qtbase.txt=/usr/share/doc/libqt6core6/copyright"
  "qtdeclarative.txt=/usr/share/doc/libqt6qml6/copyright"
  "qcoro.txt=/usr/share/doc/libqcoro6core0/copyright"
  "libserialport.txt=/usr/share/doc/libserialport0/copyright"
  "libusb.txt=/usr/share/doc/libusb-1.0-0/copyright"
  "libpng.txt=/usr/share/doc/libpng16-16/copyright"
  "zlib.txt=/usr/share/doc/zlib1g/copyright"
  "roboto.txt=$here/../../assets/fonts/Roboto.copyright"
  "material-icons.txt=$here/../../assets/fonts/MaterialIcons.copyright"
  "mingw-w64.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
  "LGPL-3.0.txt=/usr/share/common-licenses/LGPL-3"
  "GPL-3.0.txt=/usr/share/common-licenses/GPL-3"
  "LGPL-2.1.txt=/usr/share/common-licenses/LGPL-2.1"
  "Apache-2.0.txt=/usr/share/common-licenses/Apache-2.0"
)
missing=()
for c in "${copies[@]}"; do
  [ -f "${c#*=}" ] || missing+=("${c#*=}")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'stage-licenses: missing %s\n' "${missing[@]}" >&2
  exit 1
fi
rm -rf "$out"
for c in "${copies[@]}"; do
  mkdir -p "$(dirname "$out/${c%%=*}")"
  # Windows' Notepad before 2018 shows a text without carriage returns as one line.
  sed 's/\r\?$/\r/' "${c#*=}" >"$out/${c%%=*}"
done
