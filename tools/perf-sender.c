/* Paced sender for tools/perf-e2e.sh: plays N intercoms on 127.77.x.y, each with a socket of its
 * own, sending status frames round robin to a client on 127.0.0.1 at a fixed rate with a fixed number
 * of datagrams per wake-up. Around the paced phase it reads the client's CPU time from /proc (the sum
 * of its threads' schedstat run times, and utime+stime of /proc/<pid>/stat as a cross-check), its
 * socket's drop counter from /proc/net/udp and its memory from /proc/<pid>/status, and prints one
 * line of key=value pairs.
 *
 * With --extra-pid it also reports that process's CPU over the same interval (the display server).
 * With --ring-every N every N-th frame of the paced phase is an incoming call ("01") of a device not
 * ringing yet, whose next frame is an idle one that ends it (a missed ring); --ring-log writes, at
 * the end, one line per incoming call sent: the device's number and CLOCK_REALTIME in ns just
 * before the frame went out (the start of a ring's latency).
 *
 *   perf-sender --port P --pid PID [--extra-pid PID] [--garbage-every N] [--devices N] [--rate R] [--per-wake K] [--seconds S]
 *               [--prefill FRAMES] [--prefill-rate R] [--settle-ms MS] [--ring-every N] [--ring-log FILE]
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

struct kind {
    const char *code;
    const char *param;
};
/* Keep-alive, SIP login, an outgoing call ringing at the far end: the frames a quiet site sends;
 * then an incoming call, sent only with --ring-every. */
static const struct kind kinds[] = {{"0A", ""}, {"4C", "1"}, {"08", "1001"}, {"01", "1001"}};
enum { kindCount = 4, incomingCall = 3 };

static int devices = 1000, port = 0, pid = 0, extraPid = 0, garbageEvery = 0, perWake = 1, seconds = 10, settleMs = 1000;
static long prefill = 0;
static double rate = 100, prefillRate = 20000;
static int *sockets;
static int *seqs;
static char frames[kindCount][256][33];
static char *ringing;
static int ringEvery;
static int pacing;
static long sent;
static int next;
static const char *ringLog;
static struct ring {
    int device;
    long long ns;
} *rings;
static long ringCount, ringCapacity;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void buildFrames(void)
{
    for (int k = 0; k < kindCount; ++k) {
        for (int s = 1; s <= 255; ++s) {
            char *f = frames[k][s];
            snprintf(f, 31, "%02X#%s@%-24.24s", s, kinds[k].code, kinds[k].param);
            unsigned sum = 0;
            for (int i = 0; i < 30; ++i)
                sum += (unsigned char)f[i];
            snprintf(f + 30, 3, "%02X", sum & 0xFF);
        }
    }
}

static void openSockets(void)
{
    sockets = calloc((size_t)devices, sizeof *sockets);
    seqs = calloc((size_t)devices, sizeof *seqs);
    ringing = calloc((size_t)devices, 1);
    for (int i = 0; i < devices; ++i) {
        struct sockaddr_in a = {.sin_family = AF_INET};
        char ip[32];
        snprintf(ip, sizeof ip, "127.77.%d.%d", i / 250, i % 250 + 2);
        inet_pton(AF_INET, ip, &a.sin_addr);
        sockets[i] = socket(AF_INET, SOCK_DGRAM, 0);
        if (sockets[i] < 0 || bind(sockets[i], (struct sockaddr *)&a, sizeof a) != 0) {
            perror("bind device socket");
            exit(2);
        }
    }
}

