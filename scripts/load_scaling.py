#!/usr/bin/env python3
"""The scaling table of loading: the full load and the lazy opening of the
generated building model at several sizes and thread counts, one process of
bench/bench_lazy_indexing per size and KORVANE_THREADS, printed as two
markdown tables (full load, lazy opening) on standard output.

Each row: the model's size and instances, the threads asked for
(KORVANE_THREADS; "(limit n)" when the machine gives fewer), the mean
wall-clock time of one opening, memchr_ratio (that over the time of one
core's memchr over the same bytes), the growth of the peak resident set
per instance, whole and beyond the file's size (measured in a process of
its own at the same KORVANE_THREADS; a lazy opening that reads through a
page cache does not hold the file, so its whole growth is the figure to
read), and the time to destroy the document, also over the opening's time. Fewer passes are made over the larger models (5, 3, then 2).

Each size is generated once, into a folder shared by all its runs
(KORVANE_BENCH_MODEL_DIR): a temporary one removed at the end, or the
folder of that variable when it is set (the models are then kept there for
later runs).

    cmake --build build --target bench_lazy_indexing
    python3 scripts/load_scaling.py [--build build] [--sizes 25,100,250]
                                    [--threads 1,2,4,8]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

PASSES = {"full load": "BM_full_load", "lazy opening": "BM_lazy_index"}
FILTER = "^BM_(memchr_semicolons|full_load|lazy_index)/"


def numbers(text):
    return [int(item) for item in text.split(",") if item]


def run_once(program, megabytes, threads, model_folder):
    """The benchmark records of one run, by benchmark name without suffix."""
    environment = dict(os.environ, KORVANE_BENCH_MODEL_MB=str(megabytes),
                       KORVANE_THREADS=str(threads), KORVANE_BENCH_MODEL_DIR=model_folder)
    done = subprocess.run([program, "--benchmark_filter=" + FILTER, "--benchmark_format=json"],
                          env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, check=False)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        raise SystemExit(f"{program} failed at {megabytes} MB, {threads} threads")
    return {record["name"].split("/")[0]: record
            for record in json.loads(done.stdout)["benchmarks"]}


def cell(record, counter, digits):
    value = record.get(counter)
    return "-" if value is None else f"{value:.{digits}f}"


def row(megabytes, threads, record):
    if record.get("error_occurred"):
        return f"| {megabytes} | | {threads} | failed: {record.get('error_message', '')} |"
    limit = int(record.get("threads", threads))
    asked = str(threads) if limit == threads else f"{threads} (limit {limit})"
    return "| " + " | ".join([
        str(megabytes), f"{record['instances']:,.0f}", asked, f"{record['real_time']:.0f}",
        cell(record, "memchr_ratio", 1), cell(record, "rss_bytes_per_instance", 0),
        cell(record, "rss_beyond_file_per_instance", 0),
        cell(record, "teardown_ms", 0), cell(record, "teardown_ratio", 2)]) + " |"


HEADER = ("| MB | instances | threads | wall ms | memchr_ratio | peak B/instance "
          "| beyond file | teardown ms | teardown_ratio |\n"
          "|---:|---:|---|---:|---:|---:|---:|---:|---:|")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--sizes", type=numbers, default=[25, 100, 250],
                        help="model sizes in MB (default: 25,100,250)")
    parser.add_argument("--threads", type=numbers, default=[1, 2, 4, 8],
                        help="KORVANE_THREADS values (default: 1,2,4,8)")
    options = parser.parse_args()
    program = os.path.join(options.build, "bin", "bench_lazy_indexing")
    if not os.access(program, os.X_OK):
        raise SystemExit(f"{program} not found: build the target bench_lazy_indexing first")

    kept = os.environ.get("KORVANE_BENCH_MODEL_DIR")
    with tempfile.TemporaryDirectory(prefix="korvane_scaling_") as temporary:
        model_folder = kept or temporary
        rows = {title: [] for title in PASSES}
        started = time.monotonic()
        for megabytes in options.sizes:
            for threads in options.threads:
                sys.stderr.write(f"{megabytes} MB, KORVANE_THREADS={threads} "
                                 f"({time.monotonic() - started:.0f} s)\n")
                records = run_once(program, megabytes, threads, model_folder)
                for title, name in PASSES.items():
                    rows[title].append(row(megabytes, threads, records[name]))
    for title in PASSES:
        print(f"\n{title.capitalize()}\n\n{HEADER}")
        print("\n".join(rows[title]))


if __name__ == "__main__":
    main()
