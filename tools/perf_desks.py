"""The desks' figures for tools/perf_e2e.py (tools/perf.sh desk-latency | desk-gateway | desk-window |
desk-start | desk-broker): a gateway (doorlinx --headless, [Desks] serve=true) owning 1000 devices,
desk windows on a mosquitto of the run's own on 127.0.0.1, the paced sender and the same
alternation, CPU and spread as the rest of the end-to-end figures.

Cores: the measured process on --client-cpu; the other doorlinx processes of a run (the gateway
behind a measured desk, the desks of a measured gateway) on --peer-cpu; the broker beside the
sender on --sender-cpu; an X server on --display-cpu.
"""
import bisect
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import time

E = None  # tools/perf_e2e.py's module: opts, display, Display, Receiver, spread, row ...

DEVICES = 1000
RATE = 100  # the keep-alive load: 1000 devices, one frame each every 10 s
# Enough frames for every device to be online before the paced phase, slow enough for the desks.
PREFILL, PREFILL_RATE, SETTLE_MS = 3000, 2000, 2500
# The latency runs: every 21st frame an incoming call (4.8 rings/s, spread over all devices, as 21
# and 1000 share no factor), ended by the device's next frame, 10 s later.
RING_EVERY = 21


def ns_of(pid):
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("%s within %d s" % (what, seconds))
        time.sleep(0.02)


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    """A mosquitto of the run's own; its $SYS counters every second, read by a subscriber."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="doorlinx-perf-broker-")
        self.port = free_tcp_port()
        conf = os.path.join(self.dir, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\nsys_interval 1\n" % self.port)
            if os.geteuid() == 0:
                f.write("user root\n")
        self.proc = subprocess.Popen(["taskset", "-c", E.opts.sender_cpu, "mosquitto", "-c", conf],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.listening, 10, "mosquitto listening")
        self.sys_file = os.path.join(self.dir, "sys.txt")
        with open(self.sys_file, "w") as out:
            self.counter = subprocess.Popen(
                ["mosquitto_sub", "-p", str(self.port), "-F", "%U %t %p", "-t", "$SYS/broker/publish/messages/received",
                 "-t", "$SYS/broker/publish/messages/sent"], stdout=out, stderr=subprocess.DEVNULL)

    def listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def retained(self, topic, seconds=10):
        out = subprocess.run(["mosquitto_sub", "-p", str(self.port), "-C", "1", "-W", str(seconds), "-t", topic],
                             capture_output=True, text=True)
        return out.stdout.strip()

    def publish_rates(self, t0, t1):
        """PUBLISH messages per second into and out of the broker between wall-clock t0 and t1 (s)."""
        samples = {"received": [], "sent": []}
        with open(self.sys_file) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    samples[parts[1].rsplit("/", 1)[1]].append((float(parts[0]), int(parts[2])))
        rates = {}
        for key, values in samples.items():
            # The broker publishes a counter only when it changed: its value at t is the last before.
            before = [n for t, n in values if t <= t0]
            until = [n for t, n in values if t <= t1]
            rates[key] = (until[-1] - before[-1]) / (t1 - t0) if before else float("nan")
        return rates

    def stop(self):
        for proc in (self.counter, self.proc):
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Doorlinx:
    """One doorlinx process in a scratch folder of its own: the gateway (headless, serving) or a desk
    window."""

    def __init__(self, role, broker, cpu, port=0, name="", show_status=False, extra_env=None):
        self.dir = tempfile.mkdtemp(prefix="doorlinx-perf-%s-" % role)
        tmp = os.path.join(self.dir, "tmp")
        os.mkdir(tmp, 0o700)
        env = dict(os.environ, TMPDIR=tmp, XDG_RUNTIME_DIR=tmp)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.display = E.Display() if role == "desk" else None
        if self.display:
            self.display.env(env)
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"
        self.startup_file = os.path.join(self.dir, "startup.txt")
        self.list_file = os.path.join(self.dir, "list.txt")
        devices = DEVICES if role == "gateway" else 0
        subprocess.run([E.HOST, "ini", str(devices), str(port)], cwd=self.dir, env=env, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(self.dir, "Doorlinx.ini"), "a") as f:
            f.write("\n[Broker]\nhost=127.0.0.1\nport=%d\n" % broker.port)
            if role == "gateway":
                f.write("[Desks]\nserve=true\n")
            else:
                f.write("[Site]\nsource=broker\ndeskName=%s\n" % name)
        if role == "gateway":
            command = [E.opts.client, "--headless", "--quiet"]
        else:
            env.update(QT_PLUGIN_PATH=E.PLUGINS, QT_QPA_GENERIC_PLUGINS="doorlinxperfhook",
                       DOORLINX_PERF_SHOW_STATUS="1" if show_status else "0",
                       DOORLINX_PERF_STARTUP_FILE=self.startup_file, DOORLINX_PERF_LIST_FILE=self.list_file,
                       DOORLINX_PERF_LIST_COUNT=str(DEVICES))
            command = [E.opts.client]
        env.update(extra_env or {})
        env["DOORLINX_PERF_T0"] = str(time.time_ns())
        self.proc = subprocess.Popen(["taskset", "-c", cpu] + command, cwd=self.dir, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if role == "gateway":
            wait_for(lambda: E.bound(port) or self.proc.poll() is not None, 20, "the gateway bound its port")
            if broker.retained("doorlinx/status") != "online":
                raise RuntimeError("the gateway does not serve")

    def wait_listed(self, seconds=30):
        wait_for(lambda: os.path.exists(self.list_file) or self.proc.poll() is not None, seconds,
                 "the desk listed the devices")
        if self.proc.poll() is not None:
            raise RuntimeError("the desk ended")

    def ms(self, name):
        try:
            with open(name) as f:
                return float(f.read())
        except (OSError, ValueError):
            return float("nan")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        if self.display:
            self.display.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def send(port, pid, extra_pid=0, ring_log=None, prefill=PREFILL, prefill_rate=PREFILL_RATE, settle_ms=SETTLE_MS):
    """The paced phase at the keep-alive load; returns the sender's figures and when the phase ran."""
    command = ["taskset", "-c", E.opts.sender_cpu, E.SENDER, "--port", str(port), "--pid", str(pid),
               "--extra-pid", str(extra_pid), "--devices", str(DEVICES), "--rate", str(RATE), "--per-wake", "1",
               "--seconds", str(E.opts.seconds), "--prefill", str(prefill), "--prefill-rate", str(prefill_rate),
               "--settle-ms", str(settle_ms)]
    if ring_log:
        command += ["--ring-every", str(RING_EVERY), "--ring-log", ring_log]
    began = time.time()
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
    ended = time.time()
    result = {k: float(v) for k, v in (pair.split("=") for pair in out)}
    result["paced_from"] = began + prefill / prefill_rate + settle_ms / 1000.0
    result["paced_to"] = ended
    return result


