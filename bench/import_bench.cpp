// Manage Devices > Import... of a CSV file of N valid rows, the preview confirmed as soon as it is
// shown: reading, checking, the preview and adding the rows to the list, as the operator waits for
// them. Each size is timed against a file of 1000 rows in the same run, alternating (ABAB...), and
// reported as the median time with its min-max spread and the median ratio to the 1000 rows.
// With --window the import goes through the main window's Manage Devices, timed until the dialog
// has closed and the window has taken and stored the new list.
//
//   doorlinx_import_bench [--pairs N] [--window] [rows ...]   (default: 5 pairs of 10000 30000 100000)
#include "admin/cManageDevicesDialog.h"
#include "app/Doorlinx.h"
#include "protocol/SIP_Device.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr int baselineRows = 1000;

// N rows in no particular order of their names, so each lands somewhere inside the list.
QString writeCsv(const QString &folder, int rows)
{
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    QRandomGenerator random(42);
    std::shuffle(order.begin(), order.end(), random);
    QByteArray csv = "name,address,port,passcode\r\n";
    for (const int i : order)
        csv += QStringLiteral("Door %1,10.%2.%3.%4,8111,1234\r\n")
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .arg(i / 62500 + 1)
                   .arg(i / 250 % 250 + 1)
                   .arg(i % 250 + 1)
                   .toLatin1();
    QString path = folder + QStringLiteral("/rows-%1.csv").arg(rows);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// Milliseconds from the start of the import until the rows are in the list (or the file refused).
double timeImport(const QString &path, qsizetype *added)
{
    QList<SIP_Device *> devices;
    cManageDevicesDialog manage(&devices);
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->reject();
        else if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && !qobject_cast<cManageDevicesDialog *>(modal))
            dialog->accept();
    });
    answer.start();
    QElapsedTimer timer;
    timer.start();
    manage.importFile(path);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *added = devices.size();
    qDeleteAll(devices);
    return ms;
}

// The same through the main window, in a working directory of its own with an empty list.
double timeWindowImport(const QString &path, qsizetype *added)
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    QFile ini(QStringLiteral("Doorlinx.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Client]\nip=127.0.0.1\nport=18112\n");
    ini.close();
    double ms = 0;
    {
        Doorlinx window;
        window.show();
        QApplication::processEvents();
        bool imported = false;
        QObject::connect(&window, &Doorlinx::deviceListUpdated, &window,
                         [added](const QList<SIP_Device *> &list) { *added = list.size(); });
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *manage = qobject_cast<cManageDevicesDialog *>(modal)) {
                if (imported)
                    return;
                imported = true;
                // Queued: the preview it opens needs this timer to answer it.
                QMetaObject::invokeMethod(
                    manage,
                    [manage, path] {
                        manage->importFile(path);
                        manage->reject();
                    },
                    Qt::QueuedConnection);
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                box->reject();
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                dialog->accept();
            }
        });
        answer.start();
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(&window, "manageDevices");
        ms = double(timer.nsecsElapsed()) / 1e6;
    }
    QDir::setCurrent(previous);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int pairs = 5;
    std::vector<int> sizes;
    bool throughWindow = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            pairs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--window") == 0)
            throughWindow = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {10000, 30000, 100000};
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString baseline = writeCsv(dir.path(), baselineRows);
    std::printf("| rows | added | import (ms), median (min-max) | ratio to %d rows, median (min-max) |\n"
                "|---|---|---|---|\n",
                baselineRows);
    for (const int rows : sizes) {
        const QString path = writeCsv(dir.path(), rows);
        std::vector<double> times, ratios;
        qsizetype added = 0, baseAdded = 0;
        for (int p = 0; p < pairs; ++p) {
            const auto time = throughWindow ? timeWindowImport : timeImport;
            const double a = time(baseline, &baseAdded);
            const double b = time(path, &added);
            times.push_back(b);
            ratios.push_back(b / a);
        }
        std::printf("| %d | %lld | %.0f (%.0f-%.0f) | %.1f (%.1f-%.1f) |\n", rows, qlonglong(added), median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                    median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
        std::fflush(stdout);
    }
    return 0;
}
