#!/usr/bin/env bash
# Renders every scene of the screenshot tool under Xvfb (real OpenGL through Mesa, so the
# Material elevation shows) into build/screenshots/: at scale 1 and 1.5 on a 1920x1080 screen,
# at scale 2 on a 2560x1440 one.
set -eu
build_dir=$(cd "${1:-build}" && pwd)
out="$build_dir/screenshots"
mkdir -p "$out"
cd "$build_dir"
xvfb-run -a -s "-screen 0 1920x1080x24" ./tests/zarvo-screenshots "$out"
QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 1920x1080x24" ./tests/zarvo-screenshots "$out"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x1440x24" ./tests/zarvo-screenshots "$out"
