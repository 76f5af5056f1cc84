"""How the tray ends: on SIGTERM, SIGINT and SIGHUP through its event loop,
its icon folder removed, soon, and by that same signal; at once on a second
signal; and the icon folders of trays killed outright removed by the next
tray, never a running tray's."""

import os
import signal
import subprocess
import sys
import time

from harness import START_TIMEOUT, STEP_TIMEOUT, Service, Tray, check, run, start_session_bus, wait_until
from x_display import start_x_server

# From the signal until the process is gone, its teardown included, on a loaded machine.
ENDING_BOUND = 0.5
# The longest a status read holds the main thread, when a signal waits for the loop.
STATUS_READ_BOUND = 1.1
# A second signal ends the tray this soon, whatever holds its main thread.
AT_ONCE_BOUND = 0.3
KILLED_TRAYS = 5


def icon_folders(session):
    runtime = session.env["XDG_RUNTIME_DIR"]
    return {name for name in os.listdir(runtime) if name.startswith("maskwell-tray-")}


def ask_for_icon(session, tray):
    """Reads the item's IconThemePath as a panel does; the tray writes its folder when first asked."""
    subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest=org.kde.StatusNotifierItem-{tray.process.pid}-1",
                    "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                    "string:org.kde.StatusNotifierItem", "string:IconThemePath"],
                   env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def started_tray(session, options, service):
    """A tray once it has launched and a panel asked for its icon: its first status read made, its icon folder
    written."""
    before = icon_folders(session)
    mark = service.log.mark()
    tray = Tray(session, options.tray)
    service.wait_for("GET /tray/status -", since=mark)
    ask_for_icon(session, tray)
    folder = wait_until(lambda: icon_folders(session) - before, START_TIMEOUT, "the tray's icon folder")
    check(len(folder) == 1, f"the tray wrote {len(folder)} icon folders: {sorted(folder)}")
    return tray, folder.pop()


def check_ended_by(tray, number, what):
    status, _ = tray.wait_exit(STEP_TIMEOUT)
    check(status == -number, f"{what}: {tray.describe()}, not by signal {number}")


def signals(session, options):
    start_x_server(session)
    start_session_bus(session)
    service = Service(session, options.service)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(number).name
        tray, folder = started_tray(session, options, service)
        sent = time.monotonic()
        tray.process.send_signal(number)
        check_ended_by(tray, number, name)
        took = tray.exit_moment - sent
        print(f"{name}: the tray ended by it {took:.3f} s later; its icon folder "
              f"{'stayed' if folder in icon_folders(session) else 'went'}")
        check(folder not in icon_folders(session), f"{name}: the icon folder {folder} stayed")
        check(took <= ENDING_BOUND, f"{name}: the tray took {took:.3f} s to end, more than {ENDING_BOUND:g} s")


def second_signal(session, options):
    """The first SIGTERM waits for a status read that holds the main thread; a
    second one ends the tray at once, not when the read gives up."""
    start_x_server(session)
    start_session_bus(session)
    service = Service(session, options.service, "--status-delay", "5000")
    tray, _ = started_tray(session, options, service)
    mark = service.log.mark()
    _, read, _ = service.wait_for("GET /tray/status -", since=mark, timeout=3.0 + STEP_TIMEOUT)
    tray.process.send_signal(signal.SIGTERM)
    time.sleep(0.1)
    check(tray.running(), "the first SIGTERM did not wait for the status read")
    again = time.monotonic()
    tray.process.send_signal(signal.SIGTERM)
    check_ended_by(tray, signal.SIGTERM, "a second SIGTERM")
    print(f"a second SIGTERM {again - read:.3f} s into a status read ended the tray "
          f"{tray.exit_moment - again:.3f} s later")
    check(tray.exit_moment - again <= AT_ONCE_BOUND,
          f"the tray ended {tray.exit_moment - again:.3f} s after a second SIGTERM")
    check(tray.exit_moment - read < STATUS_READ_BOUND, "the tray waited for the status read to give up")


def killed_trays(session, options):
    start_x_server(session)
    start_session_bus(session)
    service = Service(session, options.service)
    running, running_folder = started_tray(session, options, service)
    # All running before any is killed: each tray, starting, removes what the ones before left.
    doomed = [started_tray(session, options, service) for _ in range(KILLED_TRAYS)]
    for tray, _ in doomed:
        tray.process.kill()
        tray.wait_exit(STEP_TIMEOUT)
    killed = {folder for _, folder in doomed}
    check(killed <= icon_folders(session), "a killed tray's icon folder went at once")
    _, new_folder = started_tray(session, options, service)
    left = icon_folders(session)
    print(f"{len(killed & left)} of {KILLED_TRAYS} killed trays' icon folders left after a new tray started; "
          f"{sorted(left)}")
    check(not killed & left, f"killed trays' icon folders stayed: {sorted(killed & left)}")
    check(running_folder in left, "the running tray's icon folder was removed")
    check(running.running(), running.describe())
    check(left == {running_folder, new_folder}, f"the runtime directory holds {sorted(left)}")


if __name__ == "__main__":
    sys.exit(run({"signals": signals, "second-signal": second_signal, "killed-trays": killed_trays}))
