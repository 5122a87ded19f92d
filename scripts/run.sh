#!/usr/bin/env bash
# Starts the application from its build folder, where assets/ is staged beside it:
# the program finds its DFU utility relative to the working directory.
set -eu
build_dir=${1:-build}
cd "$build_dir"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting on Qt's offscreen platform."
  export QT_QPA_PLATFORM=offscreen
fi
exec ./zarvo-updater
