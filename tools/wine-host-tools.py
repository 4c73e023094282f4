#!/usr/bin/env python3
"""Runs the Linux tools the Windows tests need (mosquitto and its clients, openssl) for a test
under Wine, which can start a Linux program but neither wait for it nor read its output.

Started by tools/wine-run.sh for one test: it listens on 127.0.0.1, prints its port, and takes
one program per connection. The first line is JSON: {"token", "program", "args"}; the token is
the one given in DOORLINX_HOST_TOOLS_TOKEN, the program one of TOOLS, the arguments passed as
they are (paths already Unix ones). Then the client sends {"in": base64}, {"close": true} (the
end of the input) and {"kill": true},
and gets {"started": pid} or {"error": text}, {"out": base64}, {"err": base64} and last
{"exit": code}. A closed connection ends the program.
"""
import base64
import ctypes
import hmac
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading

TOOLS = {"mosquitto", "mosquitto_sub", "mosquitto_pub", "mosquitto_passwd", "openssl"}
# What runs, so that none outlives this server (a test killed on its time limit ends it).
running = set()
running_lock = threading.Lock()


def die_with_server():
    # Killed outright (a test's time limit), this server could clean up nothing: the kernel ends
    # each program with the thread that started it (PR_SET_PDEATHSIG, SIGKILL; a program that
    # changes its user loses it, so the tests' broker keeps this one).
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)


def send(conn, lock, message):
    data = (json.dumps(message) + "\n").encode()
    with lock:
        try:
            conn.sendall(data)
        except OSError:
            pass


def pump(stream, name, conn, lock):
    while True:
        chunk = stream.read1(65536) if hasattr(stream, "read1") else stream.read(65536)
        if not chunk:
            return
        send(conn, lock, {name: base64.b64encode(chunk).decode()})


def serve(conn, token):
    lock = threading.Lock()
    reader = conn.makefile("rb")
    try:
        request = json.loads(reader.readline() or b"{}")
    except ValueError:
        request = {}
    if not hmac.compare_digest(str(request.get("token", "")), token):
        send(conn, lock, {"error": "wrong token"})
        conn.close()
        return
    program = request.get("program")
    args = request.get("args", [])
    path = shutil.which(program) if program in TOOLS else None
    if (not path or not isinstance(args, list) or not all(isinstance(a, str) for a in args)):
        send(conn, lock, {"error": "not a tool of the tests: %s" % program})
        conn.close()
        return
    try:
        process = subprocess.Popen([path] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=die_with_server)
    except OSError as error:
        send(conn, lock, {"error": str(error)})
        conn.close()
        return
    with running_lock:
        running.add(process)
    send(conn, lock, {"started": process.pid})
    pumps = [threading.Thread(target=pump, args=(process.stdout, "out", conn, lock), daemon=True),
             threading.Thread(target=pump, args=(process.stderr, "err", conn, lock), daemon=True)]
    for t in pumps:
        t.start()

    def wait():
        code = process.wait()
        for t in pumps:
            t.join()
        send(conn, lock, {"exit": code})

    waiter = threading.Thread(target=wait, daemon=True)
    waiter.start()
    # What the client says; its end (or a closed connection) ends the program.
    try:
        for line in reader:
            message = json.loads(line)
            try:
                if "in" in message:
                    process.stdin.write(base64.b64decode(message["in"]))
                    process.stdin.flush()
                if message.get("close"):
                    process.stdin.close()
                if message.get("kill") and process.poll() is None:
                    process.kill()
            except (OSError, ValueError):
                pass
    except (OSError, ValueError):
        pass
    if process.poll() is None:
        process.kill()
    waiter.join(5)
    with running_lock:
        running.discard(process)
    conn.close()


def end(*_):
    with running_lock:
        for process in running:
            if process.poll() is None:
                process.kill()
    os._exit(0)


def main():
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, end)
    token = os.environ.get("DOORLINX_HOST_TOOLS_TOKEN", "")
    if len(token) < 16:
        sys.exit("wine-host-tools: DOORLINX_HOST_TOOLS_TOKEN is missing")
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, token), daemon=True).start()


if __name__ == "__main__":
    main()