class DeskSite:
    """A broker, a gateway owning 1000 devices, and `desks` desk windows (the first one measured on
    --client-cpu when `measured_desk`, the others on --peer-cpu)."""

    def __init__(self, desks, measured_desk=False, show_status=False, desk_env=None):
        self.port = E.free_port()
        self.broker = self.gateway = None
        self.desks = []
        try:
            self.broker = Broker()
            self.gateway = Doorlinx("gateway", self.broker,
                                    E.opts.peer_cpu if measured_desk else E.opts.client_cpu, self.port)
            for i in range(desks):
                cpu = E.opts.client_cpu if measured_desk and i == 0 else E.opts.peer_cpu
                self.desks.append(Doorlinx("desk", self.broker, cpu, name="Desk %d" % (i + 1),
                                           show_status=show_status, extra_env=desk_env if i == 0 else None))
            for desk in self.desks:
                desk.wait_listed()
        except BaseException:
            self.stop()
            raise

    def stop(self):
        for proc in self.desks + [self.gateway, self.broker]:
            if proc:
                proc.stop()


def latencies(ring_log, trace, paced_from):
    """Ring datagram sent -> the notifier asked for it, in ms, for every ring of the paced phase."""
    sends = {}
    with open(ring_log) as f:
        for line in f:
            device, ns = line.split()
            sends.setdefault(int(device), []).append(int(ns))
    result, unmatched = [], 0
    try:
        with open(trace) as f:
            lines = f.read().split("\n")
    except OSError:
        lines = []
    for line in lines:
        if not line.strip():
            continue
        ns, ip = line.split()
        ns = int(ns)
        if ns < paced_from * 1e9:
            continue
        a, b = (int(x) for x in ip.split(".")[2:4])
        times = sends.get(a * 250 + b - 2, [])
        i = bisect.bisect_right(times, ns)
        # A device rings again 20 s after a ring at the earliest: later than 5 s is no answer to it.
        if i == 0 or ns - times[i - 1] > 5e9:
            unmatched += 1
            continue
        result.append((ns - times[i - 1]) / 1e6)
    return result, unmatched


