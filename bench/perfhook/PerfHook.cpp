// A Qt generic plugin for tools/perf-e2e.sh: loaded into the unchanged doorlinx binary through
// QT_QPA_GENERIC_PLUGINS, it shows the status window once the event loop runs (the View menu sits
// behind the login) and notes when the main window first painted. Nothing of it is in the product.
// With DOORLINX_PERF_MENU_FILE it also plays an operator opening a menu twice a second: a thread asks
// the GUI thread to open the main window's first menu, and the time from the request to the menu's
// first paint is written to that file at exit, one line per opening. With DOORLINX_PERF_LIST_FILE it
// notes when the main window first painted with DOORLINX_PERF_LIST_COUNT devices in its list (a
// desk learns its list from the broker after its first paint).
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

qint64 realtimeNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QWidget *topLevel(const char *className)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), className) == 0)
            return widget;
    }
    return nullptr;
}

class Hook final : public QObject
{
public:
    Hook()
    {
        qApp->installEventFilter(this);
        if (qEnvironmentVariableIntValue("DOORLINX_PERF_SHOW_STATUS") == 1) {
            // The client makes its status window after the first paint of the main window.
            auto *finder = new QTimer(this);
            finder->start(5);
            connect(finder, &QTimer::timeout, this, [this, finder] {
                QWidget *status = topLevel("cStatusWindow");
                if (!status) {
                    if (++lookedFor >= 2000)
                        finder->stop();
                    return;
                }
                finder->stop();
                status->show();
                if (const int filter = qEnvironmentVariableIntValue("DOORLINX_PERF_FILTER"); filter > 0) {
                    if (auto *devices = status->findChild<QComboBox *>(QStringLiteral("cb_device")))
                        devices->setCurrentIndex(filter);
                }
                if (qEnvironmentVariableIntValue("DOORLINX_PERF_COVER") == 1) {
                    QTimer::singleShot(300, this, [this, status] {
                        cover = new QWidget;
                        connect(qApp, &QCoreApplication::aboutToQuit, cover, &QObject::deleteLater);
                        cover->setGeometry(status->frameGeometry().adjusted(-20, -20, 20, 20));
                        cover->show();
                        cover->raise();
                    });
                }
            });
        }
        if (countPaints) {
            totals.setFileName(qEnvironmentVariable("DOORLINX_PERF_PAINTS_FILE") + QStringLiteral(".t"));
            if (totals.open(QIODevice::WriteOnly)) {
                auto *tick = new QTimer(this);
                connect(tick, &QTimer::timeout, this, [this] {
                    totals.write(QByteArray::number(realtimeNs()) + ' ' + QByteArray::number(statusPaints) + ' ' +
                                 QByteArray::number(statusPixels) + '\n');
                    totals.flush();
                });
                tick->start(500);
            }
        }
        if (!menuFile.isEmpty())
            prober = std::thread([this] { probeMenus(); });
    }

