#!/usr/bin/env python3
"""Prints the benchmark figures as one markdown table, each next to its floor."""

import argparse
import json
import os
import sys

UNIT_TO_MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def median_run(benchmark_json, name):
    """The median of a repeated benchmark; its only run when it was not repeated."""
    runs = [b for b in benchmark_json["benchmarks"] if b.get("run_name", b["name"]).split("/")[0] == name]
    if not runs or any(b.get("error_occurred") for b in runs):
        return None
    chosen = [b for b in runs if b.get("aggregate_name") == "median"] or \
             [b for b in runs if b.get("run_type", "iteration") == "iteration"]
    return chosen[0] if chosen else None


def median_microseconds(benchmark_json, name):
    run = median_run(benchmark_json, name)
    return None if run is None else run["real_time"] * UNIT_TO_MICROSECONDS[run["time_unit"]]


def median_process_cpu(benchmark_json, name):
    run = median_run(benchmark_json, name)
    return None if run is None else run.get("process_cpu_us")


def ratio(measured, floor):
    if measured is None or floor is None:
        return "n/a"
    if floor == 0:
        return "∞ (floor 0)" if measured > 0 else "1.00×"
    return f"{measured / floor:.2f}×"


def figure(value, unit, digits=1):
    return "n/a" if value is None else f"{value:.{digits}f} {unit}"


def rows_of_rebuild(benchmark_json):
    floor = median_microseconds(benchmark_json, "floor_raw_libcurl_get")
    floor_text = f"{figure(floor, 'µs')} (one raw libcurl GET, kept handle, calling thread)"
    for name, what in (("rebuild", "`rebuild` holds the main thread (stand-in on loopback, Qt menu)"),
                       ("getJSON", "of which `getJSON` \"/tray/status\" alone")):
        measured = median_microseconds(benchmark_json, name)
        yield what, figure(measured, "µs"), floor_text, ratio(measured, floor)
    floor_cpu = median_process_cpu(benchmark_json, "floor_raw_libcurl_get")
    cpu = median_process_cpu(benchmark_json, "rebuild")
    yield ("CPU time per `rebuild`, all threads", figure(cpu, "µs"), f"{figure(floor_cpu, 'µs')} (the same GET)",
           ratio(cpu, floor_cpu))


def rows_of_process(process):
    idle = process["idle"]
    tray, floor, refill = idle["tray"], idle["floor"], idle["floor_refill"]
    starts = process["start_ms"]
    yield ("start → first rebuild done (median of {n})".format(n=process["launches"]),
           figure(starts["tray"], "ms"), f"{figure(starts['floor'], 'ms')} (Qt tray: icon docked)",
           ratio(starts["tray"], starts["floor"]))
    seconds = f"{process['idle_seconds']:g} s"
    yield (f"resident memory after {seconds} idle", figure(tray["rss_kib"] / 1024, "MiB"),
           f"{figure(floor['rss_kib'] / 1024, 'MiB')} (Qt tray)", ratio(tray["rss_kib"], floor["rss_kib"]))
    yield (f"CPU time per 100 ticks (over {seconds}, {tray['ticks']:g} ticks)",
           figure(tray["cpu_ms_per_100_ticks"], "ms"),
           f"{figure(floor['cpu_ms_per_100_ticks'], 'ms')} (Qt tray, idle)",
           ratio(tray["cpu_ms_per_100_ticks"], floor["cpu_ms_per_100_ticks"]))
    yield ("", "", f"{figure(refill['cpu_ms_per_100_ticks'], 'ms')} (Qt tray refilling its menu every 3 s)",
           ratio(tray["cpu_ms_per_100_ticks"], refill["cpu_ms_per_100_ticks"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rebuild", required=True, help="Google Benchmark JSON of maskwell-rebuild-bench")
    parser.add_argument("--process", help="JSON of process_bench.py; absent when not measured")
    parser.add_argument("--process-skipped", default="", help="why the process figures are missing")
    args = parser.parse_args()

    with open(args.rebuild) as rebuild:
        benchmark_json = json.load(rebuild)
    rows = list(rows_of_rebuild(benchmark_json))
    process = None
    if args.process and os.path.exists(args.process):
        with open(args.process) as figures:
            process = json.load(figures)
        rows += list(rows_of_process(process))
    else:
        rows.append(("whole-process figures", "not measured", args.process_skipped or "see above", ""))

    print("| figure | maskwell-tray | floor | tray ÷ floor |")
    print("|---|---:|---|---:|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    context = benchmark_json.get("context", {})
    print(f"Release build; {context.get('num_cpus', '?')} CPUs; load average "
          f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', [])) or '?'} at the start. "
          "Main-thread times: median wall time per call over the repetitions.")
    if process:
        print(f"Processes on Xvfb with trayer (XEmbed), stand-in service on 127.0.0.1:3036 in "
              f"{process['isolation']}; start → first rebuild done is the later of the icon docking and the "
              f"service seeing GET /tray/status; CPU is the time on a CPU of all threads, "
              f"the floors' ticks counted by the clock.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
