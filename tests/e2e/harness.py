"""What every end-to-end test stands on: its own network, session bus and
stand-in service, the tray, and the clean-up of everything a test started,
by process id, however the test ends."""

import argparse
import fcntl
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

SERVICE_HOST = "127.0.0.1"
SERVICE_PORT = 3036

# Generous: a loaded two-core CI machine runs Xvfb, a panel and the tray at once.
START_TIMEOUT = 20.0
STEP_TIMEOUT = 10.0
# A tray quits on its first failed health check, one tick (3 s) after its service ends.
TRAY_QUIT_TIMEOUT = 3.0 + STEP_TIMEOUT
# The first line of a report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer.
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
# The freed memory a sanitized tray keeps resident to catch a use after free
# (AddressSanitizer's default, 256 MiB, would hide any growth we bound).
SANITIZER_QUARANTINE_MIB = 16


def memory_bound_kib(kib, sanitized):
    """A bound on the tray's resident growth; a sanitized tray adds an eighth
    for the shadow of what it holds, and its quarantine."""
    return kib + kib // 8 + SANITIZER_QUARANTINE_MIB * 1024 if sanitized else kib


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"waited {timeout:g} s for {what}")
        time.sleep(interval)


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    parser.add_argument("--tray", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--panel")
    parser.add_argument("--reference-menu")
    parser.add_argument("--name-holder")
    parser.add_argument("--flood")
    parser.add_argument("--kwin-screenshot")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--docs")
    parser.add_argument("--build", help="the build tree, for tests of the installed tray")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--identifier", default="org.maskwell.Maskwell")
    parser.add_argument("--sanitized", action="store_true",
                        help="the tray is built with AddressSanitizer: its memory is not its own, and a report fails")
    return parser.parse_args()


class LineLog:
    """The lines a process writes, each with the moment it was read."""

    def __init__(self, stream, copy_path, parse=None):
        self.entries = []
        self.closed = False
        self._parse = parse or (lambda text: text)
        self._changed = threading.Condition()
        self._copy = open(copy_path, "w", encoding="utf-8")
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            text = raw.decode("utf-8", "backslashreplace").rstrip("\n")
            moment = time.monotonic()
            self._copy.write(f"{moment:.3f} {text}\n")
            self._copy.flush()
            with self._changed:
                self.entries.append((moment, self._parse(text)))
                self._changed.notify_all()
        with self._changed:
            self.closed = True
            self._changed.notify_all()

    def mark(self):
        with self._changed:
            return len(self.entries)

    def since(self, mark):
        with self._changed:
            return [entry for _, entry in self.entries[mark:]]

    def moments(self, matches):
        """When each entry that matches was read."""
        with self._changed:
            return [moment for moment, entry in self.entries if matches(entry)]

    def wait_for(self, matches, timeout, what, since=0):
        """The first entry at or after `since` that matches: (index, moment, entry)."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for index in range(since, len(self.entries)):
                    moment, entry = self.entries[index]
                    if matches(entry):
                        return index, moment, entry
                since = max(since, len(self.entries))
                remaining = deadline - time.monotonic()
                if self.closed:
                    raise Failure(f"the output ended before {what}")
                if remaining <= 0:
                    raise Failure(f"waited {timeout:g} s for {what}")
                self._changed.wait(remaining)


class Session:
    """Everything one test starts, ended in reverse order when the test ends."""

    def __init__(self, artifacts, name, sanitized=False):
        self.name = name
        self.sanitized = sanitized
        self.artifacts = os.path.join(artifacts, name)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        self._processes = []
        self.failures = []
        self.tray = None
        self._runtime_dir = tempfile.mkdtemp(prefix="maskwell-e2e-")
        os.chmod(self._runtime_dir, 0o700)
        self.env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("DBUS_", "QT_", "XDG_", "WAYLAND_", "MASKWELL_"))
            and key not in ("DISPLAY", "XAUTHORITY", "DESKTOP_SESSION", "SESSION_MANAGER")
        }
        self.env.update({"XDG_RUNTIME_DIR": self._runtime_dir, "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8"})

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def artifact(self, file_name):
        return os.path.join(self.artifacts, file_name)

    def start(self, name, argv, env=None, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, pass_fds=()):
        stderr = open(self.artifact(f"{name}.stderr"), "wb")
        try:
            # Ended with the driver even when the driver itself is killed.
            process = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", "--", *argv], env=env or self.env,
                                       stdin=stdin, stdout=stdout, stderr=stderr, pass_fds=pass_fds)
        finally:
            stderr.close()
        self._processes.append((name, process))
        return process

    def stderr_of(self, name):
        with open(self.artifact(f"{name}.stderr"), encoding="utf-8", errors="backslashreplace") as text:
            return text.read()

    def close(self):
        if self.sanitized and self.tray and self.tray.running():
            self._end_tray_through_service()
        for _, process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self._processes.clear()
        shutil.rmtree(self._runtime_dir, ignore_errors=True)
        if self.sanitized:
            # A report fails the test whatever the exit status of its process.
            for file_name, report in self._sanitizer_reports():
                print(f"{file_name}: {report}", file=sys.stderr)
                self.failures.append(f"a sanitizer report in {file_name}")

    def _end_tray_through_service(self):
        """A terminated tray skips its exit handlers and so the leak check; one
        whose service goes away returns from main, and the check runs."""
        for name, process in self._processes:
            if name == "service" and process.poll() is None:
                process.terminate()
        try:
            self.tray.wait_exit(TRAY_QUIT_TIMEOUT)
        except Failure:
            self.failures.append(f"the sanitized tray still ran {TRAY_QUIT_TIMEOUT:g} s after its service ended")

    def _sanitizer_reports(self):
        """(file, report) for each stderr of what the test started that holds a sanitizer's report."""
        for file_name in sorted(os.listdir(self.artifacts)):
            if file_name.endswith(".stderr"):
                text = self.stderr_of(file_name[:-len(".stderr")])
                found = [at for at in map(text.find, SANITIZER_MARKS) if at >= 0]
                if found:
                    yield file_name, text[text.rfind("\n", 0, min(found)) + 1:]


def start_session_bus(session):
    """A session bus of the test's own; sets DBUS_SESSION_BUS_ADDRESS for everything after."""
    bus = session.start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                        stdout=subprocess.PIPE)
    ready, _, _ = select.select([bus.stdout], [], [], START_TIMEOUT)
    check(ready, "the session bus did not tell its address")
    address = bus.stdout.readline().decode().strip()
    check(address, "the session bus ended at start: " + session.stderr_of("dbus"))
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address
    return address


SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


def start_system_bus(session):
    """A system bus of the test's own, for desktops that want one but need nothing on it (no logind):
    sets DBUS_SYSTEM_BUS_ADDRESS for everything after."""
    folder = tempfile.mkdtemp(prefix="system-bus-", dir=session.env["XDG_RUNTIME_DIR"])
    # Reachable by a desktop run as a user of its own, as a system bus is.
    os.chmod(folder, 0o755)
    socket_path = os.path.join(folder, "socket")
    config = os.path.join(folder, "system.conf")
    with open(config, "w", encoding="utf-8") as text:
        text.write(SYSTEM_BUS_CONFIG.format(socket=socket_path))
    session.start("system-bus", ["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"])
    wait_until(lambda: os.path.exists(socket_path), START_TIMEOUT, "the system bus's socket")
    address = "unix:path=" + socket_path
    session.env["DBUS_SYSTEM_BUS_ADDRESS"] = address
    return address


def service_port_answers():
    try:
        with socket.create_connection((SERVICE_HOST, SERVICE_PORT), timeout=0.5):
            return True
    except OSError:
        return False


class Service:
    """The stand-in service on 127.0.0.1:3036; `log` holds the requests it took."""

    def __init__(self, session, binary, *options):
        check(not service_port_answers(), f"another program listens on {SERVICE_HOST}:{SERVICE_PORT}")
        self.process = session.start("service", [binary, "--port", str(SERVICE_PORT), *options],
                                     stdout=subprocess.PIPE)
        self.log = LineLog(self.process.stdout, session.artifact("service.log"))
        wait_until(lambda: self.process.poll() is not None or service_port_answers(), START_TIMEOUT,
                   "the stand-in service to listen")
        check(self.process.poll() is None, "the stand-in service ended at start: " + session.stderr_of("service"))

    def wait_for(self, line, timeout=STEP_TIMEOUT, since=0):
        return self.log.wait_for(lambda text: text == line, timeout, f"the service to receive '{line}'", since)

    def posts_since(self, mark):
        return [text for text in self.log.since(mark) if text.startswith("POST ")]


