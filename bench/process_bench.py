#!/usr/bin/env python3
"""Whole-process figures of the real tray, next to the floors for a Qt tray.

On a virtual X server (Xvfb) with an XEmbed tray host (trayer), a session bus
of its own and the stand-in service on 127.0.0.1:3036, it measures for the
tray and for the floors, Qt programs with one icon and a nine-entry menu and
nothing else: maskwell-bench-floor-shield-tray, whose icon is the tray's drawn
shield ("MW" letters included; once more with its menu refilled every 3 s),
and maskwell-bench-floor-tray, whose icon is a plain square:

- start to ready: the icon docked and painted (a pixel of its own colour in
  the host) and, for the tray, its first rebuild's GET /tray/status seen by
  the service (the rebuild ends a status read's time after that; the icon may
  show while the launch still runs);
- resident memory after the idle time;
- CPU time over the idle time, per tick of 3 s;
- wake-ups over the idle time, per tick, of each thread: the voluntary
  context switches the kernel counts, each a time the thread slept and was
  woken. Beside the floors runs the shield floor doing the tray's two GETs a
  tick ("/health" and "/tray/status") on its main thread, on plain sockets,
  and once more handing them to one other thread, as the tray does, the
  status parsed there while the main thread waits for it.

Writes the figures as JSON. Port 3036 must be free: scripts/bench runs this
in a network namespace of its own where it can; otherwise a busy port is
waited for.
"""

import argparse
import collections
import json
import os
import statistics
import subprocess
import sys
import time

# The end-to-end harness starts the session, X server, bus and service here too.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import SERVICE_PORT, Failure, Service, Session, bring_loopback_up, service_port_answers, \
    start_session_bus, wait_until  # noqa: E402
from x_display import start_x_server  # noqa: E402

TICK_SECONDS = 3.0
# The tray's own requests as the service prints them; the GET floor's carry a query.
TRAY_PROBE = "GET /health "
TRAY_STATUS_READ = "GET /tray/status "
# The idle window starts between two ticks, so it holds a whole number of them.
WINDOW_OFFSET = TICK_SECONDS / 2


# What to start, and a colour its icon shows once painted: the shield's, or the bare floor's grey.
Program = collections.namedtuple("Program", "command colour")
SHIELD_COLOUR = "59dbeb"
GREY = "808080"


def fail(message):
    print(f"process_bench: {message}", file=sys.stderr)
    sys.exit(1)


# Shorter and tinted: the panel the figures have always been taken in.
TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
          "--transparent", "false", "--tint", "0x333333", "--SetDockType", "true"]


def request_times_ns(service, request):
    return [int(moment * 1e9) for moment in service.log.moments(lambda line: line.startswith(request))]


def first_after(service, request, since_ns):
    return next((t for t in request_times_ns(service, request) if t >= since_ns), None)


def count_between(service, request, start_ns, end_ns):
    return sum(1 for t in request_times_ns(service, request) if start_ns <= t < end_ns)


def start_desktop(session):
    """Xvfb, a session bus and trayer: the X11 tray's desktop, nothing that picks another platform or panel."""
    start_x_server(session)
    start_session_bus(session)
    session.start("trayer", TRAYER)


def start_service(session, service_program, wait_for_port):
    """The stand-in on 3036; a busy port is waited for up to wait_for_port seconds."""
    if service_port_answers():
        print(f"process_bench: port {SERVICE_PORT} is busy; waiting", file=sys.stderr)
        wait_until(lambda: not service_port_answers(), wait_for_port, f"port {SERVICE_PORT} to be free", interval=1)
    return Service(session, service_program)


def parse_docked(line):
    # "docked MILLISECONDS shown MILLISECONDS pid PID start MONOTONIC_NANOSECONDS"
    words = line.split()
    if len(words) != 8 or words[0:8:2] != ["docked", "shown", "pid", "start"]:
        return None
    return {"docked_ms": float(words[1]), "shown_ms": float(words[3]), "pid": int(words[5]),
            "start_ns": int(words[7])}