def run_latency(desk):
    scratch = tempfile.mkdtemp(prefix="doorlinx-perf-rings-")
    ring_log, trace = os.path.join(scratch, "sent.txt"), os.path.join(scratch, "notified.txt")
    env = {"DOORLINX_PERF_RING_FILE": trace}
    try:
        if desk:
            site = DeskSite(1, measured_desk=True, desk_env=env)
            try:
                result = send(site.port, site.desks[0].proc.pid, ring_log=ring_log)
            finally:
                site.stop()
        else:
            port = E.free_port()
            receiver = E.Receiver("hidden", DEVICES, port, extra_env=env)
            try:
                time.sleep(0.3)
                result = send(port, receiver.proc.pid, ring_log=ring_log)
            finally:
                receiver.stop()
                receiver.remove()
        ms, unmatched = latencies(ring_log, trace, result["paced_from"])
        sent = 0
        with open(ring_log) as f:
            sent = sum(1 for _ in f)
        return {"ms": ms, "unmatched": unmatched, "sent": sent}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100.0 * len(values)))] if values else float("nan")


def desk_latency():
    # A ring datagram from the sender's clock to the moment the desk's notifier is asked to show it,
    # 1000 devices listed and all of them sending at the keep-alive load, every 21st frame a ring;
    # against the same on the local window, in the same pairs.
    desk, local = E.pairs(lambda: run_latency(True), lambda: run_latency(False))
    dm = [statistics.median(r["ms"]) if r["ms"] else float("nan") for r in desk]
    lm = [statistics.median(r["ms"]) if r["ms"] else float("nan") for r in local]
    d95 = [percentile(r["ms"], 95) for r in desk]
    rings = sum(len(r["ms"]) for r in desk)
    E.row("desk: ring datagram -> ring notification asked, 1000 devices at the keep-alive load [%s]" % E.display,
          "desk %s ms (95th percentile %s ms), local window %s ms; %d rings timed at the desk, %d unmatched" % (
              E.spread(dm), E.spread(d95), E.spread(lm), rings, sum(r["unmatched"] for r in desk)),
          "%s x local" % E.spread([a / b for a, b in zip(dm, lm)]), "median <= 20 ms", E.median(dm) <= 20)


def run_gateway(desks, watching=False):
    site = DeskSite(desks, show_status=watching)
    try:
        return send(site.port, site.gateway.proc.pid, site.broker.proc.pid)
    finally:
        site.stop()


def desk_gateway():
    # The gateway's own CPU at the keep-alive load, three desk windows on the site against none, in
    # the same rounds; beside them three desks whose status windows are shown (every frame one
    # message to the broker); the broker's CPU.
    three, none, watched = E.rounds(lambda: run_gateway(3), lambda: run_gateway(0), lambda: run_gateway(3, True))
    p3, p0, pw = ([r["core_percent"] for r in runs] for runs in (three, none, watched))
    b3, b0, bw = ([r["extra_core_percent"] for r in runs] for runs in (three, none, watched))
    E.row("desks: gateway (--headless, serving) at the keep-alive load, three desks / none",
          "gateway %s%% / %s%% of a core; broker %s%% / %s%%" % (E.spread(p3), E.spread(p0), E.spread(b3),
                                                                E.spread(b0)),
          "%s x none" % E.spread([a / b for a, b in zip(p3, p0)]), "<= 1.2x none",
          E.median([a / b for a, b in zip(p3, p0)]) <= 1.2)
    E.row("desks: gateway at the keep-alive load, three desks with their status windows shown / none",
          "gateway %s%% of a core; broker %s%%" % (E.spread(pw), E.spread(bw)),
          "%s x none" % E.spread([a / b for a, b in zip(pw, p0)]), "(reported)", True)


def run_desk_window(show_status):
    site = DeskSite(1, measured_desk=True, show_status=show_status)
    try:
        desk = site.desks[0]
        return send(site.port, desk.proc.pid, desk.display.pid())
    finally:
        site.stop()


def run_local_window(show_status):
    if not show_status:
        # The status window hidden, its rows at steady state: the e2e table's main-window row.
        return E.measure("hidden", DEVICES, RATE, 1, E.opts.seconds, 51000)
    # Shown: filled as far as the desk's is, three rows a device from the same prefill.
    port = E.free_port()
    receiver = E.Receiver("shown", DEVICES, port)
    try:
        time.sleep(0.3)
        return send(port, receiver.proc.pid, receiver.display.pid())
    finally:
        receiver.stop()
        receiver.remove()


