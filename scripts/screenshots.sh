#!/usr/bin/env bash
# Renders every scene of the screenshot tool under Xvfb (real OpenGL through Mesa, so the
# Material elevation shows) into build/screenshots/.
set -eu
build_dir=$(cd "${1:-build}" && pwd)
out="$build_dir/screenshots"
mkdir -p "$out"
cd "$build_dir"
exec xvfb-run -a -s "-screen 0 1400x1000x24" ./tests/zarvo-screenshots "$out"