class Tray:
    """The tray under test; its exit is noted the moment it happens. `command`
    goes before the binary, e.g. to run it as another user. A held tray has
    its process id and waits for release() to run the tray in it."""

    def __init__(self, session, binary, held=False, command=(), **env):
        argv = ["sh", "-c", 'read go && exec "$@"', "sh", *command, binary] if held else [*command, binary]
        if session.sanitized:
            quarantine = f"quarantine_size_mb={SANITIZER_QUARANTINE_MIB}"
            env.setdefault("ASAN_OPTIONS", ":".join(filter(None, [session.env.get("ASAN_OPTIONS"), quarantine])))
        self.process = session.start("tray", argv, env={**session.env, **env},
                                     stdin=subprocess.PIPE if held else subprocess.DEVNULL)
        session.tray = self
        self.exit_moment = None
        self._exited = threading.Event()
        threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        self.process.wait()
        self.exit_moment = time.monotonic()
        self._exited.set()

    def release(self):
        self.process.stdin.write(b"go\n")
        self.process.stdin.close()

    def running(self):
        return not self._exited.is_set()

    def describe(self):
        if self.running():
            return "the tray is still running"
        code = self.process.returncode
        return f"the tray ended by signal {-code}" if code < 0 else f"the tray ended with status {code}"

    def wait_exit(self, timeout):
        """The exit status and moment, or a failure when the tray runs on."""
        check(self._exited.wait(timeout), f"the tray still runs after {timeout:g} s")
        return self.process.returncode, self.exit_moment


def bus_call(session, method, *arguments):
    """A call to the session bus itself: the words of its reply, or None for an error."""
    done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", f"org.freedesktop.DBus.{method}", *arguments],
                          env=session.env, capture_output=True, timeout=30)
    return done.stdout.decode(errors="replace").split() if done.returncode == 0 else None


def bus_connections_of(session, pid):
    """The unique names of the connections that a process holds to the session bus."""
    names = bus_call(session, "ListNames")
    check(names is not None, "the bus does not list its names")
    # A connection may leave between the two calls, as the first dbus-send's own does.
    owners = {name: bus_call(session, "GetConnectionUnixProcessID", f"string:{name}")
              for name in (word.strip('"') for word in names if word.startswith('":'))}
    return [name for name, owner in owners.items() if owner and owner[-1] == str(pid)]


NAMESPACE_MARK = "MASKWELL_E2E_OWN_NETWORK"


def bring_loopback_up():
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        request = struct.pack("16sh14x", b"lo", 0)
        flags = struct.unpack("16sh14x", fcntl.ioctl(control, siocgifflags, request))[1]
        fcntl.ioctl(control, siocsifflags, struct.pack("16sh14x", b"lo", flags | iff_up))


def own_network():
    """Runs this driver again in a network namespace of its own, where port 3036
    of the loopback belongs to the test alone, whatever else runs on the
    machine. Where no namespace can be had, the test shares the machine's."""
    if os.environ.get(NAMESPACE_MARK):
        bring_loopback_up()
        return
    command = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "--map-root-user", "--net"]
    try:
        if subprocess.run(command + ["true"], capture_output=True, timeout=30).returncode != 0:
            return
    except (OSError, subprocess.TimeoutExpired):
        return
    os.execvpe(command[0], command + [sys.executable, *sys.argv], {**os.environ, NAMESPACE_MARK: "1"})


def stop_on_terminate(signal_number, _frame):
    raise Failure(f"stopped by signal {signal_number}")


# What a scenario may be tagged with, for tests/e2e/CMakeLists.txt: left out of the
# sanitized run; a desktop that takes several cores to start.
UNSANITIZED = "unsanitized"
HEAVY = "heavy"


def list_scenarios(scenarios, tags):
    """One line a scenario: its name and its tags, as CMake reads them at configure time."""
    for name in scenarios:
        print(" ".join([name, *tags.get(name, ())]))


def run(scenarios, tags=None):
    """Runs the scenario named on the command line; exit status 0 when it passed.
    `--list` prints the scenarios with their `tags` (name: tags) instead."""
    if sys.argv[1:] == ["--list"]:
        list_scenarios(scenarios, tags or {})
        return 0
    own_network()
    # A time-out of the test runner still ends everything the test started.
    signal.signal(signal.SIGTERM, stop_on_terminate)
    options = arguments()
    scenario = scenarios[options.scenario]
    os.makedirs(options.artifacts, exist_ok=True)
    started = time.monotonic()
    try:
        with Session(options.artifacts, options.scenario, options.sanitized) as session:
            try:
                scenario(session, options)
            except BaseException:
                if session.tray:
                    print(session.tray.describe(), file=sys.stderr)
                print(f"logs and screenshots: {session.artifacts}", file=sys.stderr)
                raise
        check(not session.failures, "; ".join(session.failures))
    except Failure as failure:
        print(f"FAILED {options.scenario} after {time.monotonic() - started:.1f} s: {failure}", file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    print(f"passed {options.scenario} in {time.monotonic() - started:.1f} s", flush=True)
    return 0


def parse_json(text):
    try:
        return json.loads(text)
    except ValueError:
        return {"kind": "unreadable", "text": text}
