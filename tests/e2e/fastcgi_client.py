"""A small FastCGI client for the tests: runs web_muno.cgi as a process manager would (a
listening Unix socket as its stdin) and sends it requests, each with its own parameters and
body, reading back the answer's bytes (FCGI_STDOUT) as the web server would.

    with fastcgi_client.Process(cgi, cwd=site, env=env, faketime="2026-05-01 10:00:00") as p:
        out = p.request({"PATH_INFO": "/status", ...}, body=b"")   # the stdout bytes
        p.rss_kib()                                                  # VmRSS of the process
        p.stop()                                                     # SIGTERM, waits; exit code

The protocol (FastCGI 1.0): every record is an 8-byte header (version 1, type, request id,
content length, padding length) and its content. A request is BEGIN_REQUEST (role
RESPONDER), the parameters as name-value pairs in PARAMS records and an empty PARAMS record,
the body in STDIN records and an empty STDIN record; the answer is STDOUT (and STDERR)
records, then END_REQUEST.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile

BEGIN_REQUEST, END_REQUEST, PARAMS, STDIN, STDOUT, STDERR = 1, 3, 4, 5, 6, 7
RESPONDER = 1
# Debian's libfaketime (package faketime): FAKETIME="2026-05-01 10:00:00" stops the clock there.
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def _record(kind, content, request_id=1):
    padding = (8 - len(content) % 8) % 8
    return struct.pack("!BBHHBx", 1, kind, request_id, len(content), padding) + content + b"\0" * padding


def _stream(kind, data, request_id=1):
    out = b"".join(_record(kind, data[i:i + 65535], request_id) for i in range(0, len(data), 65535))
    return out + _record(kind, b"", request_id)


def _length(n):
    return struct.pack("!B", n) if n < 128 else struct.pack("!I", n | 0x80000000)


def _pairs(params):
    out = b""
    for name, value in params.items():
        name = name.encode() if isinstance(name, str) else name
        value = value.encode("utf-8", "surrogateescape") if isinstance(value, str) else value
        out += _length(len(name)) + _length(len(value)) + name + value
    return out


def _read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("the FastCGI process closed the connection")
        data += chunk
    return data


class Answer:
    """One request's answer: the STDOUT bytes, the STDERR bytes and the application status."""

    def __init__(self, out, err, status):
        self.out, self.err, self.status = out, err, status


def exchange(path, params, body=b"", timeout=60):
    """One request to the process listening on the Unix socket at path."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(timeout)
        conn.connect(path)
        message = _record(BEGIN_REQUEST, struct.pack("!HB5x", RESPONDER, 0))
        message += _stream(PARAMS, _pairs(params)) + _stream(STDIN, body)
        conn.sendall(message)
        out, err = [], []
        while True:
            version, kind, _, length, padding = struct.unpack("!BBHHBx", _read_exact(conn, 8))
            content = _read_exact(conn, length + padding)[:length]
            if kind == STDOUT:
                out.append(content)
            elif kind == STDERR:
                err.append(content)
            elif kind == END_REQUEST:
                return Answer(b"".join(out), b"".join(err), struct.unpack("!I", content[:4])[0])


class Process:
    """web_muno.cgi started the way a FastCGI process manager starts it."""

    def __init__(self, program, cwd=None, env=None, faketime=None, stderr=None):
        self.tmp = tempfile.mkdtemp(prefix="fcgi-")
        self.socket_path = os.path.join(self.tmp, "socket")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(self.socket_path)
        listener.listen(16)
        env = dict(env if env is not None else {"PATH": "/usr/bin:/bin"})
        if faketime is not None:
            # faketime's library itself, not the faketime command: the command runs the
            # program as its child, and a signal meant for the program would end the command.
            env.update({"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": faketime})
        self.proc = subprocess.Popen([program], stdin=listener.fileno(), stdout=subprocess.DEVNULL,
                                     stderr=stderr if stderr is not None else subprocess.DEVNULL,
                                     cwd=cwd or self.tmp, env=env)
        listener.close()

    def request(self, params, body=b"", timeout=60):
        """The answer's stdout bytes."""
        return exchange(self.socket_path, params, body, timeout).out

    def answer(self, params, body=b"", timeout=60):
        return exchange(self.socket_path, params, body, timeout)

    def alive(self):
        return self.proc.poll() is None

    def rss_kib(self):
        """The process's resident memory in KiB (VmRSS)."""
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Asks the process to end, as the process manager does; returns its exit code."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                return None
        return self.proc.returncode

    def close(self):
        self.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
