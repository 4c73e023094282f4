#!/usr/bin/env python3
"""End-to-end measurements of the real doorlinx binary; run through tools/perf-e2e.sh.

Every run starts a fresh process (the client, or a baseline receiver) in a scratch directory of its
own, pinned to one core, and feeds it from build/perf/perf-sender pinned to another core. The sender
reads the receiver's CPU time (schedstat of all its threads), socket drops and memory from /proc.
Candidate and baseline alternate (A B A B ...); each figure is the median over the pairs with its
min-max, and a ratio is taken within each pair before the median.

--display xvfb gives every run an X server of its own (Xvfb, pinned to a third core), so whatever
the receiver draws goes to a real display; the server's CPU over the same interval is reported
beside the receiver's.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("DOORLINX_PERF_BUILD", os.path.join(ROOT, "build-perf"))
CLIENT = os.path.join(BUILD, "doorlinx")
HOST = os.path.join(BUILD, "bench", "doorlinx_perf")
PLUGINS = os.path.join(BUILD, "bench", "plugins")
SENDER = os.path.join(BUILD, "perf", "perf-sender")

opts = None
# The display of the runs being measured: "offscreen" or "xvfb".
display = "offscreen"


class Display:
    """An X server of one run's own (Xvfb), or nothing for offscreen."""

    def __init__(self):
        self.proc = None
        self.name = None
        if display != "xvfb":
            return
        read, write = os.pipe()
        self.proc = subprocess.Popen(["taskset", "-c", opts.display_cpu, "Xvfb", "-displayfd", str(write),
                                      "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def env(self, env):
        if self.name:
            env["DISPLAY"] = self.name
            env["QT_QPA_PLATFORM"] = "xcb"
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"

    def pid(self):
        return self.proc.pid if self.proc else 0

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None


def free_port():
    used = set()
    for name in ("/proc/net/udp", "/proc/net/udp6"):
        with open(name) as f:
            for line in f.readlines()[1:]:
                used.add(int(line.split()[1].split(":")[1], 16))
    port = 20000 + (os.getpid() * 7919 + int(time.time() * 1000)) % 30000
    while port in used:
        port += 1
    return port


def bound(port):
    for name in ("/proc/net/udp", "/proc/net/udp6"):
        with open(name) as f:
            for line in f.readlines()[1:]:
                if int(line.split()[1].split(":")[1], 16) == port:
                    return True
    return False


def peak_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


class Receiver:
    """kind: shown | hidden (the real client, status window shown or not) | qudp | table | painter | recvmmsg |
    minimal."""

    def __init__(self, kind, devices, port, client=None, menus=False, extra_ini="", extra_env=None):
        self.kind = kind
        self.port = port
        self.dir = tempfile.mkdtemp(prefix="doorlinx-perf-")
        os.mkdir(os.path.join(self.dir, "tmp"), 0o700)
        self.display = Display()
        env = dict(os.environ)
        self.display.env(env)
        self.menu_file = os.path.join(self.dir, "menus.txt")
        # The single-instance name lives in the temporary folder: one of our own per run, so other
        # copies on the machine neither stop nor answer this one.
        env["TMPDIR"] = os.path.join(self.dir, "tmp")
        env["XDG_RUNTIME_DIR"] = os.path.join(self.dir, "tmp")
        self.startup_file = os.path.join(self.dir, "startup.txt")
        self.paints_file = os.path.join(self.dir, "paints.txt")
        env.update(extra_env or {})
        if "DOORLINX_PERF_PAINTS_FILE" in env:
            env["DOORLINX_PERF_PAINTS_FILE"] = self.paints_file
        if kind in ("shown", "hidden"):
            subprocess.run([HOST, "ini", str(devices), str(port)], cwd=self.dir, env=env, check=True,
                           stdout=subprocess.DEVNULL)
            if extra_ini:
                with open(os.path.join(self.dir, "Doorlinx.ini"), "a") as f:
                    f.write(extra_ini)
            env["QT_PLUGIN_PATH"] = PLUGINS
            env["QT_QPA_GENERIC_PLUGINS"] = "doorlinxperfhook"
            env["DOORLINX_PERF_SHOW_STATUS"] = "1" if kind == "shown" else "0"
            env["DOORLINX_PERF_STARTUP_FILE"] = self.startup_file
            if menus:
                env["DOORLINX_PERF_MENU_FILE"] = self.menu_file
            command = [client or opts.client]
        elif kind == "headless":
            subprocess.run([HOST, "ini", str(devices), str(port)], cwd=self.dir, env=env, check=True,
                           stdout=subprocess.DEVNULL)
            command = [client or opts.client, "--headless"]
        elif kind == "minimal":
            env["QT_PLUGIN_PATH"] = PLUGINS
            env["QT_QPA_GENERIC_PLUGINS"] = "doorlinxperfhook"
            env["DOORLINX_PERF_STARTUP_FILE"] = self.startup_file
            command = [HOST, kind]
        else:
            command = [HOST, kind, str(port)]
        env["DOORLINX_PERF_T0"] = str(time.time_ns())
        self.started = time.monotonic()
        self.proc = subprocess.Popen(["taskset", "-c", opts.client_cpu] + command, cwd=self.dir, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while kind != "minimal" and not bound(port):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("%s did not bind port %d" % (kind, port))
            time.sleep(0.01)
        if kind in ("shown", "hidden", "minimal"):
            while not os.path.exists(self.startup_file) and time.monotonic() < deadline:
                time.sleep(0.01)

    def startup_ms(self):
        try:
            with open(self.startup_file) as f:
                return float(f.read())
        except (OSError, ValueError):
            return float("nan")

    def menu_ms(self):
        try:
            with open(self.menu_file) as f:
                return [float(line) for line in f if line.strip()]
        except (OSError, ValueError):
            return []

    def paint_totals(self):
        """(wall-clock s, status window paints, pixels) every 500 ms."""
        try:
            with open(self.paints_file + ".t") as f:
                return [(int(t) * 1e-9, int(n), int(px)) for t, n, px in (line.split() for line in f if line.strip())]
        except (OSError, ValueError):
            return []

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.display.stop()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def measure(kind, devices, rate, per_wake, seconds, prefill=0, garbage_every=0, menus=False, client=None,
            extra_ini="", extra_env=None):
    """One run: returns the sender's key=value figures as floats (with extra_env's
    DOORLINX_PERF_PAINTS_FILE also the status window's paints per second and pixels per paint over
    the paced phase)."""
    port = free_port()
    receiver = Receiver(kind, devices, port, client, menus, extra_ini, extra_env)
    try:
        time.sleep(0.3)
        command = ["taskset", "-c", opts.sender_cpu, SENDER, "--port", str(port), "--pid", str(receiver.proc.pid),
                   "--extra-pid", str(receiver.display.pid()), "--garbage-every", str(garbage_every),
                   "--devices", str(devices), "--rate", str(rate), "--per-wake", str(per_wake), "--seconds",
                   str(seconds), "--prefill", str(prefill), "--settle-ms", "1000" if prefill else "200"]
        recorders = []
        if opts.profile:
            # perf record over the paced phase only: after the prefill and the settling pause.
            lead = (prefill / 20000.0 + 1.0 if prefill else 0.2) + 0.3
            label = "%s-%s-%d-%d-%d" % (display, kind, devices, rate, len(os.listdir(opts.profile)))
            targets = [("", receiver.proc.pid)] + ([("-xserver", receiver.display.pid())] if receiver.display.pid() else [])
            for suffix, target in targets:
                recorders.append(threading.Timer(lead, subprocess.run, args=(
                    ["perf", "record", "-q", "--call-graph", os.environ.get("DOORLINX_PERF_CALL_GRAPH", "dwarf"), "-p", str(target), "-o",
                     os.path.join(opts.profile, label + suffix + ".data"), "--", "sleep", str(max(1, seconds - 1))],),
                    kwargs={"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}))
            for recorder in recorders:
                recorder.start()
        began = time.time()
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
        ended = time.time()
        for recorder in recorders:
            recorder.join()
        result = {k: float(v) for k, v in (pair.split("=") for pair in out)}
        if extra_env and "DOORLINX_PERF_PAINTS_FILE" in extra_env:
            # The paced phase: after the prefill, its settling pause and a second more.
            paced = [t for t in receiver.paint_totals() if began + prefill / 20000.0 + 2.0 <= t[0] <= ended]
            if len(paced) >= 2:
                (t0, n0, px0), (t1, n1, px1) = paced[0], paced[-1]
                result["paints_per_s"] = (n1 - n0) / (t1 - t0)
                result["pixels_per_paint"] = (px1 - px0) / (n1 - n0) if n1 > n0 else 0.0
        result["startup_ms"] = receiver.startup_ms()
        if receiver.proc.poll() is not None:
            raise RuntimeError("%s ended during the run" % kind)
    finally:
        receiver.stop()
        result_menus = receiver.menu_ms()
        receiver.remove()
    result["menus"] = result_menus
    return result


def startup_ms(kind, devices, client=None):
    """One start: milliseconds from launch to the first paint of the main window."""
    receiver = Receiver(kind, devices, free_port(), client)
    try:
        return receiver.startup_ms()
    finally:
        receiver.stop()
        receiver.remove()


def spread(values, digits=2):
    values = [v for v in values if v == v]
    if not values:
        return "n/a"
    fmt = "%%.%df" % digits
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(values), min(values), max(values))


def median(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")


ROWS = []


def row(name, figure, ratio, target, met):
    line = "| %s | %s | %s | %s | %s |" % (name, figure, ratio, target, "met" if met else "NOT MET")
    ROWS.append(line)
    print(line, flush=True)


def pairs(a, b):
    """Runs a() and b() alternately opts.pairs times; returns both lists."""
    first, second = [], []
    for _ in range(opts.pairs):
        first.append(a())
        second.append(b())
    return first, second


def rounds(*runs):
    """Runs each of runs in turn, opts.pairs times (A B C A B C ...); returns a list per run."""
    results = [[] for _ in runs]
    for _ in range(opts.pairs):
        for run, result in zip(runs, results):
            result.append(run())
    return results


def keepalive():
    # The load: 1000 devices, a keep-alive each every 10 s = 100 frames/s, one per wake-up,
    # against three baselines fed the same way in the same rounds (A B C D A B C D ...): the bare
    # QUdpSocket loop; the bare loop showing the rows in a stock QTableView (doorlinx_perf table);
    # the bare loop showing them through a row painter written for the measurement (doorlinx_perf
    # painter), the floor of a status view. The table and the painter get the client's prefill.
    s = opts.seconds
    cases = (("main window shown, status window hidden", "hidden", 51000, 1.5),
             ("status window shown, steady state", "shown", 51000, 3.0),
             ("status window shown, table filling", "shown", 0, 3.0))
    for name, kind, prefill, target in cases:
        runs = [lambda: measure(kind, 1000, 100, 1, s, prefill), lambda: measure("qudp", 1000, 100, 1, s),
                lambda: measure("table", 1000, 100, 1, s, prefill), lambda: measure("painter", 1000, 100, 1, s, prefill)]
        client, bare, table, painter = rounds(*runs)
        pc, pb = [r["core_percent"] for r in client], [r["core_percent"] for r in bare]
        pt, pp = [r["core_percent"] for r in table], [r["core_percent"] for r in painter]
        xc, xb = [r["extra_core_percent"] for r in client], [r["extra_core_percent"] for r in bare]
        xt, xp = [r["extra_core_percent"] for r in table], [r["extra_core_percent"] for r in painter]
        ratios = [a / b for a, b in zip(pc, pb)]
        server = ""
        if display == "xvfb":
            server = "; X server %s%% (bare loop's %s%%); client + server %s x bare + its server" % (
                spread(xc), spread(xb), spread([(a + c) / (b + d) for a, b, c, d in zip(pc, pb, xc, xb)]))
        row("keep-alive 100 frames/s, 1000 devices, %s [%s]" % (name, display),
            "client %s%% of a core, bare loop %s%%%s" % (spread(pc), spread(pb), server),
            "%s x bare" % spread(ratios), "<= %.1fx bare" % target, median(ratios) <= target)
        server = ""
        if display == "xvfb":
            server = "; X server: client %s%%, table %s%%, painter %s%%" % (spread(xc), spread(xt), spread(xp))
        row("keep-alive 100 frames/s, 1000 devices, %s, against the stock table and the reference painter [%s]" %
            (name, display),
            "client %s%%, stock table %s%%, reference painter %s%% of a core%s" % (
                spread(pc), spread(pt), spread(pp), server),
            "%s x table, %s x painter; table %s x bare, painter %s x bare" % (
                spread([a / b for a, b in zip(pc, pt)]), spread([a / b for a, b in zip(pc, pp)]),
                spread([a / b for a, b in zip(pt, pb)]), spread([a / b for a, b in zip(pp, pb)])),
            "(floor)", True)


def paints():
    # What the status window paints at steady state (1000 devices, 50 rows each) at 5 and 100
    # datagrams/s, one per wake-up: showing every device, filtered on one device whose rows come
    # once a 1000th of the traffic, and wholly covered by another window (only an X server can
    # cover one). Paint events of all the window's widgets per second, pixels per paint event.
    s = opts.seconds
    cases = [("all devices", {}), ("filtered on Door 1", {"DOORLINX_PERF_FILTER": "1"})]
    if display == "xvfb":
        cases.append(("covered by another window", {"DOORLINX_PERF_COVER": "1"}))
    for rate in (5, 100):
        for name, env in cases:
            env = dict(env, DOORLINX_PERF_PAINTS_FILE="1")
            runs = [measure("shown", 1000, rate, 1, s, 51000, extra_env=env, client=opts.client)
                    for _ in range(opts.pairs)]
            per_s = [r.get("paints_per_s", float("nan")) for r in runs]
            px = [r.get("pixels_per_paint", float("nan")) for r in runs]
            row("status window paints, 1000 devices, %d datagrams/s, %s [%s]" % (rate, name, display),
                "%s paints/s, %s px per paint; client %s%% of a core" % (
                    spread(per_s), spread(px, 0), spread([r["core_percent"] for r in runs])),
                "", "nothing painted unless a shown row changes" if name != "all devices" else "(reference)",
                name == "all devices" or median(per_s) <= (0.5 if name.startswith("filtered") else 0.1))


def headless():
    # The site engine without a window (doorlinx --headless) at the keep-alive load, steady state.
    s = opts.seconds
    client, bare = pairs(lambda: measure("headless", 1000, 100, 1, s, 51000), lambda: measure("qudp", 1000, 100, 1, s))
    pc, pb = [r["core_percent"] for r in client], [r["core_percent"] for r in bare]
    ratios = [a / b for a, b in zip(pc, pb)]
    row("keep-alive 100 frames/s, 1000 devices, doorlinx --headless, steady state [%s]" % display,
        "client %s%% of a core, bare loop %s%%" % (spread(pc), spread(pb)), "%s x bare" % spread(ratios),
        "<= 1.2x bare", median(ratios) <= 1.2)


def flood():
    # 150k datagrams/s offered from 1000 devices (one in four garbage), 16 per wake-up, status window
    # shown; capacity is what the receiver handled (sent minus socket drops) per second. An operator
    # opens a menu twice a second meanwhile. Then genuine traffic at 0.3x the bare loop's capacity.
    s = opts.seconds
    client, bare = pairs(lambda: measure("shown", 1000, 150000, 16, s, 51000, garbage_every=4, menus=True),
                         lambda: measure("qudp", 1000, 150000, 16, s, 0, garbage_every=4))
    hc, hb = [r["handled_per_s"] for r in client], [r["handled_per_s"] for r in bare]
    ratios = [a / b for a, b in zip(hc, hb)]
    menus = [m for r in client for m in r["menus"]]
    server = ""
    if display == "xvfb":
        server = ", X server %s%% of a core" % spread([r["extra_core_percent"] for r in client], 1)
    row("flood 150k datagrams/s offered (1 in 4 garbage), 1000 devices, status window shown [%s]" % display,
        "handled %s/s (bare loop %s/s); client %s%% of a core%s" % (spread(hc, 0), spread(hb, 0),
                                                                    spread([r["core_percent"] for r in client], 1),
                                                                    server),
        "%s x bare" % spread(ratios), ">= 0.3x bare", median(ratios) >= 0.3)
    row("flood, menu opened twice a second: request to first paint [%s]" % display,
        "%s ms over %d openings, worst %.1f ms" % (spread(menus, 1), len(menus), max(menus) if menus else float("nan")),
        "", "<= 300 ms", bool(menus) and max(menus) <= 300)
    rate = int(0.3 * median(hb))
    runs = [measure("shown", 1000, rate, 16, s, 51000) for _ in range(opts.pairs)]
    lost = [r["lost"] for r in runs]
    row("genuine traffic at 0.3x the bare loop's capacity (%d frames/s), status window shown [%s]" % (rate, display),
        "lost %d of %d frames; client %s%% of a core" % (sum(lost), sum(r["sent"] for r in runs),
                                                        spread([r["core_percent"] for r in runs], 1)),
        "", "no loss", sum(lost) == 0)


def startup_rows():
    # To the first paint of the main window: the client with an empty list against the minimal
    # program with the same form, and 1000 devices against the empty list.
    minimal, empty = pairs(lambda: startup_ms("minimal", 0), lambda: startup_ms("hidden", 0))
    ratios = [b / a for a, b in zip(minimal, empty)]
    row("start-up to the main window painted: minimal program / client, empty list [%s]" % display,
        "%s / %s ms" % (spread(minimal, 1), spread(empty, 1)), "%s x minimal" % spread(ratios), "<= 1.2x minimal",
        median(ratios) <= 1.2)
    empty, full = pairs(lambda: startup_ms("hidden", 0), lambda: startup_ms("hidden", 1000))
    ratios = [b / a for a, b in zip(empty, full)]
    row("start-up to the main window painted: empty list / 1000 devices [%s]" % display,
        "%s / %s ms" % (spread(empty, 1), spread(full, 1)), "%s x empty" % spread(ratios), "<= 1.5x empty",
        median(ratios) <= 1.5)


def site():
    # 1000 devices, a keep-alive each every 10 s: 100 frames/s, one per wake-up. While the table
    # fills (a fresh start, 500 s until every device holds 50 rows) and at steady state.
    s = opts.seconds
    for phase, prefill in (("table filling", 0), ("steady state", 51000)):
        for rate in (100, 33):
            if rate == 33 and phase == "table filling":
                continue
            shown, hidden = pairs(lambda: measure("shown", 1000, rate, 1, s, prefill),
                                  lambda: measure("hidden", 1000, rate, 1, s, prefill))
            ps, ph = [r["core_percent"] for r in shown], [r["core_percent"] for r in hidden]
            row("site: 1000 devices, %d frames/s, one per wake-up, %s, status window shown" % (rate, phase),
                "%s%% of a core (hidden %s%%)" % (spread(ps), spread(ph)),
                "%s x hidden" % spread([a / b for a, b in zip(ps, ph)]), "<= 2% shown",
                median(ps) <= 2.0)
            row("site: 1000 devices, %d frames/s, one per wake-up, %s, hidden" % (rate, phase),
                "%s%% of a core" % spread(ph), "", "<= 0.5% hidden", median(ph) <= 0.5)
    # What a wake-up per datagram costs on this machine without any client work.
    qudp, raw = pairs(lambda: measure("qudp", 1000, 100, 1, s), lambda: measure("recvmmsg", 1000, 100, 1, s))
    row("site floor: 100 frames/s, one per wake-up, bare QUdpSocket loop / raw recvmmsg loop",
        "%s%% / %s%% of a core" % (spread([r["core_percent"] for r in qudp]), spread([r["core_percent"] for r in raw])),
        "", "(baseline)", True)


def paced_against(baseline, rate, per_wake, target):
    s = opts.seconds
    client, base = pairs(lambda: measure("hidden", 1000, rate, per_wake, s, 51000),
                         lambda: measure(baseline, 1000, rate, per_wake, s))
    uc, ub = [r["us_per_datagram"] for r in client], [r["us_per_datagram"] for r in base]
    ratios = [a / b for a, b in zip(uc, ub)]
    lost = sum(r["lost"] for r in client)
    wake = median([r["per_wake"] for r in client])
    row("paced %dk frames/s, 1000 devices, %d per wake-up (%.2f sent per wake-up), hidden" %
        (rate // 1000, per_wake, wake),
        "%s us CPU/datagram (%s %s us), lost %d" % (spread(uc), baseline, spread(ub), lost),
        "%s x %s" % (spread(ratios), baseline), "<= %.1fx %s" % (target, baseline), median(ratios) <= target)


def devices_curve():
    # CPU per datagram against the number of devices, at 10k frames/s, one per wake-up.
    s = max(3, opts.seconds // 2)
    sizes = (10, 100, 1000, 5000)
    for phase in ("table filling", "steady state"):
        results = {n: [] for n in sizes}
        for _ in range(opts.pairs):
            for n in sizes:
                results[n].append(measure("hidden", n, 10000, 1, s, 0 if phase == "table filling" else n * 51))
        per = {n: [r["us_per_datagram"] for r in results[n]] for n in sizes}
        for n in sizes:
            ratios = [a / b for a, b in zip(per[n], per[10])]
            row("devices curve, %s: %d devices, 10k frames/s, hidden" % (phase, n),
                "%s us CPU/datagram" % spread(per[n]), "%s x 10 devices" % spread(ratios),
                "<= 1.3x 10 devices" if n == 5000 else "(curve)", n != 5000 or median(ratios) <= 1.3)


def rate_curve():
    # 1000 devices at steady state, 1k to 150k frames/s, two per wake-up above 10k.
    s = max(3, opts.seconds // 2)
    empty = [measure("hidden", 0 + 1, 1000, 1, 2)["hwm_kib"] for _ in range(max(3, opts.pairs // 2))]
    empty_shown = [measure("shown", 0 + 1, 1000, 1, 2)["hwm_kib"] for _ in range(max(3, opts.pairs // 2))]
    base_hidden, base_shown = median(empty), median(empty_shown)
    for rate in (1000, 10000, 50000, 100000, 150000):
        per_wake = 1 if rate <= 10000 else 2
        for kind, base in (("hidden", base_hidden), ("shown", base_shown)):
            runs = [measure(kind, 1000, rate, per_wake, s, 51000) for _ in range(max(3, opts.pairs // 2))]
            grow = [(r["hwm_kib"] - base) / 1024 for r in runs]
            lost = [r["lost"] for r in runs]
            row("rate curve: 1000 devices, %dk frames/s, %s" % (rate // 1000, kind),
                "%s us CPU/datagram, %s%% of a core, lost %d of %d frames, peak memory +%s MB over the "
                "empty client (%.1f MB)" % (spread([r["us_per_datagram"] for r in runs]),
                                            spread([r["core_percent"] for r in runs], 1), sum(lost),
                                            sum(r["sent"] for r in runs), spread(grow, 1), base / 1024),
                "", "<= +30 MB%s" % (", no loss" if kind == "hidden" else ""),
                median(grow) <= 30 and (kind == "shown" or sum(lost) == 0))


def main():
    global opts
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--client-cpu", default="2")
    parser.add_argument("--sender-cpu", default="4")
    parser.add_argument("--display-cpu", default="6")
    parser.add_argument("--peer-cpu", help="the desks' runs: the other doorlinx processes (default: --display-cpu)")
    parser.add_argument("--display", default="both", choices=("offscreen", "xvfb", "both"))
    parser.add_argument("--client", default=CLIENT, help="the doorlinx binary measured (default: the build's)")
    parser.add_argument("--profile", metavar="DIR", help="perf record every run's paced phase into DIR")
    parser.add_argument("--quick", action="store_true", help="3 pairs of 4 s runs")
    parser.add_argument("what", nargs="*", default=["keepalive", "flood", "startup", "devices", "paced", "rates"])
    opts = parser.parse_args()
    opts.client = os.path.abspath(opts.client)
    opts.peer_cpu = opts.peer_cpu or opts.display_cpu
    if opts.profile:
        os.makedirs(opts.profile, exist_ok=True)
    if opts.quick:
        opts.pairs, opts.seconds = 3, 4
    print("Machine: %d cores, %s; client on CPU %s, sender on CPU %s, X server on CPU %s; %d pairs of %d s runs; "
          "load average %s; client %s" %
          (os.cpu_count(), open("/proc/cpuinfo").read().split("model name")[1].split("\n")[0].strip(": \t"),
           opts.client_cpu, opts.sender_cpu, opts.display_cpu, opts.pairs, opts.seconds,
           open("/proc/loadavg").read().split()[0], opts.client))
    print("| Measurement (real binary) | Figure, median (min-max) | Ratio, median of pairs (min-max) | Target | |")
    print("|---|---|---|---|---|", flush=True)
    global display
    displays = ("offscreen", "xvfb") if opts.display == "both" else (opts.display,)
    # Only these draw; the rest is measured offscreen.
    drawn = ("keepalive", "flood", "startup", "paints", "desk-latency", "desk-window", "desk-start")
    for what in opts.what:
        for display in displays if what in drawn else ("offscreen",):
            run_one(what)
    print("load average at the end: %s" % open("/proc/loadavg").read().split()[0])


def automation():
    # The site's keep-alive load with the home-automation bridge connected to a local mosquitto
    # (discovery of 1000 devices, then a state check every 250 ms), against the same load without it.
    s = opts.seconds
    scratch = tempfile.mkdtemp(prefix="doorlinx-perf-mqtt-")
    broker_port = free_port()
    with open(os.path.join(scratch, "mosquitto.conf"), "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n" % broker_port)
        if os.geteuid() == 0:
            f.write("user root\n")
    broker = subprocess.Popen(["taskset", "-c", opts.sender_cpu, "mosquitto", "-c",
                               os.path.join(scratch, "mosquitto.conf")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    group = "\n[HomeAutomation]\nenabled=true\nhost=127.0.0.1\nport=%d\n" % broker_port
    try:
        for phase, prefill in (("table filling", 0), ("steady state", 51000)):
            bridged, plain = pairs(lambda: measure("hidden", 1000, 100, 1, s, prefill, extra_ini=group),
                                   lambda: measure("hidden", 1000, 100, 1, s, prefill))
            pb, pp = [r["core_percent"] for r in bridged], [r["core_percent"] for r in plain]
            ratios = [a / b for a, b in zip(pb, pp)]
            row("home automation: 1000 devices, 100 frames/s, one per wake-up, %s, hidden, bridge connected"
                % phase, "%s%% of a core (without the bridge %s%%)" % (spread(pb), spread(pp)),
                "%s x without" % spread(ratios), "<= 1.2x without", median(ratios) <= 1.2)
    finally:
        broker.terminate()
        broker.wait()
        shutil.rmtree(scratch, ignore_errors=True)


def run_one(what):
    if what == "keepalive":
        keepalive()
    elif what == "headless":
        headless()
    elif what == "paints":
        paints()
    elif what == "flood":
        flood()
    elif what == "startup":
        startup_rows()
    elif what == "site":
        site()
    elif what == "paced":
        paced_against("qudp", 10000, 1, 1.5)
        paced_against("recvmmsg", 100000, 2, 1.5)
    elif what == "devices":
        devices_curve()
    elif what == "rates":
        rate_curve()
    elif what == "automation":
        automation()
    elif what.startswith("desk-"):
        import perf_desks
        perf_desks.run(what, sys.modules[__name__])
    else:
        sys.exit("unknown measurement " + what)


if __name__ == "__main__":
    main()
