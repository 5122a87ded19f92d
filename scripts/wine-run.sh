#!/usr/bin/env bash
# Runs a Windows program of the build under wine, for CTest (the cross build's emulator). The
# prefix is WINEPREFIX (scripts/windows.sh makes one per test run); dfu-util's tools from the
# toolchain prefix are on its PATH for the tests that make firmware files with them.
export WINEDEBUG=${WINEDEBUG:--all}
# A program that shows windows while another one does (ZARVO_WINE_SCREEN=own) runs in a wine of its
# own, ZARVO_VIEWS_WINEPREFIX, on a screen of its own: the windows of one wine server take each
# other's keyboard focus, whatever screen they are on.
if [ "${ZARVO_WINE_SCREEN:-}" = own ] && [ -n "${ZARVO_VIEWS_WINEPREFIX:-}" ]; then
  export WINEPREFIX=$ZARVO_VIEWS_WINEPREFIX
  unset ZARVO_WINE_SCREEN
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
prefix=${ZARVO_WINDOWS_PREFIX:-$HOME/.cache/zarvo-updater/windows-qt6.4.2}
export WINEPATH="$(winepath -w "$prefix/bin" 2>/dev/null)${WINEPATH:+;$WINEPATH}"
# Wine passes no QT_* variable on, but each WINEQT_* one as QT_*.
while IFS='=' read -r name value; do
  export "WINE$name=$value"
done < <(env | grep '^QT_')
# Qt logs to a debugger unless its program has a console; the tests read standard error.
export WINEQT_FORCE_STDERR_LOGGING=1
exec wine "$@"
