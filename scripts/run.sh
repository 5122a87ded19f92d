#!/usr/bin/env bash
# Starts the application from its build folder; it finds its DFU utility beside itself.
set -eu
build_dir=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting on Qt's offscreen platform."
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build_dir/zarvo-updater"
