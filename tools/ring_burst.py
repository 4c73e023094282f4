#!/usr/bin/env python3
"""Menu latency of the real doorlinx binary while hundreds of doors ring at once.

On a private X server (Xvfb) and session bus of its own, each run starts the client with N devices
(127.77.x.y), lets every device say "idle", then clicks the File menu and times until its popup is
mapped: once idle, once right after N rings arrive in one burst, and once right after they all end
unanswered. With --service dunst a real notification daemon runs on the bus (restarted per run).
Binaries alternate (A B A B ...); each figure is the median over the runs with its min-max.

  tools/ring_burst.py --binary build/doorlinx [--binary other/doorlinx] [--devices 500] [--runs 5]
                      [--service none|dunst]
Needs Xvfb, xdotool, dbus-daemon (and dunst for --service dunst), and build/bench/doorlinx_perf.
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PERF_HOST = os.path.join(ROOT, "build", "bench", "doorlinx_perf")


def device_ip(i):
    return "127.77.%d.%d" % (i // 250, i % 250 + 2)


def frame(seq, code, param=""):
    body = "%02X#%s@%s" % (seq & 0xFF, code, param.ljust(24)[:24])
    return (body + "%02X" % (sum(body.encode("latin-1")) & 0xFF)).encode("latin-1")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def xdo(*args, timeout=10):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout).stdout.split()


class Site:
    """The devices: one socket per address, bound before the client starts."""

    def __init__(self, devices):
        self.sockets = []
        self.seq = 0
        for i in range(devices):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((device_ip(i), 9000))
            s.setblocking(False)
            self.sockets.append(s)

    def send_all(self, code, param=""):
        self.seq = self.seq % 255 + 1
        data = frame(self.seq, code, param)
        for s in self.sockets:
            s.sendto(data, ("127.0.0.1", self.port))
        self.drain()

    def drain(self):
        for s in self.sockets:
            try:
                while s.recv(512):
                    pass
            except BlockingIOError:
                pass

    def close(self):
        for s in self.sockets:
            s.close()


def visible_windows(pid):
    return len(xdo("search", "--onlyvisible", "--pid", str(pid)))


def menu_latency(pid, window):
    """Seconds from a click on "File" until its menu is on screen."""
    before = visible_windows(pid)
    start = time.monotonic()
    xdo("mousemove", "--window", window, "18", "10", "click", "1")
    deadline = start + 20
    while visible_windows(pid) <= before:
        if time.monotonic() > deadline:
            return float("nan")
        time.sleep(0.005)
    latency = time.monotonic() - start
    xdo("key", "Escape")
    deadline = time.monotonic() + 10
    while visible_windows(pid) > before and time.monotonic() < deadline:
        time.sleep(0.02)
    return latency


def run(binary, devices, service, env):
    work = tempfile.mkdtemp(prefix="doorlinx-burst-")
    os.mkdir(os.path.join(work, "tmp"), 0o700)
    env = dict(env, TMPDIR=os.path.join(work, "tmp"), XDG_RUNTIME_DIR=os.path.join(work, "tmp"))
    port = free_port()
    subprocess.run([PERF_HOST, "ini", str(devices), str(port)], cwd=work, check=True, stdout=subprocess.DEVNULL,
                   env=dict(env, QT_QPA_PLATFORM="offscreen"))
    site = Site(devices)
    site.port = port
    daemon = subprocess.Popen(["dunst"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) if service == "dunst" else None
    log = open(os.path.join(work, "client.log"), "w")
    client = subprocess.Popen([binary], cwd=work, env=env, stdout=log, stderr=log)
    try:
        window = None
        deadline = time.monotonic() + 30
        while not window and time.monotonic() < deadline:
            found = xdo("search", "--onlyvisible", "--pid", str(client.pid))
            window = found[0] if found else None
            time.sleep(0.2)
        if not window:
            log.flush()
            with open(os.path.join(work, "client.log")) as f:
                raise RuntimeError("no window; exit %s; %s" % (client.poll(), f.read()[-2000:]))
        time.sleep(1)
        site.send_all("0A")
        time.sleep(3)
        site.drain()
        idle = menu_latency(client.pid, window)
        site.send_all("01", "4711")
        during = menu_latency(client.pid, window)
        time.sleep(3)
        site.drain()
        site.send_all("02")
        ending = menu_latency(client.pid, window)
        time.sleep(1)
        return idle, during, ending
    finally:
        client.send_signal(signal.SIGTERM)
        try:
            client.wait(timeout=15)
        except subprocess.TimeoutExpired:
            client.kill()
            client.wait()
        if daemon:
            daemon.terminate()
            daemon.wait()
        site.close()
        shutil.rmtree(work, ignore_errors=True)


def spread(values):
    values = [v for v in values if v == v]
    if not values:
        return "n/a"
    return "%.3f s (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", action="append", required=True)
    parser.add_argument("--devices", type=int, default=500)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--service", choices=("none", "dunst"), default="none")
    opts = parser.parse_args()

    number = 60 + os.getpid() % 30
    while os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
        number += 1
    display = ":%d" % number
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists("/tmp/.X11-unix/X%d" % number) and time.monotonic() < deadline:
        time.sleep(0.1)
    # A bus of our own without service files: nothing is started on demand behind the measurement.
    scratch = tempfile.mkdtemp(prefix="doorlinx-burst-bus-")
    config = os.path.join(scratch, "session.conf")
    with open(config, "w") as f:
        f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                '<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>'
                '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % scratch)
    bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    try:
        address = bus.stdout.readline().strip()
        os.environ["DISPLAY"] = display  # for xdotool as well
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        env.pop("QT_QPA_PLATFORM", None)
        time.sleep(1)
        results = {b: [] for b in opts.binary}
        for n in range(opts.runs):
            for binary in opts.binary:
                results[binary].append(run(os.path.abspath(binary), opts.devices, opts.service, env))
                print("run %d %s: idle %.3f  burst %.3f  ending %.3f" % (n + 1, binary, *results[binary][-1]),
                      flush=True)
        print("\n%d devices, service %s, %d runs each; median (min-max):" % (opts.devices, opts.service, opts.runs))
        for binary, rows in results.items():
            print("%s\n  idle    %s\n  burst   %s\n  ending  %s" %
                  (binary, spread([r[0] for r in rows]), spread([r[1] for r in rows]), spread([r[2] for r in rows])))
    finally:
        bus.terminate()
        xvfb.terminate()
        bus.wait()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
