"""The tray against a hostile program on its session bus: floods of menu calls,
capture signals and clicks, malformed and oversized calls, and the X server
going away under it. After each flood the tray must still answer, have done
work bounded by its menu, and keep probing its service."""

import http.server
import json
import os
import subprocess
import sys
import threading
import time

from harness import (SERVICE_HOST, SERVICE_PORT, STEP_TIMEOUT, Failure, Service, Tray, check, memory_bound_kib, run,
                     start_session_bus, wait_until)
from panel_lifecycle_test import hosted_tray
from status_notifier_panel import Panel
from x_display import start_x_server
from xembed_desktop import XEmbedDesktop

TICK = 3.0
# The item and menu answer again this soon after a flood ends.
ANSWER_BOUND = 1.0
# Panel openings less than 50 ms apart share one rebuild: at most this many reads a second of flood, and one more.
READS_PER_SECOND = 20
# One flood's growth of the tray's resident memory, in KiB, beyond which work grew with the request.
GROWTH_BOUND_KIB = 64 * 1024
FLOOD_TIMEOUT = 120


class Flood:
    """One row of the table: the driver's kind, its size, and what must hold after it."""

    def __init__(self, name, kind, count, argument=None, posts=(), all_errors=False, reads=None, alongside=None):
        self.name, self.kind, self.count, self.argument = name, kind, count, argument
        # Another flood (kind, count, argument) sent at the same time.
        self.alongside = alongside
        self.posts = list(posts)
        self.all_errors = all_errors
        # None: reads are bounded by the flood's duration; else exactly at most this many.
        self.reads = reads


FLOODS = [
    Flood("one AboutToShowGroup of 100,000 roots", "about-to-show-group", 100_000, reads=1),
    Flood("20 connections x 200 AboutToShow", "about-to-show", 200, "20"),
    Flood("1,000 Event opened/closed pairs", "opened-closed", 1000),
    Flood("one EventGroup of 100,000 opened", "opened-group", 100_000, reads=1),
    Flood("one EventGroup of 100,000 clicked", "clicked-group", 100_000, "2", posts=["POST /tray/settings {}"]),
    Flood("20 single clicks", "clicks", 20, "2", posts=["POST /tray/settings {}"] * 20),
    Flood("GetGroupProperties of 1,000,000 ids", "group-properties", 1_000_000, reads=0),
    Flood("64 Events of 1 MiB", "heavy-events", 64, "1024"),
    Flood("AboutToShowGroup of 100,000 beside 80 Events of 1 MiB", "about-to-show-group", 100_000, reads=1,
          alongside=("heavy-events", 80, "1024")),
    Flood("one Event of 60 MiB", "heavy-events", 1, str(60 * 1024)),
    Flood("Event data 30 variants deep", "deep-variant", 30, reads=0),
    Flood("50 x 6 malformed calls", "malformed", 50, all_errors=True, reads=0),
]


