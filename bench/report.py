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


def median_thread_cpu(benchmark_json, name):
    run = median_run(benchmark_json, name)
    return None if run is None else run.get("thread_cpu_us")


def ratio(measured, floor):
    if measured is None or floor is None:
        return "n/a"
    if floor == 0:
        return "∞ (floor 0)" if measured > 0 else "1.00×"
    return f"{measured / floor:.2f}×"


def figure(value, unit, digits=1):
    return "n/a" if value is None else f"{value:.{digits}f} {unit}"


FLOOR_GET = "floor_plain_socket_get"
FLOOR_HANDED_OFF = "floor_plain_socket_get_handed_off"


def rows_of_rebuild(benchmark_json):
    floor = median_microseconds(benchmark_json, FLOOR_GET)
    floor_text = f"{figure(floor, 'µs')} (one GET on a plain socket, connection kept, calling thread)"
    hold = median_microseconds(benchmark_json, "rebuild")
    yield ("main-thread hold of a `rebuild` (stand-in on loopback, Qt menu)", figure(hold, "µs"), floor_text,
           ratio(hold, floor), "≤ 1.3×")
    read = median_microseconds(benchmark_json, "getJSON")
    yield "of which `getJSON` \"/tray/status\" alone", figure(read, "µs"), floor_text, ratio(read, floor), ""
    # What a read costs at least when its completion runs on another thread than its waiting caller.
    handed_off = median_microseconds(benchmark_json, FLOOR_HANDED_OFF)
    yield ("", "", f"{figure(handed_off, 'µs')} (the same GET on another thread, handed there and back)",
           ratio(read, handed_off), "")
    floor_cpu = median_process_cpu(benchmark_json, FLOOR_GET)
    cpu = median_process_cpu(benchmark_json, "rebuild")
    yield ("CPU time per `rebuild`, all threads", figure(cpu, "µs"), f"{figure(floor_cpu, 'µs')} (the same GET)",
           ratio(cpu, floor_cpu), "")
    tick = median_thread_cpu(benchmark_json, "session_tick")
    floor_tick = median_thread_cpu(benchmark_json, "floor_session_tick_handed_off")
    yield ("the session thread's CPU time per tick (probe + status read, ticks 3 ms apart)", figure(tick, "µs"),
           f"{figure(floor_tick, 'µs')} (the same two GETs on one worker thread, sent together, the status "
           "parsed there)", ratio(tick, floor_tick), "")


def by_thread(wakes):
    """Wake-ups per tick, the busiest thread first; threads under 0.05 a tick left out."""
    shown = sorted(((count, name) for name, count in wakes.items() if count >= 0.05), reverse=True)
    return ", ".join(f"{name} {count:.2f}" for count, name in shown) or "none"


