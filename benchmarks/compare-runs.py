#!/usr/bin/env python3
"""Sets the Linux and the Windows benchmark figures of one run side by side (scripts/bench.sh).

    compare-runs.py DIR

DIR holds Google Benchmark's JSON reports, linux-N.json and windows-N.json, one for each run of
each program. For every benchmark it takes the fastest repetition of each run (CPU time, and the
wall-clock time beside it), then the median over the runs, with the range of the runs, and prints
a table: Linux, Windows, and how much slower (+) or faster (-) Windows is.
"""

import json
import pathlib
import statistics
import sys


def fastest_per_benchmark(report):
    """{name: (cpu ns, real ns)} of the fastest repetition of each benchmark in one report."""
    fastest = {}
    for run in json.loads(report.read_text())["benchmarks"]:
        if run.get("run_type") != "iteration" or run.get("time_unit") != "ns":
            continue
        name = run["run_name"]
        times = (run["cpu_time"], run["real_time"])
        if name not in fastest or times[0] < fastest[name][0]:
            fastest[name] = times
    return fastest


def runs_of(folder, system):
    """Every report of one system, each as fastest_per_benchmark gives it, in run order."""
    reports = sorted(folder.glob(f"{system}-*.json"), key=lambda p: int(p.stem.split("-")[1]))
    return [fastest_per_benchmark(report) for report in reports]


def summary(runs, name, which):
    values = [run[name][which] for run in runs if name in run]
    return statistics.median(values), min(values), max(values)


def microseconds(figure):
    median, low, high = figure
    return f"{median / 1000:9.2f} [{low / 1000:.2f}-{high / 1000:.2f}]"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    linux, windows = runs_of(folder, "linux"), runs_of(folder, "windows")
    if not linux or not windows:
        sys.exit(f"compare-runs.py: no linux-N.json and windows-N.json in {folder}")

    names = [name for name in linux[0] if all(name in run for run in linux + windows)]
    print(f"{len(linux)} Linux and {len(windows)} Windows runs; the median of the runs' fastest repetitions, "
          "in microseconds a block, the runs' range in brackets")
    print(f"{'benchmark':70} {'Linux CPU':>22} {'Windows CPU':>22} {'Windows':>8} {'Linux wall':>10} {'Windows wall':>12}")
    for name in names:
        lc, wc = summary(linux, name, 0), summary(windows, name, 0)
        lr, wr = summary(linux, name, 1), summary(windows, name, 1)
        print(f"{name:70} {microseconds(lc):>22} {microseconds(wc):>22} {100 * (wc[0] / lc[0] - 1):+7.1f}% "
              f"{lr[0] / 1000:10.2f} {wr[0] / 1000:12.2f}")


if __name__ == "__main__":
    main()