def figures(pid):
    """Open files and resident KiB of a running process."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        resident = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return len(os.listdir(f"/proc/{pid}/fd")), resident


def flood_driver(session, options, kind, count, service, path, argument=None, timeout=FLOOD_TIMEOUT):
    argv = [options.flood, kind, str(count), service, path] + ([argument] if argument else [])
    done = subprocess.run(argv, env=session.env, capture_output=True, timeout=timeout)
    check(done.returncode == 0, f"the flood driver failed on {kind}: {done.stderr.decode(errors='replace')}")
    return json.loads(done.stdout)


def longest_health_gap(service, start, end):
    moments = [moment for moment, text in service.log.entries if text == "GET /health -"]
    before = [moment for moment in moments if moment < start]
    inside = [moment for moment in moments if start <= moment <= end]
    marks = before[-1:] + inside + [end]
    return max(b - a for a, b in zip(marks, marks[1:]))


def run_flood(session, options, panel, service, tray, flood):
    """Runs one flood; returns its row of figures and what failed in it."""
    failures = []
    mark = service.log.mark()
    files_before, resident_before = figures(tray.process.pid)
    started = time.monotonic()
    beside = None
    if flood.alongside:
        kind, count, argument = flood.alongside
        beside = subprocess.Popen([options.flood, kind, str(count), panel.item[0], panel.menu, argument],
                                  env=session.env, stdout=subprocess.PIPE)
    try:
        result = flood_driver(session, options, flood.kind, flood.count, panel.item[0], panel.menu, flood.argument)
        if beside:
            result["errors"] += json.loads(beside.communicate(timeout=FLOOD_TIMEOUT)[0])["errors"]
    except subprocess.TimeoutExpired:
        result = {"sent": "?", "errors": "?", "first-error": f"no end in {FLOOD_TIMEOUT} s", "seconds": FLOOD_TIMEOUT}
        failures.append(f"{flood.name}: the tray did not answer the flood within {FLOOD_TIMEOUT} s")
    flooded = time.monotonic()
    answer = flood_driver(session, options, "get-layout", int(ANSWER_BOUND * 1000) + 1000, panel.item[0], panel.menu)
    answered = answer["errors"] == 0 and answer["seconds"] <= ANSWER_BOUND
    if not tray.running():
        failures.append(f"{flood.name}: {tray.describe()}")
        return {"name": flood.name}, failures
    files_after, resident_after = figures(tray.process.pid)
    # What a panel sends when its menu closes: the ticks go on.
    panel.menu_event(0, "closed")
    try:
        _, healthy, _ = service.log.wait_for(lambda text: text == "GET /health -", TICK + STEP_TIMEOUT,
                                             "a tick after the flood", service.log.mark())
    except Failure as failure:
        healthy = time.monotonic()
        failures.append(f"{flood.name}: {failure}")
    texts = service.log.since(mark)
    reads = texts.count("GET /tray/status -")
    posts = service.posts_since(mark)
    row = {"name": flood.name, "seconds": round(flooded - started, 2), "reads": reads, "posts": len(posts),
           "files": f"{files_before}->{files_after}", "resident_mib": round(resident_after / 1024, 1),
           "growth_mib": round((resident_after - resident_before) / 1024, 1),
           "health_gap": round(longest_health_gap(service, started, healthy), 1),
           "answers": f"{answer['seconds']:.3f} s" if answer["errors"] == 0 else answer["first-error"],
           "errors": f"{result['errors']}/{result['sent']}"}

    if not answered:
        failures.append(f"{flood.name}: GetLayout after the flood: {row['answers']}")
    if flood.all_errors:
        if result["errors"] != result["sent"]:
            failures.append(f"{flood.name}: only {result['errors']} of {result['sent']} malformed calls got errors")
    elif result["errors"] not in (0, "?"):
        failures.append(f"{flood.name}: {result['errors']} calls failed: {result['first-error']}")
    # The tick's own reads come on top of what the flood caused.
    ticks = texts.count("GET /health -") + 1
    allowed = (flood.reads if flood.reads is not None else int(result["seconds"] * READS_PER_SECOND) + 1) + ticks
    if reads > allowed:
        failures.append(f"{flood.name}: {reads} status reads, more than {allowed}")
    if posts != flood.posts:
        failures.append(f"{flood.name}: posted {len(posts)} commands, not {flood.posts}")
    if resident_after - resident_before > memory_bound_kib(GROWTH_BOUND_KIB, options.sanitized):
        failures.append(f"{flood.name}: the tray grew by {row['growth_mib']} MiB")
    if files_after > files_before + 4:
        failures.append(f"{flood.name}: the tray holds {files_after} files, {files_before} before")
    return row, failures


def menu_floods(session, options):
    panel, service, tray = hosted_tray(session, options)
    failures = []
    for flood in FLOODS:
        row, failed = run_flood(session, options, panel, service, tray, flood)
        print(json.dumps(row), flush=True)
        failures += failed
        if not tray.running():
            break
    if failures:
        raise Failure("; ".join(failures))


SLOW_STATUS_MS = 2000
# The longest a status read holds the main thread.
STATUS_READ_BOUND = 1.1
SLOW_FLOOD_SECONDS = 6.0


def slow_service_flood(session, options):
    """Panel openings every 0.1 s, each holding the main thread for a status
    read the service answers too late, beside 100 MiB of calls: the item and
    the menu answer again within the bound once it stops."""
    start_x_server(session)
    start_session_bus(session)
    panel = Panel(session, options.panel)
    service = Service(session, options.service, "--status-delay", str(SLOW_STATUS_MS))
    tray = Tray(session, options.tray)
    panel.wait_item()
    panel.menu = panel.item_properties().get("Menu")
    heavy = subprocess.Popen([options.flood, "heavy-events", "100", panel.item[0], panel.menu, "1024"],
                             env=session.env, stdout=subprocess.PIPE)
    openings = []
    during = None
    started = time.monotonic()
    while time.monotonic() - started < SLOW_FLOOD_SECONDS:
        openings.append(subprocess.Popen([options.flood, "about-to-show", "1", panel.item[0], panel.menu],
                                         env=session.env, stdout=subprocess.DEVNULL))
        time.sleep(0.1)
        if during is None and time.monotonic() - started > SLOW_FLOOD_SECONDS / 2:
            # Another client, in the midst of it, waits for one status read at most.
            during = flood_driver(session, options, "get-layout", 10_000, panel.item[0], panel.menu)
    for opening in openings:
        opening.wait(FLOOD_TIMEOUT)
    sent = json.loads(heavy.communicate(timeout=FLOOD_TIMEOUT)[0])
    answer = flood_driver(session, options, "get-layout", int(ANSWER_BOUND * 1000) + 1000, panel.item[0], panel.menu)
    files, resident = figures(tray.process.pid)
    print(json.dumps({"openings": len(openings), "events": sent, "answers_during": during, "answers": answer,
                      "files": files, "resident_mib": round(resident / 1024, 1)}), flush=True)
    check(during["errors"] == 0 and during["seconds"] <= STATUS_READ_BOUND + ANSWER_BOUND,
          f"GetLayout in the midst of the flood: {during}")
    check(sent["errors"] == 0, f"{sent['errors']} of the calls beside the openings got no answer")
    check(answer["errors"] == 0 and answer["seconds"] <= ANSWER_BOUND, f"GetLayout after the flood: {answer}")


CAPTURE_HOLD = 2.0
CAPTURE_SIGNALS = [1, 10_000]
# From the first signal until the menu is seen closed.
CAPTURE_CLOSE_TOLERANCE = 3.0


def capture_flood(session, options):
    """A burst of open-menu signals: one menu on screen, closed after the hold
    time, the tick running after it, and the next signal opening it again."""
    desktop = XEmbedDesktop(session, options, MASKWELL_CAPTURE_MODE="1",
                            MASKWELL_CAPTURE_MENU_SECONDS=f"{CAPTURE_HOLD:g}")
    desktop.service.wait_for("GET /tray/status -")
    interface = f"{options.identifier}.capture"
    # The hook is the launch's last step; a signal before it opens nothing.
    wait_until(lambda: flood_driver(session, options, "capture-signals", 1, interface, "/") and
               desktop.x.open_menus(), STEP_TIMEOUT, "a first signal to open the menu", interval=0.5)
    desktop.x.wait_menu_closed(CAPTURE_HOLD + STEP_TIMEOUT)
    for count in CAPTURE_SIGNALS:
        sent = time.monotonic()
        result = flood_driver(session, options, "capture-signals", count, interface, "/")
        desktop.x.wait_menu_open()
        most = 0
        while desktop.x.open_menus():
            check(desktop.tray.running(), f"{count} capture signals: {desktop.tray.describe()}")
            most = max(most, len(desktop.x.open_menus()))
            check(time.monotonic() - sent < CAPTURE_HOLD + result["seconds"] + CAPTURE_CLOSE_TOLERANCE,
                  f"the menu still shows {time.monotonic() - sent:.1f} s after {count} signals")
            time.sleep(0.05)
        closed = time.monotonic()
        files, resident = figures(desktop.tray.process.pid)
        _, ticked, _ = desktop.service.log.wait_for(lambda text: text == "GET /health -", TICK + STEP_TIMEOUT,
                                                    f"a tick after the menu of {count} signals closed",
                                                    len([m for m, _ in desktop.service.log.entries if m < closed]))
        print(json.dumps({"signals": count, "sent_in": round(result["seconds"], 2), "menus_at_once": most,
                          "closed_after": round(closed - sent, 2), "tick_after_close": round(ticked - closed, 2),
                          "files": files, "resident_mib": round(resident / 1024, 1)}), flush=True)
        check(most <= 1, f"{count} capture signals showed {most} menus at once")
    check(desktop.tray.running(), desktop.tray.describe())


def spoofed_host(session, options):
    """A "host registered" signal from a connection that is no watcher leaves the XEmbed icon docked."""
    desktop = XEmbedDesktop(session, options)
    desktop.service.wait_for("GET /tray/status -")
    flood_driver(session, options, "spoof-host-registered", 100, "-", "-")
    time.sleep(TICK)
    check(desktop.tray.running(), desktop.tray.describe())
    check(desktop.docked_icon(), "a spoofed host registration took the icon out of the XEmbed panel")


WATCHER_RESTARTS = 500
# Allocator noise; a leak per restart would be many times this.
RESTARTS_GROWTH_BOUND_KIB = 1024


def tray_without_panel(session, options):
    """The tray on an X server and a session bus with no panel at all, once it has launched."""
    start_x_server(session)
    start_session_bus(session)
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    service.wait_for("GET /tray/status -")
    return service, tray


def watcher_restarts(session, options):
    """A watcher that comes and goes hundreds of times costs the tray no memory to speak of."""
    service, tray = tray_without_panel(session, options)
    # A first round as large as the counted ones: what is made once, and the
    # allocator's high-water mark for such a burst, are reached before the
    # count starts.
    flood_driver(session, options, "watcher-restarts", WATCHER_RESTARTS, "-", "-")
    time.sleep(1)
    # Two counted rounds, and the smaller growth of the two: a leak grows the
    # tray in each, while a busy machine's backlog may raise the high-water
    # mark once.
    rounds = []
    for _ in range(2):
        _, before = figures(tray.process.pid)
        result = flood_driver(session, options, "watcher-restarts", WATCHER_RESTARTS, "-", "-")
        time.sleep(1)
        files, after = figures(tray.process.pid)
        rounds.append({"seconds": round(result["seconds"], 2), "growth_kib": after - before, "files": files,
                       "errors": result["errors"]})
    print(json.dumps({"restarts": WATCHER_RESTARTS, "rounds": rounds}), flush=True)
    growth = min(each["growth_kib"] for each in rounds)
    errors = sum(each["errors"] for each in rounds)
    check(tray.running(), tray.describe())
    check(errors == 0, f"the watcher's name could not be taken or given up {errors} times")
    check(growth <= memory_bound_kib(RESTARTS_GROWTH_BOUND_KIB, options.sanitized),
          f"{WATCHER_RESTARTS} watcher restarts grew the tray by {growth} KiB, in each of two rounds")


def x_server_killed(session, options):
    """The X server dies under the running tray: the tray ends, and not by a signal."""
    service, tray = tray_without_panel(session, options)
    service.log.wait_for(lambda text: text == "GET /health -", TICK + STEP_TIMEOUT, "the first tick")
    xvfb = next(process for name, process in session._processes if name == "xvfb")
    xvfb.kill()
    status, _ = tray.wait_exit(STEP_TIMEOUT)
    print(f"with its X server killed, {tray.describe()}")
    check(status >= 0, f"with its X server killed, {tray.describe()}")


BODY_BYTES = 8 << 20
# Each kind of status body for this long: four ticks, each with its status read.
BODY_PHASE_SECONDS = 4 * TICK
# What a body may cost the tray beyond a flat body of the same size: allocator
# noise, which at this size can be one more body's buffer kept resident (seen
# once on two busy cores: 70.4 against 62.4 MiB). Building the nested values
# cost hundreds of MiB.
DEEP_BODY_BOUND_KIB = BODY_BYTES // 1024 + 4 * 1024
STATUS_BODIES = [
    ("flat, 50 bytes", b'{"masking":false,"credential_probe_active":false}'),
    ("flat, 8 MiB", b'{"masking":false,"credential_probe_active":false}'.ljust(BODY_BYTES)),
    ("[ x4 Mi then ] x4 Mi", b"[" * (BODY_BYTES // 2) + b"]" * (BODY_BYTES // 2)),
    ("the same inside the object", b'{"masking":false,"n":' + b"[" * (BODY_BYTES // 2 - 16) +
     b"]" * (BODY_BYTES // 2 - 16) + b"}"),
]


class StatusBodyService(http.server.ThreadingHTTPServer):
    """A service on the tray's port that answers its health checks and every
    status read with `body`, and counts the reads. Once stopped it answers
    nothing more, on kept connections neither, and the tray ends."""

    def __init__(self):
        self.body = STATUS_BODIES[0][1]
        self.reads = 0
        self.stopped = False
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if service.stopped:
                    self.close_connection = True
                    return
                if self.path == "/tray/status":
                    service.reads += 1
                    body = service.body
                else:
                    body = b'{"ok":true}'
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        super().__init__((SERVICE_HOST, SERVICE_PORT), Handler)
        self.daemon_threads = True
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def stop(self):
        self.stopped = True
        self.shutdown()
        self.server_close()


def peak_and_cpu(pid):
    """The peak of resident KiB since it was last reset, and the CPU seconds so far."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return peak, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def deep_status(session, options):
    """Status bodies at the size bound, flat and nested megabytes deep: a deep
    body costs the tray no more memory than a flat one of its size, and little CPU."""
    start_x_server(session)
    start_session_bus(session)
    service = StatusBodyService()
    try:
        tray = Tray(session, options.tray)
        wait_until(lambda: service.reads > 0, STEP_TIMEOUT, "the tray's first status read")
        rows = []
        for name, body in STATUS_BODIES:
            service.body = body
            # The peak starts again from the present size.
            with open(f"/proc/{tray.process.pid}/clear_refs", "w", encoding="ascii") as clear:
                clear.write("5")
            _, cpu_before = peak_and_cpu(tray.process.pid)
            reads_before = service.reads
            time.sleep(BODY_PHASE_SECONDS)
            check(tray.running(), f"with the body {name}: {tray.describe()}")
            peak, cpu_after = peak_and_cpu(tray.process.pid)
            _, resident = figures(tray.process.pid)
            rows.append({"body": name, "reads": service.reads - reads_before, "peak_mib": round(peak / 1024, 1),
                         "resident_mib": round(resident / 1024, 1),
                         "cpu_percent": round(100 * (cpu_after - cpu_before) / BODY_PHASE_SECONDS, 1)})
            print(json.dumps(rows[-1]), flush=True)
        flat_peak = rows[1]["peak_mib"] * 1024
        for row in rows[2:]:
            check(row["reads"] > 0, f"the tray read no status while the service answered {row['body']}")
            check(row["peak_mib"] * 1024 <= flat_peak + memory_bound_kib(DEEP_BODY_BOUND_KIB, options.sanitized),
                  f"with the body {row['body']} the tray's peak was {row['peak_mib']} MiB, "
                  f"{rows[1]['peak_mib']} MiB with a flat body of that size")
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(run({"menu-floods": menu_floods, "slow-service-flood": slow_service_flood,
                  "capture-flood": capture_flood, "spoofed-host": spoofed_host, "watcher-restarts": watcher_restarts,
                  "x-server-killed": x_server_killed, "deep-status": deep_status}))
