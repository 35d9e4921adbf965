"""Two builds of the extension timed side by side on the table verbs.

    PYTHONPATH=build/dev/devpkg python bench/compare_builds.py BUILD_A BUILD_B ROWS [CALLS [VERB ...]]

BUILD_A and BUILD_B are directories made by tools/dev_build.sh. Both modules
are loaded into one process (under two names), each builds the table of
bench_tables.py, and the calls alternate A, B, A, B, ...: on a shared machine,
where separate runs move by up to half, both builds then meet the same load
and the same state of the caches. Prints the best and the median CPU ms of
each and the page faults per call. The table built first tends to run a few
percent faster: run once more with the builds swapped.
"""
import importlib.machinery
import importlib.util
import pathlib
import resource
import sys
import time

import bench_tables


def load(build, name):
    """The extension module of a dev build, imported as `name`._zerith."""
    path = str(next(pathlib.Path(build, "devpkg", "zerith").glob("_zerith*.so")))
    loader = importlib.machinery.ExtensionFileLoader(f"{name}._zerith", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_file_location(loader.name, path, loader=loader))
    loader.exec_module(module)
    return module


def timed(calculator, source):
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    start = time.process_time()
    calculator.eval(source)
    return time.process_time() - start, resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults


def main():
    builds, rows = sys.argv[1:3], int(sys.argv[3])
    calls = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    wanted = sys.argv[5:] or [name for name, _, _ in bench_tables.VERBS if name != "select"]
    calculators = {build: bench_tables.session(rows, load(build, f"build{i}")) for i, build in enumerate(builds)}
    sources = {name: source for name, source, _ in bench_tables.VERBS}
    for verb in wanted:
        runs = {build: [] for build in builds}
        for calculator in calculators.values():
            calculator.eval(sources[verb])
        for _ in range(calls):
            for build, calculator in calculators.items():
                runs[build].append(timed(calculator, sources[verb]))
        line = f"{rows:>9,} {verb:<16}"
        for build in builds:
            times = sorted(t for t, _ in runs[build])
            faults = sum(f for _, f in runs[build]) / calls
            line += f" | {build}: best {times[0] * 1e3:7.2f} median {times[len(times) // 2] * 1e3:7.2f} faults {faults:.0f}"
        print(line, flush=True)


if __name__ == "__main__":
    main()
