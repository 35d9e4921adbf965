#!/usr/bin/env bash
# Incremental development build into its own directory, without installing.
#   tools/dev_build.sh build/dev        # then: PYTHONPATH=build/dev/devpkg python -m pytest
# DEV_CMAKE_ARGS adds configure flags to a new build directory (tools/sanitize.sh).
set -euo pipefail
dir=${1:-build/dev}
root=$(cd "$(dirname "$0")/.." && pwd)
# CMakeLists.txt uses ccache when installed; a base directory above the
# checkouts lets checkouts of the same sources share objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE="$(command -v python3)" \
    ${DEV_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$dir" -- -j2 "${@:2}"
