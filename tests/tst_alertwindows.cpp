// The alerts of a running main window: desktop notifications on a private session bus with a
// notification service of our own, the attention request and title, the tray, the Device Overview.
#include "DoorlinxRig.h"
#include "alerts/cDesktopNotifier.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cTrayIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

const QString busName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// The session bus of this test alone: no service files, so nothing on the machine is started.
class PrivateBus
{
public:
    bool start()
    {
        const QString config = dir.path() + QStringLiteral("/session.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   QFile::encodeName(dir.path()) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                     QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!daemon.canReadLine() && timer.elapsed() < 5000)
            daemon.waitForReadyRead(500);
        address = QString::fromLatin1(daemon.readLine().trimmed());
        return !address.isEmpty();
    }

    ~PrivateBus()
    {
        daemon.terminate();
        if (!daemon.waitForFinished(3000))
            daemon.kill();
        daemon.waitForFinished(3000);
    }

    QString address;

private:
    QTemporaryDir dir;
    QProcess daemon;
};

} // namespace

// A notification service that records what it is asked and can answer with the operator's choice.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString app;
        uint replaces;
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    explicit FakeNotifications(const QDBusConnection &bus) : bus(bus) {}

    void invoke(uint id, const QString &key)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, busName, QStringLiteral("ActionInvoked"));
        signal << id << key;
        bus.send(signal);
    }

    QList<Notification> notified;
    QList<uint> closed;
    uint lastId = 0;

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        notified.append({app, replaces, icon, summary, body, actions, hints, timeout});
        return replaces != 0 ? replaces : ++lastId;
    }

    void CloseNotification(uint id)
    {
        closed.append(id);
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, busName, QStringLiteral("NotificationClosed"));
        signal << id << uint(3);
        bus.send(signal);
    }

    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    QDBusConnection bus;
};

class tst_AlertWindows : public QObject
{
    Q_OBJECT

private:
    PrivateBus bus;
    QTemporaryDir config; // XDG_CONFIG_HOME: the autostart folder Global Settings looks at
    std::unique_ptr<FakeNotifications> service;
    QDBusConnection serviceBus{QString()};

