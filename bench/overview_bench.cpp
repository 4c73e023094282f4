// The Device Overview at 1000 devices: what its sort and filter proxy adds to a flush, a ring and
// a storm of changes, and what a keystroke in its filter box costs. Each figure is a ratio against
// a baseline measured in the same run, alternating candidate and baseline (ABAB...):
//   flush, ring, storm: the overview window (proxy, sorted by name) against the model in a plain
//                       table view, without sorting or filtering;
//   filter:             the overview's filter against Qt's own fixed-string filter on the same rows.
//
//   doorlinx_overview_bench [--pairs N]
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cDeviceOverviewProxy.h"
#include "events/cEventStream.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int deviceCount = 1000;

struct Site
{
    Site()
    {
        QDir::setCurrent(dir.path());
        QFile ini(QStringLiteral("Doorlinx.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Client]\nip=127.0.0.1\n");
        ini.close();
        for (int i = 0; i < deviceCount; ++i) {
            devices.push_back(std::make_unique<SIP_Device>(
                QStringLiteral("Door %1").arg(i + 1), QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1), 5000,
                QStringLiteral("1234"), QString(), QString(), QString()));
            SIP_Device *d = devices.back().get();
            QObject::connect(d, &SIP_Device::sendDatagram, d, [](QString, quint16, QString) {});
            raw << d;
        }
        stream.setDevices(raw);
        model.setDevices(raw);
        QObject::connect(&stream, &cEventStream::eventOccurred, &model, &cDeviceOverviewModel::eventOccurred);
        for (SIP_Device *d : std::as_const(raw))
            QObject::connect(d, &SIP_Device::stateChanged, &model, [this, d] { model.deviceStateChanged(d); });
        model.setLive(true);
        for (int i = 0; i < deviceCount; ++i)
            frame(i, "0A");
        model.flush();
    }
    void frame(int i, const char *code, const QString &param = QString())
    {
        SIP_Device *d = raw.at(i);
        d->getDatagram(d->ip(), 4321, statusFrame(quint8(seq++ % 250 + 1), QLatin1String(code), param));
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<SIP_Device>> devices;
    QList<SIP_Device *> raw;
    cEventStream stream;
    cDeviceOverviewModel model;
    int seq = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Microseconds per repetition of `op`, the events it leaves behind handled.
double timeOf(int repetitions, const std::function<void(int)> &op)
{
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < repetitions; ++r) {
        op(r);
        QCoreApplication::processEvents();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / repetitions;
}

struct Row
{
    const char *name;
    std::vector<double> candidate, baseline;
};

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform says this once per resize of the window; nothing to see here.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    int pairs = 7;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0)
            pairs = std::max(1, std::atoi(argv[i + 1]));
    }
    Site site;
    int next = 0;
    // One device times out or comes back: its sort group changes, the rest stand still.
    const auto flushOne = [&](int r) {
        const int i = next++ % deviceCount;
        if (r % 2 == 0)
            QMetaObject::invokeMethod(site.raw.at(i), "timedOut");
        else
            site.frame(i, "0A");
        site.model.flush();
    };
    // One device shows another call number: its row changes, its place does not.
    const auto flushInPlace = [&](int r) {
        site.frame(next++ % deviceCount, "08", r % 2 == 0 ? QStringLiteral("1234") : QStringLiteral("5678"));
        site.model.flush();
    };
    // A ring begins and ends: the row goes on top and back.
    const auto ring = [&](int) {
        const int i = next++ % deviceCount;
        site.frame(i, "01", QStringLiteral("17"));
        site.frame(i, "0A");
        site.model.flush();
    };
    // Every device changes in one flush.
    const auto storm = [&](int r) {
        for (int i = 0; i < deviceCount; ++i) {
            if (r % 2 == 0)
                QMetaObject::invokeMethod(site.raw.at(i), "timedOut");
            else
                site.frame(i, "0A");
        }
        site.model.flush();
    };
    const QString texts[] = {QStringLiteral("door 1"), QString()};

    Row rows[] = {{"flush, 1 of 1000 rows changes, keeps its place", {}, {}},
                  {"flush, 1 of 1000 rows changes group", {}, {}},
                  {"ring starts and ends (row moves twice)", {}, {}},
                  {"storm: all 1000 rows change in one flush", {}, {}},
                  {"filter keystroke over 1000 rows", {}, {}}};
    for (int pair = 0; pair < pairs; ++pair) {
        {
            cDeviceOverview window(&site.model);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return 1;
            rows[0].candidate.push_back(timeOf(200, flushInPlace));
            rows[1].candidate.push_back(timeOf(200, flushOne));
            rows[2].candidate.push_back(timeOf(100, ring));
            rows[3].candidate.push_back(timeOf(10, storm));
            rows[4].candidate.push_back(timeOf(50, [&](int r) { window.filterEdit()->setText(texts[r % 2]); }));
        }
        site.model.setLive(true);
        {
            QTableView plain;
            plain.setModel(&site.model);
            plain.resize(900, 400);
            plain.show();
            if (!QTest::qWaitForWindowExposed(&plain))
                return 1;
            rows[0].baseline.push_back(timeOf(200, flushInPlace));
            rows[1].baseline.push_back(timeOf(200, flushOne));
            rows[2].baseline.push_back(timeOf(100, ring));
            rows[3].baseline.push_back(timeOf(10, storm));
            plain.setModel(nullptr);
            QSortFilterProxyModel qtFilter;
            qtFilter.setSourceModel(&site.model);
            qtFilter.setFilterCaseSensitivity(Qt::CaseInsensitive);
            plain.setModel(&qtFilter);
            rows[4].baseline.push_back(timeOf(50, [&](int r) { qtFilter.setFilterFixedString(texts[r % 2]); }));
            plain.setModel(nullptr);
        }
    }
    std::printf("%-44s %14s %14s %22s\n", "at 1000 devices", "candidate us", "baseline us", "ratio median (min..max)");
    for (const Row &row : rows) {
        std::vector<double> ratios;
        for (size_t i = 0; i < row.candidate.size(); ++i)
            ratios.push_back(row.candidate[i] / row.baseline[i]);
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-44s %14.1f %14.1f %10.2fx (%.2f..%.2f, %d pairs)\n", row.name, median(row.candidate),
                    median(row.baseline), median(ratios), *lo, *hi, pairs);
    }
    return 0;
}
