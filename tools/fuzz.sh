#!/usr/bin/env bash
# Fuzz the entry points for SECONDS (default 60) against the zerith that
# python3 imports (installed, or a dev build on PYTHONPATH).
#   tools/fuzz.sh 600
# Exits non-zero on a finding; the input is left in build/fuzz/findings/.
# FUZZ_FLAGS adds libFuzzer flags, e.g. FUZZ_FLAGS=-runs=1000000.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${FUZZ_DIR:-$root/build/fuzz}
python3 -c "import atheris" 2>/dev/null || python3 -m pip install --quiet atheris
python3 -c "import zerith; print('fuzzing', zerith.__file__)"
rm -rf "$work/seeds"
mkdir -p "$work/corpus" "$work/findings"
python3 "$root/tools/fuzz/build_corpus.py" "$root/tests" "$work/seeds" "$work/dict"
# Inputs stay small: deep nesting and long-running formulas have their own
# guards and tests; the fuzzer looks for everything else.
status=0
python3 "$root/tools/fuzz/fuzz_entry_points.py" "$work/corpus" "$work/seeds" "$root/tools/fuzz/regressions" \
  -dict="$work/dict" -max_len=512 -timeout=20 -rss_limit_mb=3072 -max_total_time="$seconds" \
  -artifact_prefix="$work/findings/" -print_final_stats=1 ${FUZZ_FLAGS:-} >"$work/log" 2>&1 || status=$?
grep -E '^#[0-9]+ +(INITED|DONE)' "$work/log" || true
# A crash ends the run before the final statistics: count the last status line then.
executed=$(grep -oP '^stat::number_of_executed_units: *\K[0-9]+' "$work/log" || grep -oP '^#\K[0-9]+' "$work/log" | tail -1 || true)
if [ "$status" -ne 0 ]; then
  tail -60 "$work/log"
  echo "fuzz: finding after ${executed:-0} inputs (exit $status); input in $work/findings/" >&2
  exit 1
fi
echo "fuzz: $executed inputs executed, no findings"
