"""The stand-in service as the tray meets it: connections kept between
requests and answers sent at once, and a stop that waits for no idle client."""

import ctypes
import os
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Failure, check  # noqa: E402

PIDFD_GETFD = 438
# Longer than the tray's 3 s between ticks, shorter than the 5 s the service keeps an idle connection.
TICK_PAUSE = 3.5
# Far below the 5 s an idle connection would hold a stop that waited for it.
PROMPT_STOP = 2.0


class Standin:
    def __init__(self, program):
        for _ in range(20):
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                self.port = probe.getsockname()[1]
            self.process = subprocess.Popen([program, "--port", str(self.port)], stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True)
            if self._listens():
                return
            self.process.wait()
        raise Failure("the stand-in found no free port")

    def _listens(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                # The probe above was a connection, not a request: it prints nothing.
                return True
            except OSError:
                time.sleep(0.02)
        return False

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=5)

    def line(self):
        return self.process.stdout.readline().rstrip("\n")

    def exits_within(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def request(connection, method, target, body=b""):
    """Sends one request and reads its answer: (status, headers, body), or None when the connection ended."""
    head = f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: {len(body)}\r\n\r\n"
    connection.sendall(head.encode() + body)
    received = b""
    while b"\r\n\r\n" not in received:
        chunk = connection.recv(4096)
        if not chunk:
            return None
        received += chunk
    head, _, rest = received.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = {name.lower(): value.strip() for name, _, value in (line.partition(":") for line in lines[1:])}
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = connection.recv(4096)
        check(chunk, "the connection ended inside an answer")
        rest += chunk
    return int(lines[0].split()[1]), headers, rest


def is_closed(connection):
    connection.settimeout(PROMPT_STOP)
    try:
        return connection.recv(1) == b""
    except OSError:
        return False


def requests_share_a_connection(standin):
    with standin.connect() as connection:
        for target in ("/health", "/tray/status", "/health"):
            answer = request(connection, "GET", target)
            check(answer is not None, f"GET {target} found the connection closed")
            status, headers, _ = answer
            check(status == 200, f"GET {target} answered {status}")
            check(headers.get("connection", "").lower() != "close", f"GET {target} closed the connection")
            check(standin.line() == f"GET {target} -", f"GET {target} was not printed as it came")


def kept_across_a_tick(standin):
    with standin.connect() as connection:
        check(request(connection, "GET", "/health") is not None, "the first GET found no answer")
        time.sleep(TICK_PAUSE)
        answer = request(connection, "GET", "/tray/status")
        check(answer is not None and answer[0] == 200, f"the connection idle for {TICK_PAUSE:g} s was not kept")


def accepted_socket_option(pid, peer, level, option):
    """The option on the service's own socket of the connection from peer, through a copy of its descriptor."""
    libc = ctypes.CDLL(None, use_errno=True)
    service = os.pidfd_open(pid)
    try:
        for name in os.listdir(f"/proc/{pid}/fd"):
            copy = libc.syscall(PIDFD_GETFD, service, int(name), 0)
            check(copy >= 0, f"cannot copy the service's descriptor {name}: {os.strerror(ctypes.get_errno())}")
            if not stat.S_ISSOCK(os.fstat(copy).st_mode):
                os.close(copy)
                continue
            with socket.socket(fileno=copy) as accepted:
                try:
                    if accepted.getpeername() == peer:
                        return accepted.getsockopt(level, option)
                except OSError:
                    continue
    finally:
        os.close(service)
    return None


def answers_without_nagle(standin):
    with standin.connect() as connection:
        check(request(connection, "GET", "/health") is not None, "the GET found no answer")
        nodelay = accepted_socket_option(standin.process.pid, connection.getsockname(),
                                         socket.IPPROTO_TCP, socket.TCP_NODELAY)
        check(nodelay is not None, "the service holds no socket of this connection")
        check(nodelay != 0, "the accepted socket waits for ACKs (no TCP_NODELAY)")


def stops_with_an_idle_connection(standin):
    with standin.connect() as connection:
        check(request(connection, "GET", "/health") is not None, "the GET found no answer")
        standin.process.terminate()
        status = standin.exits_within(PROMPT_STOP)
        check(status is not None, f"SIGTERM left the service running {PROMPT_STOP:g} s with a connection idle")
        check(status == 0, f"SIGTERM ended the service with status {status}")
        check(is_closed(connection), "the idle connection was left open")


def quits_with_another_connection_idle(standin):
    with standin.connect() as idle, standin.connect() as quitting:
        check(request(idle, "GET", "/health") is not None, "the GET found no answer")
        answer = request(quitting, "POST", "/tray/quit", b"{}")
        check(answer is not None and answer[0] == 200, "POST /tray/quit was not answered 200")
        status = standin.exits_within(PROMPT_STOP)
        check(status is not None, f"the service still ran {PROMPT_STOP:g} s after /tray/quit, a connection idle")
        check(status == 0, f"the service ended with status {status} after /tray/quit")


CASES = {
    "requests-share-a-connection": requests_share_a_connection,
    "kept-across-a-tick": kept_across_a_tick,
    "answers-without-nagle": answers_without_nagle,
    "stops-with-an-idle-connection": stops_with_an_idle_connection,
    "quits-with-another-connection-idle": quits_with_another_connection_idle,
}


def main():
    case, program = sys.argv[1], sys.argv[2]
    standin = Standin(program)
    try:
        CASES[case](standin)
    except Failure as failure:
        print(f"FAIL {case}: {failure}\n{standin.process.stderr.read() if standin.process.poll() is not None else ''}")
        return 1
    finally:
        standin.close()
    print(f"ok {case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