def rows_of_process(process):
    idle = process["idle"]
    tray, shield, shield_refill, bare = idle["tray"], idle["floor_shield"], idle["floor_shield_refill"], idle["floor"]
    starts = process["start_ms"]
    yield ("start → first rebuild done (median of {n})".format(n=process["launches"]),
           figure(starts["tray"], "ms"), f"{figure(starts['floor_shield'], 'ms')} (shield floor: icon shown)",
           ratio(starts["tray"], starts["floor_shield"]), "≤ 1.05×")
    yield ("", "", f"{figure(starts['floor'], 'ms')} (bare floor: icon shown)",
           ratio(starts["tray"], starts["floor"]), "")
    parts = process.get("parts_ms")
    if parts:
        for part, what in (("docked", "icon docked in the host"), ("shown", "icon painted")):
            yield (f"of which: {what}", figure(parts[part]["tray"], "ms"),
                   f"{figure(parts[part]['floor_shield'], 'ms')} (shield floor)",
                   ratio(parts[part]["tray"], parts[part]["floor_shield"]), "")
        yield ("of which: first GET /tray/status seen by the service", figure(parts["status_read"], "ms"), "", "", "")
    seconds = f"{process['idle_seconds']:g} s"
    yield (f"resident memory after {seconds} idle", figure(tray["rss_kib"] / 1024, "MiB"),
           f"{figure(shield['rss_kib'] / 1024, 'MiB')} (shield floor)", ratio(tray["rss_kib"], shield["rss_kib"]),
           "≤ 1.03×")
    yield ("", "", f"{figure(bare['rss_kib'] / 1024, 'MiB')} (bare floor)", ratio(tray["rss_kib"], bare["rss_kib"]),
           "")
    yield (f"CPU time per tick, keep-alive stand-in (over {seconds}, {tray['ticks']:g} ticks)",
           figure(tray["cpu_ms_per_tick"], "ms", 3),
           f"{figure(shield_refill['cpu_ms_per_tick'], 'ms', 3)} (shield floor refilling its menu every 3 s)",
           ratio(tray["cpu_ms_per_tick"], shield_refill["cpu_ms_per_tick"]), "≤ 0.25 ms")
    yield ("", "", f"{figure(shield['cpu_ms_per_tick'], 'ms', 3)} (shield floor, idle)",
           ratio(tray["cpu_ms_per_tick"], shield["cpu_ms_per_tick"]), "")
    getter = idle.get("floor_shield_get")
    if getter and tray.get("wakes_per_tick") is not None:
        tray_wakes = sum(tray["wakes_per_tick"].values())
        floor_wakes = sum(getter["wakes_per_tick"].values())
        yield (f"wake-ups per tick, all threads (voluntary context switches over {seconds})",
               figure(tray_wakes, "", 2).strip(),
               f"{floor_wakes:.2f} (shield floor doing the two GETs a tick on its main thread, plain sockets)",
               ratio(tray_wakes, floor_wakes), "≤ 3")
        yield ("of which, by thread", by_thread(tray["wakes_per_tick"]), by_thread(getter["wakes_per_tick"]), "", "")
        yield ("CPU time per tick of that floor", "", f"{figure(getter['cpu_ms_per_tick'], 'ms', 3)}",
               ratio(tray["cpu_ms_per_tick"], getter["cpu_ms_per_tick"]), "")
    # The least the tray's way of reading costs: the same GETs handed to another thread, the status parsed there.
    handed = idle.get("floor_shield_handed_off")
    if handed and handed.get("wakes_per_tick") is not None and tray.get("wakes_per_tick") is not None:
        tray_wakes = sum(tray["wakes_per_tick"].values())
        handed_wakes = sum(handed["wakes_per_tick"].values())
        yield ("the same two GETs handed to one other thread: CPU time per tick",
               figure(tray["cpu_ms_per_tick"], "ms", 3),
               f"{figure(handed['cpu_ms_per_tick'], 'ms', 3)} (shield floor, GETs on a worker thread, the status "
               "parsed there, its main thread waiting for it)",
               ratio(tray["cpu_ms_per_tick"], handed["cpu_ms_per_tick"]), "")
        yield ("its wake-ups per tick, by thread", by_thread(tray["wakes_per_tick"]),
               f"{handed_wakes:.2f}: {by_thread(handed['wakes_per_tick'])}", ratio(tray_wakes, handed_wakes), "")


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
        rows.append(("whole-process figures", "not measured", args.process_skipped or "see above", "", ""))

    print("| figure | maskwell-tray | floor, same run | tray ÷ floor | goal |")
    print("|---|---:|---|---:|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    context = benchmark_json.get("context", {})
    print(f"Release build; {context.get('num_cpus', '?')} CPUs; load average "
          f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', [])) or '?'} at the start. "
          "Main-thread times: median wall time per call over the repetitions.")
    if process:
        print(f"Processes on Xvfb with trayer (XEmbed), stand-in service on 127.0.0.1:3036 in "
              f"{process['isolation']}; start → first rebuild done is the later of the icon shown (docked and "
              f"painted in its own colour) and the service seeing GET /tray/status; CPU is the time on a CPU of all threads, "
              f"the floors' ticks counted by the clock. Floors: Qt trays with a nine-entry menu and "
              f"nothing else, the shield floor's icon the tray's drawn shield with its \"MW\" letters, "
              f"the bare floor's a plain square. Goals are not pass marks.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