    ~Hook() override
    {
        if (prober.joinable()) {
            stopping = true;
            prober.join();
            QFile menus(menuFile);
            if (menus.open(QIODevice::WriteOnly)) {
                for (const double ms : menuMs)
                    menus.write(QByteArray::number(ms, 'f', 3) + '\n');
            }
        }
        QFile out(qEnvironmentVariable("DOORLINX_PERF_PAINTS_FILE"));
        if (out.fileName().isEmpty() || !out.open(QIODevice::WriteOnly))
            return;
        for (auto it = paints.cbegin(); it != paints.cend(); ++it)
            out.write(it.key() + ' ' + QByteArray::number(it.value()) + ' ' +
                      QByteArray::number(areas.value(it.key())) + '\n');
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object == openMenu.data() && menuAsked > 0) {
            menuMs.push_back(double(monotonicNs() - menuAsked) * 1e-6);
            menuAsked = 0;
            QTimer::singleShot(50, openMenu.data(), &QMenu::hide);
        }
        if (event->type() == QEvent::Paint && countPaints) {
            const QObject *named = object;
            while (named && named->objectName().isEmpty())
                named = named->parent();
            const QObject *parent = object->parent();
            const QByteArray key = QByteArray(object->metaObject()->className()) + '@' +
                                   (named ? named->objectName().toLatin1() : QByteArray("?")) + " in " +
                                   (parent ? parent->metaObject()->className() : "-");
            ++paints[key];
            qint64 area = 0;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                area += qint64(rect.width()) * rect.height();
            areas[key] += area;
            if (object->isWidgetType() && static_cast<QWidget *>(object)->window()->inherits("cStatusWindow")) {
                ++statusPaints;
                statusPixels += area;
            }
        }
        if ((!painted || !listed) && event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget *>(object)->window()->inherits("QMainWindow")) {
            if (!painted) {
                painted = true;
                writeSinceStart(qEnvironmentVariable("DOORLINX_PERF_STARTUP_FILE"));
            }
            if (!listed) {
                const auto *devices =
                    static_cast<QWidget *>(object)->window()->findChild<QComboBox *>(QStringLiteral("cb_device"));
                if (devices && devices->count() >= listCount) {
                    listed = true;
                    writeSinceStart(listFile);
                }
            }
            if (painted && listed && !countPaints && menuFile.isEmpty())
                qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    // DOORLINX_PERF_T0 is the launcher's CLOCK_REALTIME in ns just before it started us.
    static void writeSinceStart(const QString &name)
    {
        const qint64 t0 = qEnvironmentVariable("DOORLINX_PERF_T0").toLongLong();
        QFile out(name);
        if (t0 > 0 && !out.fileName().isEmpty() && out.open(QIODevice::WriteOnly))
            out.write(QByteArray::number(double(realtimeNs() - t0) * 1e-6, 'f', 3) + '\n');
    }

    // Runs in its own thread: a request every 500 ms, as an operator's click would arrive.
    void probeMenus()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        while (!stopping) {
            const qint64 asked = monotonicNs();
            QMetaObject::invokeMethod(
                this, [this, asked] { openFirstMenu(asked); }, Qt::QueuedConnection);
            for (int i = 0; i < 10 && !stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void openFirstMenu(qint64 asked)
    {
        if (menuAsked > 0)
            return;
        QMainWindow *main = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMainWindow *>(widget); candidate && candidate->isVisible())
                main = candidate;
        }
        const QList<QAction *> actions = main ? main->menuBar()->actions() : QList<QAction *>();
        if (actions.isEmpty() || !actions.first()->menu())
            return;
        openMenu = actions.first()->menu();
        menuAsked = asked;
        openMenu->popup(main->mapToGlobal(QPoint(10, 10)));
    }

    const QString menuFile = qEnvironmentVariable("DOORLINX_PERF_MENU_FILE");
    std::thread prober;
    std::atomic<bool> stopping{false};
    QPointer<QMenu> openMenu;
    qint64 menuAsked = 0;
    std::vector<double> menuMs;
    bool painted = false;
    const QString listFile = qEnvironmentVariable("DOORLINX_PERF_LIST_FILE");
    const int listCount = qEnvironmentVariableIntValue("DOORLINX_PERF_LIST_COUNT");
    bool listed = listFile.isEmpty();
    int lookedFor = 0;
    // Paint events and pixels painted per widget class and nearest object name, written to
    // DOORLINX_PERF_PAINTS_FILE.
    const bool countPaints = !qEnvironmentVariableIsEmpty("DOORLINX_PERF_PAINTS_FILE");
    QMap<QByteArray, int> paints;
    // Pixels painted per widget, over all its paint events.
    QMap<QByteArray, qint64> areas;
    qint64 statusPaints = 0;
    qint64 statusPixels = 0;
    QFile totals;
    // Deleted before the application, whose windows it needs.
    QPointer<QWidget> cover;
};

} // namespace

class PerfHookPlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "perfhook.json")

public:
    QObject *create(const QString &, const QString &) override { return new Hook; }
};

#include "PerfHook.moc"