static void sendOne(void)
{
    static struct sockaddr_in to;
    if (!to.sin_family) {
        to.sin_family = AF_INET;
        to.sin_port = htons((unsigned short)port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    const int d = next;
    next = (next + 1) % devices;
    /* A flood mixes in frames no device would send: the client must read and reject them too. */
    if (garbageEvery > 0 && sent % garbageEvery == garbageEvery - 1) {
        static const char junk[] = "not a status frame at all......";
        if (sendto(sockets[d], junk, 32, 0, (struct sockaddr *)&to, sizeof to) == 32)
            ++sent;
        return;
    }
    seqs[d] = seqs[d] % 255 + 1;
    const char *f = frames[seqs[d] % 3][seqs[d]];
    const int ring = pacing && ringEvery > 0 && sent % ringEvery == ringEvery - 1 && !ringing[d];
    if (ring) {
        f = frames[incomingCall][seqs[d]];
    } else if (ringing[d]) {
        f = frames[0][seqs[d]];
        ringing[d] = 0;
    }
    if (ring) {
        ringing[d] = 1;
        if (ringCount == ringCapacity) {
            ringCapacity = ringCapacity ? ringCapacity * 2 : 4096;
            rings = realloc(rings, (size_t)ringCapacity * sizeof *rings);
            if (!rings)
                exit(2);
        }
        struct timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        rings[ringCount++] = (struct ring){d, (long long)t.tv_sec * 1000000000LL + t.tv_nsec};
    }
    if (sendto(sockets[d], f, 32, 0, (struct sockaddr *)&to, sizeof to) == 32)
        ++sent;
}

/* Sends `total` frames at `perSecond`, `k` per wake-up; returns the number of wake-ups. */
static long pace(long total, double perSecond, int k)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    const double start = (double)at.tv_sec + (double)at.tv_nsec * 1e-9;
    long wakes = 0;
    for (long done = 0; done < total;) {
        /* Due by now; a late wake-up sends what it owes, as a real burst of late frames would. */
        const long due = (long)((now() - start) * perSecond) + k;
        const long upto = due < total ? due : total;
        if (upto > done) {
            for (; done < upto && done < total; ++done)
                sendOne();
            ++wakes;
        }
        const double wake = start + (double)(done + k - 1) / perSecond;
        at.tv_sec = (time_t)wake;
        at.tv_nsec = (long)((wake - (double)at.tv_sec) * 1e9);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL);
    }
    return wakes;
}

/* Nanoseconds on a CPU of every thread of `pid`. */
static double runNs(int of)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", of);
    DIR *dir = opendir(path);
    double total = 0;
    if (!dir)
        return -1;
    for (struct dirent *e; (e = readdir(dir));) {
        if (e->d_name[0] == '.')
            continue;
        char file[320];
        snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", of, e->d_name);
        FILE *f = fopen(file, "r");
        double ns = 0;
        if (f && fscanf(f, "%lf", &ns) == 1)
            total += ns;
        if (f)
            fclose(f);
    }
    closedir(dir);
    return total;
}

/* utime + stime of /proc/<pid>/stat, in seconds. */
static double statCpu(void)
{
    char path[64], line[4096];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE *f = fopen(path, "r");
    if (!f || !fgets(line, sizeof line, f)) {
        if (f)
            fclose(f);
        return -1;
    }
    fclose(f);
    const char *p = strrchr(line, ')');
    unsigned long utime = 0, stime = 0;
    /* Fields after the command: state is field 3; utime and stime are 14 and 15. */
    if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

static long statusKb(const char *key)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE *f = fopen(path, "r");
    long kb = -1;
    const size_t n = strlen(key);
    while (f && fgets(line, sizeof line, f)) {
        if (strncmp(line, key, n) == 0 && line[n] == ':')
            kb = strtol(line + n + 1, NULL, 10);
    }
    if (f)
        fclose(f);
    return kb;
}

