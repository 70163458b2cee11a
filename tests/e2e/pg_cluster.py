#!/usr/bin/python3
"""A throw-away PostgreSQL cluster for one run of the tests.

ctest starts it once before the first test that needs it and stops it after the last
(the fixture "pg" in CMakeLists.txt):

    python3 pg_cluster.py start STATE     initdb into a new temporary folder, start the server
    python3 pg_cluster.py stop STATE      stop it and remove the folder (quietly when gone)

The server listens on a Unix socket only (no TCP port at all), in the cluster's own
folder, and trusts every local connection. initdb and the server refuse to run as root,
so a root run (CI) runs them as the `postgres` user on a folder chowned to it. The socket's
folder is world-readable, so a web server running as www-data reaches it too.

STATE is a small JSON file: {"conninfo", "dir", "socket", "port", "bindir", "owner"};
"conninfo" reaches the server's own database "postgres" as the superuser "postgres"
("host=SOCKET port=5432 user=postgres"). ctest hands the file's path to every test that
needs the server in the environment variable WEBMUNO_PG_CLUSTER; harness.pg_cluster()
reads it. A test makes its own databases (harness.pg_database) and never shares one.

Safety net: `start` leaves a watcher process that stops the cluster when the process that
started it (ctest) is gone, so an interrupted run leaves no server behind; a stale STATE
from such a run is stopped by the next `start`.
"""
import glob
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PORT = 5432  # names the socket file only: the folder is the cluster's own


def bindir():
    """The newest PostgreSQL server's programs; the run fails when there is none."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    if not found:
        sys.exit("PostgreSQL is not installed (Debian package postgresql): the tests on PostgreSQL cannot run")
    return os.path.dirname(found[-1])


def as_owner(state, cmd, **kw):
    """Runs a server command as the cluster's owner (postgres when we are root)."""
    if os.getuid() == 0:
        cmd = ["runuser", "-u", state["owner"], "--"] + cmd
    return subprocess.run(cmd, **kw)


def start(state_path):
    if os.path.exists(state_path):
        stop(state_path)
    owner = "postgres" if os.getuid() == 0 else pwd.getpwuid(os.getuid()).pw_name
    folder = tempfile.mkdtemp(prefix="webmuno-pg-")
    os.chmod(folder, 0o755)
    if os.getuid() == 0:
        user = pwd.getpwnam(owner)
        os.chown(folder, user.pw_uid, user.pw_gid)
    state = {"conninfo": "host=%s port=%d user=postgres" % (folder, PORT), "dir": folder, "socket": folder,
             "port": PORT, "bindir": bindir(), "owner": owner}
    data = os.path.join(folder, "data")
    init = as_owner(state, [os.path.join(state["bindir"], "initdb"), "-D", data, "-U", "postgres",
                            "--auth=trust", "--encoding=UTF8", "--locale=C.UTF-8", "--no-sync"],
                    capture_output=True, text=True)
    if init.returncode != 0:
        shutil.rmtree(folder, ignore_errors=True)
        sys.exit("initdb failed:\n" + init.stdout + init.stderr)
    # Nothing here must survive a crash of the machine: the cluster lives for one run.
    options = ("-c listen_addresses='' -c unix_socket_directories='%s' -c port=%d -c fsync=off "
               "-c synchronous_commit=off -c full_page_writes=off -c max_connections=200 "
               "-c unix_socket_permissions=0777" % (folder, PORT))
    started = as_owner(state, [os.path.join(state["bindir"], "pg_ctl"), "-D", data, "-l",
                               os.path.join(folder, "server.log"), "-o", options, "-w", "-t", "60", "start"],
                       capture_output=True, text=True)
    if started.returncode != 0:
        log = open(os.path.join(folder, "server.log"), errors="replace").read() \
            if os.path.exists(os.path.join(folder, "server.log")) else ""
        shutil.rmtree(folder, ignore_errors=True)
        sys.exit("the PostgreSQL server did not start:\n" + started.stdout + started.stderr + log)
    with open(state_path + ".new", "w") as f:
        json.dump(state, f)
    os.replace(state_path + ".new", state_path)
    watch_parent(state_path, os.getppid())
    print("PostgreSQL cluster on the socket folder %s" % folder)


def stop(state_path):
    try:
        with open(state_path) as f:
            state = json.load(f)
    except (OSError, ValueError):
        return
    data = os.path.join(state["dir"], "data")
    if os.path.isdir(data):
        as_owner(state, [os.path.join(state["bindir"], "pg_ctl"), "-D", data, "-m", "immediate", "-w", "stop"],
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(state["dir"], ignore_errors=True)
    try:
        os.remove(state_path)
    except FileNotFoundError:
        pass
    print("PostgreSQL cluster in %s stopped" % state["dir"])


def watch_parent(state_path, parent):
    """A detached process that stops the cluster once `parent` has ended (or the cluster
    has been stopped the ordinary way, whichever comes first)."""
    if os.fork() != 0:
        return
    os.setsid()
    if os.fork() != 0:
        os._exit(0)
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    with open(state_path) as f:
        folder = json.load(f)["dir"]
    try:
        while os.path.isdir(folder):
            try:
                os.kill(parent, 0)
            except ProcessLookupError:
                # Stop this cluster only: the state file may name a newer one by now.
                try:
                    with open(state_path) as f:
                        same = json.load(f)["dir"] == folder
                except (OSError, ValueError):
                    same = False
                if same:
                    stop(state_path)
                elif os.path.isdir(folder):
                    stop_folder(folder)
                break
            time.sleep(2)
    finally:
        os._exit(0)


def stop_folder(folder):
    owner_pid = os.path.join(folder, "data", "postmaster.pid")
    try:
        with open(owner_pid) as f:
            os.kill(int(f.readline()), signal.SIGQUIT)
    except (OSError, ValueError):
        pass
    time.sleep(1)
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit("usage: pg_cluster.py start|stop STATE_FILE")
    (start if sys.argv[1] == "start" else stop)(os.path.abspath(sys.argv[2]))