def desk_window():
    # A desk's main window against the local window on the same devices, at the keep-alive load:
    # the status window closed (the desk gets nothing per frame), and shown (one message a frame).
    for shown, name in ((False, "main window, status window closed"),
                        (True, "status window shown, three rows a device")):
        desk, local = E.pairs(lambda: run_desk_window(shown), lambda: run_local_window(shown))
        pd, pl = [r["core_percent"] for r in desk], [r["core_percent"] for r in local]
        server = ""
        if E.display == "xvfb":
            xd, xl = [r["extra_core_percent"] for r in desk], [r["extra_core_percent"] for r in local]
            server = "; X server %s%% / %s%%" % (E.spread(xd), E.spread(xl))
        E.row("desk: %s, at the keep-alive load, desk / local window [%s]" % (name, E.display),
              "desk %s%% / local %s%% of a core%s" % (E.spread(pd), E.spread(pl), server),
              "%s x local" % E.spread([a / b for a, b in zip(pd, pl)]), "<= 1x local" if not shown else "(reported)",
              shown or E.median([a / b for a, b in zip(pd, pl)]) <= 1.0)


def desk_start():
    # From launch to the main window's first paint, and to its first paint with all 1000 devices
    # listed: a desk (its list from the gateway's retained site) against a local start with 1000.
    broker = Broker()
    port = E.free_port()
    gateway = Doorlinx("gateway", broker, E.opts.peer_cpu, port)
    try:
        def desk():
            d = Doorlinx("desk", broker, E.opts.client_cpu, name="Desk")
            try:
                d.wait_listed()
                return d.ms(d.startup_file), d.ms(d.list_file)
            finally:
                d.stop()

        def local():
            scratch = tempfile.mkdtemp(prefix="doorlinx-perf-list-")
            listed = os.path.join(scratch, "list.txt")
            receiver = E.Receiver("hidden", DEVICES, E.free_port(), extra_env={
                "DOORLINX_PERF_LIST_FILE": listed, "DOORLINX_PERF_LIST_COUNT": str(DEVICES)})
            try:
                wait_for(lambda: os.path.exists(listed), 20, "the window listed the devices")
                with open(listed) as f:
                    return receiver.startup_ms(), float(f.read())
            finally:
                receiver.stop()
                receiver.remove()
                shutil.rmtree(scratch, ignore_errors=True)

        desks, locals_ = E.pairs(desk, local)
    finally:
        gateway.stop()
        broker.stop()
    for i, what in ((0, "first paint"), (1, "first paint with the 1000 devices listed")):
        d, l = [r[i] for r in desks], [r[i] for r in locals_]
        ratios = [a / b for a, b in zip(d, l)]
        E.row("desk: start to the main window's %s, desk / local, 1000 devices [%s]" % (what, E.display),
              "desk %s ms / local %s ms" % (E.spread(d, 1), E.spread(l, 1)), "%s x local" % E.spread(ratios),
              "<= 1.5x local", E.median(ratios) <= 1.5)


def run_broker(watching):
    site = DeskSite(1, show_status=watching)
    try:
        result = send(site.port, site.broker.proc.pid)
        time.sleep(1.2)
        result.update(site.broker.publish_rates(result["paced_from"] + 1.0, result["paced_to"]))
        return result
    finally:
        site.stop()


def desk_broker():
    # PUBLISH messages per second into and out of the broker ($SYS counters, every second) at the
    # keep-alive load with a gateway and one desk, its status window shown (watching every device)
    # or closed; the broker's CPU.
    shown, closed = E.pairs(lambda: run_broker(True), lambda: run_broker(False))
    for name, runs in (("status window shown", shown), ("status window closed", closed)):
        E.row("desks: broker at the keep-alive load, gateway and one desk, %s" % name,
              "%s published/s in, %s/s out; broker %s%% of a core" % (
                  E.spread([r["received"] for r in runs], 1), E.spread([r["sent"] for r in runs], 1),
                  E.spread([r["core_percent"] for r in runs])), "", "(reported)", True)


RUNS = {"desk-latency": desk_latency, "desk-gateway": desk_gateway, "desk-window": desk_window,
        "desk-start": desk_start, "desk-broker": desk_broker}


def run(what, e2e):
    global E
    E = e2e
    RUNS[what]()