/* Drops counted by the kernel for the client's socket on `port` (last column of /proc/net/udp). */
static long drops(void)
{
    const char *files[] = {"/proc/net/udp", "/proc/net/udp6"};
    long total = 0;
    for (int i = 0; i < 2; ++i) {
        FILE *f = fopen(files[i], "r");
        char line[512];
        while (f && fgets(line, sizeof line, f)) {
            char local[128];
            long d = 0;
            if (sscanf(line, " %*d: %127s", local) != 1)
                continue;
            const char *colon = strrchr(local, ':');
            if (!colon || strtol(colon + 1, NULL, 16) != port)
                continue;
            /* The drop count is the last field. */
            const char *last = strrchr(line, ' ');
            if (last)
                d = strtol(last + 1, NULL, 10);
            total += d;
        }
        if (f)
            fclose(f);
    }
    return total;
}

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *o = argv[i], *v = argv[i + 1];
        if (!strcmp(o, "--port"))
            port = atoi(v);
        else if (!strcmp(o, "--pid"))
            pid = atoi(v);
        else if (!strcmp(o, "--garbage-every"))
            garbageEvery = atoi(v);
        else if (!strcmp(o, "--extra-pid"))
            extraPid = atoi(v);
        else if (!strcmp(o, "--devices"))
            devices = atoi(v);
        else if (!strcmp(o, "--rate"))
            rate = atof(v);
        else if (!strcmp(o, "--per-wake"))
            perWake = atoi(v);
        else if (!strcmp(o, "--seconds"))
            seconds = atoi(v);
        else if (!strcmp(o, "--prefill"))
            prefill = atol(v);
        else if (!strcmp(o, "--prefill-rate"))
            prefillRate = atof(v);
        else if (!strcmp(o, "--settle-ms"))
            settleMs = atoi(v);
        else if (!strcmp(o, "--ring-every"))
            ringEvery = atoi(v);
        else if (!strcmp(o, "--ring-log"))
            ringLog = v;
        else {
            fprintf(stderr, "unknown option %s\n", o);
            return 2;
        }
    }
    if (!port || !pid || devices < 1 || rate <= 0 || perWake < 1) {
        fprintf(stderr, "usage: perf-sender --port P --pid PID [options]\n");
        return 2;
    }
    /* Short sleeps must stay short: the default 50 us slack would merge wake-ups. */
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    buildFrames();
    openSockets();

    if (prefill > 0)
        pace(prefill, prefillRate, 64);
    usleep((useconds_t)settleMs * 1000);

    const long total = (long)(rate * seconds);
    pacing = 1;
    const long sent0 = sent, drops0 = drops();
    const double run0 = runNs(pid), extra0 = extraPid ? runNs(extraPid) : 0, stat0 = statCpu(), t0 = now();
    const long wakes = pace(total, rate, perWake);
    /* Let the client finish what is queued before the clock stops. */
    usleep(200000);
    const double t1 = now(), run1 = runNs(pid), extra1 = extraPid ? runNs(extraPid) : 0, stat1 = statCpu();
    const long lost = drops() - drops0, n = sent - sent0;
    const double wall = t1 - t0, cpu = (run1 - run0) * 1e-9;
    printf("sent=%ld wakes=%ld per_wake=%.2f offered_per_s=%.1f lost=%ld wall_s=%.3f cpu_s=%.6f "
           "core_percent=%.4f us_per_datagram=%.3f stat_core_percent=%.3f rss_kib=%ld hwm_kib=%ld "
           "extra_core_percent=%.4f handled_per_s=%.1f\n",
           n, wakes, wakes ? (double)n / (double)wakes : 0, (double)n / (wall - 0.2), lost, wall, cpu,
           cpu / wall * 100, n > lost ? cpu / (double)(n - lost) * 1e6 : 0, (stat1 - stat0) / wall * 100,
           statusKb("VmRSS"), statusKb("VmHWM"), (extra1 - extra0) * 1e-9 / wall * 100,
           (double)(n - lost) / (wall - 0.2));
    if (ringLog) {
        FILE *f = fopen(ringLog, "w");
        for (long i = 0; f && i < ringCount; ++i)
            fprintf(f, "%d %lld\n", rings[i].device, rings[i].ns);
        if (f)
            fclose(f);
    }
    return 0;
}