    // The command frames `peer` receives within a few seconds, until `command` is among them.
    static bool receives(Peer &peer, const QString &command)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 4000) {
            const QByteArray frame = peer.receive(500);
            if (DoorlinxRig::commandOf(frame) == command ||
                (command == QLatin1String("102") && frame.startsWith("KSREM") && frame.mid(15, 3) == "102"))
                return true;
        }
        return false;
    }

    void registerService()
    {
        service = std::make_unique<FakeNotifications>(serviceBus);
        QVERIFY(serviceBus.registerObject(objectPath, service.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(busName));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(bus.start(), "dbus-daemon (package dbus) must be installed");
        // Before anything asks for the session bus, so the client meets this one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toLatin1());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        serviceBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-notifications"));
        QVERIFY(serviceBus.isConnected());
    }

    void init() { registerService(); }

    void cleanup()
    {
        serviceBus.unregisterService(busName);
        serviceBus.unregisterObject(objectPath);
        service.reset();
        QVERIFY(noModalLeft());
    }

    // A ring on a device that is not selected: one notification of a ringing device; Accept answers
    // that device; once connected the same notification offers the call's buttons; the end closes it.
    void notificationFollowsTheCall()
    {
        DoorlinxRig rig;
        auto *selector = rig.widget<QComboBox>("cb_device");
        QCOMPARE(selector->currentText(), QStringLiteral("A"));

        rig.status(QStringLiteral("01"), QStringLiteral("17"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 1);
        const FakeNotifications::Notification ring = service->notified.first();
        QVERIFY2(ring.summary.contains(QLatin1String("B")), qPrintable(ring.summary));
        QVERIFY2(ring.body.contains(QLatin1String("17")), qPrintable(ring.body));
        QCOMPARE(ring.replaces, 0u);
        QCOMPARE(ring.actions, (QStringList{"accept", "Accept", "refuse", "Refuse", "show", "Show"}));
        QCOMPARE(ring.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(ring.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("phone-incoming-call"));
        QCOMPARE(ring.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.veltrona.doorlinx"));
        const uint id = service->lastId;

        // Logged out and with A selected, Accept still reaches B.
        rig.b.drain(100);
        service->invoke(id, QStringLiteral("accept"));
        QVERIFY(receives(rig.b, QStringLiteral("r2000")));
        QCOMPARE(selector->currentText(), QStringLiteral("A"));

        rig.status(QStringLiteral("05"), QStringLiteral("17"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 2);
        QCOMPARE(service->notified.last().replaces, id);
        QCOMPARE(service->notified.last().actions,
                 (QStringList{"open-door", "Open Door", "hang-up", "Hang Up", "show", "Show"}));
        service->invoke(id, QStringLiteral("open-door"));
        QVERIFY(receives(rig.b, QStringLiteral("102")));
        // A button the notification no longer offers does nothing; one it offers still does.
        QSignalSpy pressed(rig.window->notifications(), &cDesktopNotifier::buttonInvoked);
        service->invoke(id, QStringLiteral("accept"));
        service->invoke(id, QStringLiteral("hang-up"));
        QVERIFY(pressed.wait(2000));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().at(1).value<cCallButton>(), cCallButton::HangUp);

        QVERIFY(service->closed.isEmpty());
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(service->closed, QList<uint>{id});
        QCOMPARE(service->notified.size(), 2);
    }

    // "Show" brings B forward in the main window; a ring that ends unanswered closes its notification.
    void showAndUnansweredRing()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 1);
        service->invoke(service->lastId, QStringLiteral("show"));
        QTRY_COMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("B"));
        QVERIFY(rig.window->isVisible());

        rig.status(QStringLiteral("03"), QString(), &rig.b);
        QTRY_COMPARE(service->closed, QList<uint>{service->lastId});
    }

    // A client that ends while a device rings leaves no notification behind.
    void endingClosesNotification()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 1);
        rig.window.reset();
        QTRY_COMPARE(service->closed, QList<uint>{service->lastId});
    }

    // A stale action after the notification closed reaches no device.
    void actionOfAClosedNotification()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 1);
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(service->closed.size(), 1);
        rig.b.drain(200);
        QSignalSpy pressed(rig.window->notifications(), &cDesktopNotifier::buttonInvoked);
        service->invoke(service->lastId, QStringLiteral("accept"));
        for (const QByteArray &frame : rig.b.drain(800))
            QVERIFY(DoorlinxRig::commandOf(frame) != QLatin1String("r2000"));
        QCOMPARE(pressed.count(), 0);
    }

    // With no notification service on the bus every other alert still works.
    void noService()
    {
        cleanup();
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx - 1 ringing"));
        QCOMPARE(rig.window->trayIcon()->state(), cTrayState::Ringing);
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx"));
        // And the window still follows its selected device.
        rig.status(QStringLiteral("01"), QStringLiteral("9"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Ringing"));
        registerService();
    }

    // Without a bus at all the notifier does nothing and fails nothing.
    void noBus()
    {
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
        QVERIFY(!none.isConnected());
        cDesktopNotifier notifier(none, QStringLiteral("com.veltrona.doorlinx"));
        notifier.alertChanged(QStringLiteral("10.0.0.1"), QStringLiteral("Gate"), cRingAlert::Ringing, QString());
        notifier.alertChanged(QStringLiteral("10.0.0.1"), QStringLiteral("Gate"), cRingAlert::None, QString());
        QVERIFY(service->notified.isEmpty());
    }

    // The window asks for attention at once when it is not the active one, and counts the rings in
    // its title, without waiting for the display tick.
    void attentionAndTitle()
    {
        DoorlinxRig rig;
        // Another window of the program is the active one.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!rig.window->isActiveWindow());
        QSignalSpy attention(rig.window.get(), &Doorlinx::attentionRequested);
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QVERIFY(attention.wait(2000));
        QCOMPARE(attention.first().at(0).toString(), rig.b.address().toString());
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx - 1 ringing"));
        rig.status(QStringLiteral("01"), QStringLiteral("9"));
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx - 2 ringing"));
        QCOMPARE(attention.count(), 2);
        rig.status(QStringLiteral("05"), QStringLiteral("9"));
        rig.status(QStringLiteral("03"), QString(), &rig.b);
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx"));
    }

    // The tray shows the ring and offers Accept for the device, then the missed ring until looked at.
    void trayOnRing()
    {
        DoorlinxRig rig;
        cTrayIcon *tray = rig.window->trayIcon();
        QCOMPARE(tray->state(), cTrayState::Normal);
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(tray->state(), cTrayState::Ringing);
        QCOMPARE(tray->toolTip(), QStringLiteral("Doorlinx\nRinging: B"));
        QStringList entries;
        QAction *accept = nullptr;
        for (QAction *action : tray->menu()->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text();
            if (action->text() == QLatin1String("B: Accept"))
                accept = action;
        }
        QCOMPARE(entries, (QStringList{"Show", "B: Accept", "Device Overview", "Quit"}));
        rig.b.drain(100);
        accept->trigger();
        QVERIFY(receives(rig.b, QStringLiteral("r2000")));

        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(tray->state(), cTrayState::Missed);
        QCOMPARE(tray->toolTip(), QStringLiteral("Doorlinx\n1 missed ring(s)"));
        rig.window->showDeviceOverview();
        QCOMPARE(tray->state(), cTrayState::Normal);
    }

    // Global Settings holds the alert settings, off by default; only OK stores them, in their own group.
    void globalSettingsGroup_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addRow("OK") << "OK" << true;
        QTest::addRow("Cancel") << "Cancel" << false;
    }

    void globalSettingsGroup()
    {
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        DoorlinxRig rig;
        bool wasChecked = true;
        auto seen = answerModal([&](QWidget *modal) {
            auto *tray = modal->findChild<QCheckBox *>(QStringLiteral("check_keepInTray"));
            QVERIFY(tray);
            QCOMPARE(tray->text(), QStringLiteral("Keep running in the tray when the window is closed"));
            wasChecked = tray->isChecked();
            tray->setChecked(true);
            button(modal, answer)->click();
        });
        QMetaObject::invokeMethod(rig.window.get(), "globalSettings");
        QCOMPARE(seen->title, QStringLiteral("Global Settings"));
        QVERIFY(!wasChecked);
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Alerts/keepInTray"), false).toBool(), stored);
    }

    // Ctrl+D opens the overview while logged out; the ringing device is on top; Enter accepts its
    // ring, a double click and the context menu act on the row's device.
    void overviewWindow()
    {
        DoorlinxRig rig;
        cDeviceOverview *overview = rig.window->deviceOverview();
        QVERIFY(!overview->isVisible());
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QTest::keyClick(rig.window.get(), Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(overview->isVisible());

        QTableView *view = overview->view();
        QAbstractItemModel *model = view->model();
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(model->index(0, 0).data().toString(), QStringLiteral("B"));
        QVERIFY(model->index(0, 0).data(cDeviceOverviewModel::RingingRole).toBool());
        QTRY_COMPARE(model->index(0, cDeviceOverviewModel::Status).data().toString(), QStringLiteral("Ringing"));

        view->setFocus();
        view->setCurrentIndex(model->index(0, 0));
        rig.b.drain(100);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(receives(rig.b, QStringLiteral("r2000")));

        // A double click is a click and then the second press, as a mouse gives them.
        const QPoint rowA = view->visualRect(model->index(1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowA);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowA);
        QTRY_COMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("A"));

        QMenu *menu = overview->contextMenu(0);
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        QCOMPARE(texts, (QStringList{"Accept", "Refuse", "Select in Main Window"}));
        rig.b.drain(100);
        menu->actions().first()->trigger();
        QVERIFY(receives(rig.b, QStringLiteral("r2000")));
        QCOMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("A"));

        // Closing the main window closes the overview with it.
        rig.window->close();
        QVERIFY(!overview->isVisible());
    }
};

QTEST_MAIN(tst_AlertWindows)
#include "tst_alertwindows.moc"
