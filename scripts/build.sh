#!/bin/sh
# Installs what is missing and builds Corvane into build/. Targets given as
# arguments build only those (the start script builds just the program).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The tests sign their own updates, so this tree carries a test signing key
# made in build/; a release is built apart with the option off (README).
if [ ! -f build/build.ninja ] || ! grep -qx 'CORVANE_UPDATE_TEST_KEY:BOOL=ON' build/CMakeCache.txt; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_UPDATE_TEST_KEY=ON
fi
ninja -C build "$@"
