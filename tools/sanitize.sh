#!/usr/bin/env bash
# Build the module with AddressSanitizer + UndefinedBehaviorSanitizer into
# build/asan, then run the test suite and replay the fuzz inputs on it.
#   tools/sanitize.sh            # extra arguments go to pytest
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/asan
# CMake takes CXXFLAGS and LDFLAGS when it configures a new directory. -O1
# with line tables builds far faster than a release build and still names
# file and line in every report.
CXXFLAGS="-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
LDFLAGS="-fsanitize=address,undefined" DEV_CMAKE_ARGS=-DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  "$root/tools/dev_build.sh" "$dir"

# python3 itself is not instrumented, so the runtime must come first.
export LD_PRELOAD=$(g++ -print-file-name=libasan.so)
# CPython does not free everything at exit; its own allocator hides object
# lifetimes from ASan, so objects go through malloc.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export PYTHONMALLOC=malloc
export PYTHONPATH=$dir/devpkg${PYTHONPATH:+:$PYTHONPATH}
cd "$root"
# The two Ctrl-C tests drive an instrumented child through a pseudo-terminal
# and time out waiting for its prompt under ASan; everything else runs.
python3 -m pytest -q -p no:cacheprovider \
  --deselect tests/test_cli.py::test_ctrl_c_drops_the_open_statement \
  --deselect tests/test_cli.py::test_ctrl_c_twice_at_the_prompt_leaves "$@"
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
python3 tools/fuzz/build_corpus.py tests "$seeds/corpus" "$seeds/dict"
inputs=("$seeds/corpus" tools/fuzz/regressions)
[ -d build/fuzz/corpus ] && inputs+=(build/fuzz/corpus)
python3 tools/fuzz/replay.py "${inputs[@]}"