def launch_until_docked(dock_time, program, env):
    """Started, and waited for until its icon docked and showed its colour."""
    launcher = subprocess.Popen([dock_time, "--keep", "--timeout", "20", "--colour", program.colour, "--",
                                 *program.command], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    docked = parse_docked(launcher.stdout.readline().strip())
    if not docked:
        launcher.kill()
        fail(f"{program.command[0]} did not show its icon: {launcher.stderr.read().strip()}")
    return launcher, docked


def stop_launched(launcher, docked):
    os.kill(docked["pid"], 15)
    launcher.wait(timeout=5)


def wait_for_request(service, request, since_ns, seconds=5.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        seen = first_after(service, request, since_ns)
        if seen is not None:
            return seen
        time.sleep(0.001)
    return None


def cpu_nanoseconds(pid):
    """Time on a CPU of every thread the process has now."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def thread_switches(pid):
    """Each thread's name and voluntary context switches so far, by thread id."""
    threads = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                fields = dict(line.rstrip("\n").split(":\t", 1) for line in status if ":\t" in line)
        except (FileNotFoundError, ProcessLookupError):
            continue
        name = "main" if int(task) == pid else fields.get("Name", "?")
        threads[int(task)] = (name, int(fields.get("voluntary_ctxt_switches", 0)))
    return threads


def wakes_by_thread(start, end):
    """Switches between the two counts, summed by thread name; a thread born in between counts from 0."""
    wakes = collections.Counter()
    for tid, (name, count) in end.items():
        wakes[name] += count - start.get(tid, (name, 0))[1]
    return dict(wakes)


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return None


def idle_figures(dock_time, programs, env, service, idle_seconds):
    """Runs every program at once; returns CPU and memory over its idle window."""
    running = {}
    for name, program in programs.items():
        launcher, docked = launch_until_docked(dock_time, program, env)
        window_start = docked["start_ns"] + int((docked["shown_ms"] / 1000 + WINDOW_OFFSET) * 1e9)
        running[name] = {"launcher": launcher, "docked": docked, "pid": docked["pid"],
                         "window_start_ns": window_start, "window_end_ns": window_start + int(idle_seconds * 1e9)}

    events = sorted([(r["window_start_ns"], name, "start") for name, r in running.items()] +
                    [(r["window_end_ns"], name, "end") for name, r in running.items()])
    for at_ns, name, what in events:
        time.sleep(max(0.0, (at_ns - time.monotonic_ns()) / 1e9))
        record = running[name]
        if record["launcher"].poll() is not None:
            fail(f"{name} ended during the idle time")
        if what == "start":
            record["cpu_start"] = cpu_nanoseconds(record["pid"])
            record["switches_start"] = thread_switches(record["pid"])
        else:
            record["cpu_end"] = cpu_nanoseconds(record["pid"])
            record["switches_end"] = thread_switches(record["pid"])
            record["rss_kib"] = resident_kib(record["pid"])
            record["threads"] = len(os.listdir(f"/proc/{record['pid']}/task"))

    figures = {}
    for name, record in running.items():
        stop_launched(record["launcher"], record["docked"])
        cpu_ms = (record["cpu_end"] - record["cpu_start"]) / 1e6
        # The tray's ticks are counted by their health probes; the floors' by the clock.
        ticks = (count_between(service, TRAY_PROBE, record["window_start_ns"], record["window_end_ns"])
                 if name == "tray" else idle_seconds / TICK_SECONDS)
        wakes = wakes_by_thread(record["switches_start"], record["switches_end"])
        figures[name] = {
            "wakes_per_tick": {thread: count / ticks for thread, count in wakes.items()} if ticks else None,
            "rss_kib": record["rss_kib"],
            "threads": record["threads"],
            "cpu_ms": cpu_ms,
            "ticks": ticks,
            "cpu_ms_per_tick": cpu_ms / ticks if ticks else None,
        }
    return figures


def measure(args, session):
    tray = os.path.join(args.build, "src", "maskwell-tray")
    floor = os.path.join(args.build, "bench", "maskwell-bench-floor-tray")
    shield_floor = os.path.join(args.build, "bench", "maskwell-bench-floor-shield-tray")
    dock_time = os.path.join(args.build, "bench", "maskwell-bench-dock-time")
    service_program = os.path.join(args.build, "tools", "standin-service", "maskwell-standin-service")

    start_desktop(session)
    env = session.env
    if subprocess.run([dock_time, "--wait-for-host", "10"], env=env, check=False).returncode != 0:
        fail("trayer did not take the system tray")
    service = start_service(session, service_program, args.wait_for_port)

    launched = (("floor", Program([floor], GREY)), ("floor_shield", Program([shield_floor], SHIELD_COLOUR)),
                ("tray", Program([tray], SHIELD_COLOUR)))
    starts = {name: [] for name, _ in launched}
    docked_ms = {name: [] for name, _ in launched}
    shown_ms = {name: [] for name, _ in launched}
    status_read_ms = []
    for _ in range(args.launches):
        for name, program in launched:
            launcher, docked = launch_until_docked(dock_time, program, env)
            docked_ms[name].append(docked["docked_ms"])
            shown_ms[name].append(docked["shown_ms"])
            ready_ms = docked["shown_ms"]
            if name == "tray":
                # The icon may show while the launch still runs: ready once the status read came too.
                seen = wait_for_request(service, TRAY_STATUS_READ, docked["start_ns"])
                if seen is None:
                    fail("the tray docked but did not read the status")
                status_read_ms.append((seen - docked["start_ns"]) / 1e6)
                ready_ms = max(ready_ms, (seen - docked["start_ns"]) / 1e6)
            stop_launched(launcher, docked)
            starts[name].append(ready_ms)
            # The host takes the removed icon away before the next one comes.
            time.sleep(0.3)

    idle = idle_figures(dock_time, {"floor": Program([floor], GREY),
                                    "floor_shield": Program([shield_floor], SHIELD_COLOUR),
                                    "floor_shield_refill": Program([shield_floor, "--refill-every-3s"],
                                                                   SHIELD_COLOUR),
                                    "floor_shield_get": Program([shield_floor, "--get-every-3s"], SHIELD_COLOUR),
                                    "floor_shield_handed_off": Program([shield_floor, "--get-handed-off-every-3s"],
                                                                       SHIELD_COLOUR),
                                    "tray": Program([tray], SHIELD_COLOUR)}, env, service, args.idle)
    return {
        "idle_seconds": args.idle,
        "launches": args.launches,
        "isolation": args.isolation,
        "start_ms": {name: statistics.median(values) for name, values in starts.items()},
        "start_ms_all": starts,
        "docked_ms_all": docked_ms,
        "shown_ms_all": shown_ms,
        "status_read_ms_all": status_read_ms,
        "parts_ms": {"docked": {name: statistics.median(values) for name, values in docked_ms.items()},
                     "shown": {name: statistics.median(values) for name, values in shown_ms.items()},
                     "status_read": statistics.median(status_read_ms)},
        "idle": idle,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the Release build directory")
    parser.add_argument("--out", required=True, help="where the JSON figures go")
    parser.add_argument("--idle", type=float, default=60.0, help="idle seconds (default 60)")
    parser.add_argument("--launches", type=int, default=7, help="timed starts of each program (default 7)")
    parser.add_argument("--isolation", default="shared loopback", help="how port 3036 was kept apart")
    parser.add_argument("--loopback-up", action="store_true", help="bring lo up first (in a new network namespace)")
    parser.add_argument("--wait-for-port", type=float, default=300.0, help="seconds to wait for a busy 3036")
    args = parser.parse_args()

    if args.loopback_up:
        bring_loopback_up()
    try:
        # Its logs go to build-bench/bench-run, as before.
        with Session(args.build, "bench-run") as session:
            figures = measure(args, session)
    except Failure as failure:
        fail(str(failure))
    with open(args.out, "w") as out:
        json.dump(figures, out, indent=2)


if __name__ == "__main__":
    main()
