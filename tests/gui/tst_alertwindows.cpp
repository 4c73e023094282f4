// The alerts of a running main window: desktop notifications on a private session bus with a
// notification service of our own, the attention request and title, the tray, the Device Overview.
#include "DoorlinxRig.h"
#include "FakeNotifications.h"
#include "alerts/cAlertHub.h"
#include "alerts/cDesktopNotifier.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cTrayIcon.h"
#include "history/cHistoryStore.h"
#include "history/cHistoryWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace TestSupport;
using FakeNotificationService::busName;
using FakeNotificationService::FakeNotifications;
using FakeNotificationService::objectPath;
using FakeNotificationService::PrivateBus;

class tst_AlertWindows : public QObject
{
    Q_OBJECT

private:
    PrivateBus bus;
    QTemporaryDir config; // XDG_CONFIG_HOME: the autostart folder Global Settings looks at
    std::unique_ptr<FakeNotifications> service;
    QDBusConnection serviceBus{QString()};
    std::unique_ptr<QTemporaryDir> runtime;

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

    void registerService(const QStringList &capabilities = {}) { registerServiceOn(serviceBus, capabilities); }

    void registerServiceOn(QDBusConnection &connection, const QStringList &capabilities = {})
    {
        service = std::make_unique<FakeNotifications>(connection);
        if (!capabilities.isEmpty())
            service->capabilities = capabilities;
        QVERIFY(connection.registerObject(objectPath, service.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(busName));
    }

    static QStringList menuTexts(QMenu *menu, bool enabledOnly = false)
    {
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && (!enabledOnly || action->isEnabled()))
                texts << action->text();
        }
        return texts;
    }

    static QAction *menuAction(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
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

    void init()
    {
        // The ids a run leaves for the next are kept there: each test starts without any.
        runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        registerService();
    }

    void cleanup()
    {
        // A service another connection registered goes too, even when its test stopped early.
        QDBusConnection second(QStringLiteral("second-service"));
        if (second.isConnected()) {
            second.unregisterService(busName);
            second.unregisterObject(objectPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("second-service"));
        }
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
        QCOMPARE(ring.actions,
                 (QStringList{"default", "Show", "accept", "Accept", "refuse", "Refuse", "show", "Show"}));
        QCOMPARE(ring.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(ring.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("phone-incoming-call"));
        QCOMPARE(ring.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.veltrona.doorlinx"));
        const uint id = service->lastId;

        // Logged out and with A selected, Accept still reaches B, and the main window goes to B.
        rig.b.drain(100);
        service->invoke(id, QStringLiteral("accept"));
        QVERIFY(receives(rig.b, QStringLiteral("r2000")));
        QCOMPARE(selector->currentText(), QStringLiteral("B"));

        rig.status(QStringLiteral("05"), QStringLiteral("17"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 2);
        const FakeNotifications::Notification call = service->notified.last();
        QCOMPARE(call.replaces, id);
        QCOMPARE(call.actions,
                 (QStringList{"default", "Show", "open-door", "Open Door", "hang-up", "Hang Up", "show", "Show"}));
        // Taken: quiet from now on, so a service that plays sounds does not ring again.
        QCOMPARE(call.hints.value(QStringLiteral("urgency")).toInt(), 1);
        QCOMPARE(call.hints.value(QStringLiteral("category")).toString(), QStringLiteral("call"));
        QVERIFY(!call.hints.contains(QStringLiteral("sound-name")));
        QVERIFY(call.hints.value(QStringLiteral("suppress-sound")).toBool());
        // "Open Door" in the place of "Accept" takes no press at first: it would be the second
        // click of a double-click on "Accept". A moment later it works.
        QSignalSpy pressed(rig.window->notifications(), &cDesktopNotifier::buttonInvoked);
        service->invoke(id, QStringLiteral("open-door"));
        QTest::qWait(300);
        QCOMPARE(pressed.count(), 0);
        QTest::qWait(cDesktopNotifier::actionHoldMs);
        service->invoke(id, QStringLiteral("open-door"));
        QVERIFY(receives(rig.b, QStringLiteral("102")));
        pressed.clear();
        // A button the notification no longer offers does nothing; one it offers still does.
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
        const uint ring = service->lastId;
        service->invoke(ring, QStringLiteral("show"));
        QTRY_COMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("B"));
        QVERIFY(rig.window->isVisible());

        rig.status(QStringLiteral("03"), QString(), &rig.b);
        QTRY_COMPARE(service->closed, QList<uint>{ring});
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
        const uint ring = service->lastId;
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(service->closed.size(), 1);
        rig.b.drain(200);
        QSignalSpy pressed(rig.window->notifications(), &cDesktopNotifier::buttonInvoked);
        service->invoke(ring, QStringLiteral("accept"));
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

    // The tray shows the ring and offers what the call allows, accepting selects the device; then the
    // missed ring, counted, until B is seen.
    void trayFollowsTheCall()
    {
        DoorlinxRig rig;
        cTrayIcon *tray = rig.window->trayIcon();
        QCOMPARE(tray->state(), cTrayState::Normal);
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(tray->state(), cTrayState::Ringing);
        QCOMPARE(tray->toolTip(), QStringLiteral("Doorlinx\nRinging: B"));
        QCOMPARE(menuTexts(tray->menu()), (QStringList{"Show", "B: Accept", "B: Refuse", "Device Overview", "Quit"}));
        rig.b.drain(100);
        menuAction(tray->menu(), QStringLiteral("B: Accept"))->trigger();
        QVERIFY(receives(rig.b, QStringLiteral("r2000")));
        QCOMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("B"));

        rig.status(QStringLiteral("05"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(menuTexts(tray->menu()),
                     (QStringList{"Show", "B: Open Door", "B: Hang Up", "Device Overview", "Quit"}));
        QCOMPARE(tray->state(), cTrayState::Normal);
        menuAction(tray->menu(), QStringLiteral("B: Hang Up"))->trigger();
        QVERIFY(receives(rig.b, QStringLiteral("r3000")));
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(menuTexts(tray->menu()), (QStringList{"Show", "Device Overview", "Quit"}));

        // Missed twice while the window shows A.
        rig.widget<QComboBox>("cb_device")->setCurrentIndex(0);
        for (int i = 0; i < 2; ++i) {
            rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
            QTRY_COMPARE(tray->state(), cTrayState::Ringing);
            rig.status(QStringLiteral("02"), QString(), &rig.b);
            QTRY_COMPARE(tray->state(), cTrayState::Missed);
        }
        QTRY_COMPARE(tray->missedBadge(), 2);
        QCOMPARE(tray->toolTip(), QStringLiteral("Doorlinx\n2 missed ring(s): B"));
        QCOMPARE(menuTexts(tray->menu()), (QStringList{"Show", "B: 2 missed ring(s)", "Device Overview", "Quit"}));
        // The overview shows the misses; it does not count as having seen them.
        rig.window->showDeviceOverview();
        QCOMPARE(tray->missedBadge(), 2);
        menuAction(tray->menu(), QStringLiteral("B: 2 missed ring(s)"))->trigger();
        QTRY_COMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("B"));
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QTRY_COMPARE(tray->missedBadge(), 0);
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

    // The overview is made when first wanted, and a run that never showed it still leaves its place
    // and sorting in the file at exit, as when it was made with the main window.
    void overviewKeysWrittenUnshown()
    {
        WorkDir dir;
        dir.writeIni("[Client]\nport=18112\n");
        {
            Doorlinx window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            for (QWidget *top : QApplication::topLevelWidgets())
                QVERIFY(!qobject_cast<cDeviceOverview *>(top));
        }
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        for (const char *key : {"xpos", "ypos", "sortColumn", "sortOrder"})
            QVERIFY2(ini.contains(QStringLiteral("DeviceOverview/") + QLatin1String(key)), key);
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
        // Accepting anywhere goes on in the main window.
        QCOMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("B"));

        // Closing the main window closes the overview with it (B still rings: once the operator said so).
        const auto quit = answerModal([](QWidget *box) {
            if (auto *question = qobject_cast<QMessageBox *>(box))
                question->button(QMessageBox::Yes)->click();
        });
        rig.window->close();
        QVERIFY(quit->seen);
        QVERIFY(!overview->isVisible());
    }

    // Device A rings, the service restarts and counts its ids from 1 again, B rings: every id names
    // exactly one device on the service that gave it, the ring going on is shown again, and the old
    // service can no longer act.
    void staleIdsAfterServiceChange_data()
    {
        QTest::addColumn<bool>("otherConnection");
        QTest::addRow("service restarted") << false;
        QTest::addRow("another service took the name") << true;
    }

    void staleIdsAfterServiceChange()
    {
        QFETCH(bool, otherConnection);
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("8"));
        QTRY_COMPARE(service->notified.size(), 1);
        const uint oldId = service->lastId;

        std::unique_ptr<FakeNotifications> old = std::move(service);
        serviceBus.unregisterService(busName);
        serviceBus.unregisterObject(objectPath);
        QDBusConnection other =
            otherConnection ? QDBusConnection::connectToBus(bus.address, QStringLiteral("second-service")) : serviceBus;
        registerServiceOn(other);
        QTRY_VERIFY(service->latest(QStringLiteral("A is ringing")));
        rig.status(QStringLiteral("01"), QStringLiteral("9"), &rig.b);
        QTRY_VERIFY(service->latest(QStringLiteral("B is ringing")));
        const uint idA = service->latest(QStringLiteral("A is ringing"))->id;
        const uint idB = service->latest(QStringLiteral("B is ringing"))->id;
        QCOMPARE(idA, 1u);
        QVERIFY(idB != idA);

        rig.a.drain(100);
        rig.b.drain(100);
        if (otherConnection)
            old->invoke(oldId, QStringLiteral("refuse")); // a stale id from a service that is gone
        service->invoke(idB, QStringLiteral("accept"));
        QVERIFY(receives(rig.b, QStringLiteral("r2000")));
        for (const QByteArray &frame : rig.a.drain(800))
            QCOMPARE(DoorlinxRig::commandOf(frame), QString());
        for (const QByteArray &frame : rig.b.drain(300))
            QVERIFY(DoorlinxRig::commandOf(frame) != QLatin1String("r3000"));
    }

    // A service that answers every Notify with the same id while two doors ring: each notification
    // is sent once and not again in a loop, and an action on that id, which names both, reaches
    // neither door, then or after one of them is closed.
    void serviceRepeatingAnId()
    {
        service->sameId = 7;
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("8"));
        rig.status(QStringLiteral("01"), QStringLiteral("9"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 2);
        QTest::qWait(500);
        QCOMPARE(service->notified.size(), 2);

        QSignalSpy pressed(rig.window->notifications(), &cDesktopNotifier::buttonInvoked);
        rig.a.drain(100);
        rig.b.drain(100);
        service->invoke(7, QStringLiteral("accept"));
        // B's ring ends: its notification is closed, and the service's own closing of 7 ends nothing else.
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(service->closed, QList<uint>{7});
        service->invoke(7, QStringLiteral("refuse"));
        service->invoke(7, QStringLiteral("show"));
        for (const QByteArray &frame : rig.a.drain(800))
            QCOMPARE(DoorlinxRig::commandOf(frame), QString());
        for (const QByteArray &frame : rig.b.drain(100))
            QCOMPARE(DoorlinxRig::commandOf(frame), QString());
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("A"));
        // B's missed ring was told once, under the same id again.
        QCOMPARE(service->notified.size(), 3);
        QVERIFY(service->latest(QStringLiteral("Missed ring: B")));
    }

    // Started without a service; one that appears later is asked what it reads before anything is
    // shown, and the ring still going on is shown then, its device text escaped only for markup.
    void lateServiceCapabilities_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addRow("reads markup") << QStringList{"actions", "body", "body-markup"}
                                      << "Call number: &lt;b&gt;late&lt;/b&gt;";
        QTest::addRow("plain text") << QStringList{"actions", "body"} << "Call number: <b>late</b>";
    }

    void lateServiceCapabilities()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        cleanup();
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("<b>late</b>"), &rig.b);
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx - 1 ringing"));
        QVERIFY(!rig.window->notifications()->isReady());
        registerService(capabilities);
        QTRY_COMPARE(service->notified.size(), 1);
        QCOMPARE(service->notified.first().summary, QStringLiteral("B is ringing"));
        QCOMPARE(service->notified.first().body, body);
    }

    // A ring that ends unanswered leaves a lasting, quiet notification, replaced with the count by
    // the next; "Call back" calls the device; the selector marks it; seeing the device closes it.
    void missedRingNotification()
    {
        DoorlinxRig rig;
        auto *selector = rig.widget<QComboBox>("cb_device");
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        const QString b = rig.b.address().toString();
        uint missedId = 0;
        for (int count = 1; count <= 3; ++count) {
            rig.status(QStringLiteral("01"), QStringLiteral("Courier"), &rig.b);
            QTRY_COMPARE(rig.window->alerts()->ringingCount(), 1);
            QTRY_COMPARE(selector->itemData(1, Qt::DecorationRole).isNull(), false);
            rig.status(QStringLiteral("02"), QString(), &rig.b);
            const QString summary =
                count == 1 ? QStringLiteral("Missed ring: B") : QStringLiteral("%1 missed rings: B").arg(count);
            QTRY_VERIFY2(service->latest(summary), qPrintable(summary));
            const FakeNotifications::Notification missed = *service->latest(summary);
            QCOMPARE(missed.replaces, missedId);
            missedId = missed.id;
            QCOMPARE(missed.actions, (QStringList{"default", "Show", "call", "Call back", "show", "Show"}));
            // Each ring by its time and what the device showed.
            const QStringList lines = missed.body.split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), count);
            for (const QString &line : lines)
                QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  Courier$")).match(line).hasMatch(),
                         qPrintable(line));
            QCOMPARE(missed.hints.value(QStringLiteral("urgency")).toInt(), 1);
            QCOMPARE(missed.hints.value(QStringLiteral("category")).toString(), QStringLiteral("call.unanswered"));
            QVERIFY(!missed.hints.contains(QStringLiteral("sound-name")));
            QVERIFY(missed.hints.value(QStringLiteral("suppress-sound")).toBool());
            QCOMPARE(missed.timeout, 0);
        }
        QVERIFY(!service->closed.contains(missedId));
        QCOMPARE(rig.window->alerts()->unseenMissed(b), 3);
        QVERIFY(selector->itemIcon(0).isNull());
        QVERIFY(!selector->itemIcon(1).isNull());
        const QAbstractItemModel *model = rig.window->deviceOverview()->view()->model();
        // Heard, B sorts before A, which never was.
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("B"));
        QCOMPARE(model->index(0, 0).data(cDeviceOverviewModel::UnseenMissedRole).toInt(), 3);

        rig.b.drain(100);
        service->invoke(missedId, QStringLiteral("call"));
        QVERIFY(receives(rig.b, QStringLiteral("r1740")));

        // Called back: the main window goes to B, whose misses the operator sees there now, and the
        // call, once connected, has its buttons in a notification and the tray as a ring taken has.
        QTRY_COMPARE(selector->currentText(), QStringLiteral("B"));
        QTRY_VERIFY(service->closed.contains(missedId));
        QCOMPARE(rig.window->alerts()->unseenMissed(b), 0);
        QTRY_VERIFY(selector->itemIcon(1).isNull());
        QCOMPARE(model->index(0, 0).data(cDeviceOverviewModel::UnseenMissedRole).toInt(), 0);
        rig.status(QStringLiteral("07"), QStringLiteral("116"), &rig.b);
        rig.status(QStringLiteral("05"), QStringLiteral("116"), &rig.b);
        QTRY_VERIFY(service->latest(QStringLiteral("B is connected")));
        QCOMPARE(service->latest(QStringLiteral("B is connected"))->actions,
                 (QStringList{"default", "Show", "open-door", "Open Door", "hang-up", "Hang Up", "show", "Show"}));
        QTRY_COMPARE(menuTexts(rig.window->trayIcon()->menu()),
                     (QStringList{"Show", "B: Open Door", "B: Hang Up", "Device Overview", "Quit"}));
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(menuTexts(rig.window->trayIcon()->menu()), (QStringList{"Show", "Device Overview", "Quit"}));
        QTRY_VERIFY(service->closed.contains(service->latest(QStringLiteral("B is connected"))->id));
    }

    // A call placed from the main window is the operator's own: no notification for it.
    void callFromTheWindowIsNotNotified()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("4C"), QStringLiteral("1"));
        QTRY_VERIFY(rig.widget<QPushButton>("pb_call")->isVisible());
        rig.widget<QPushButton>("pb_call")->click();
        rig.status(QStringLiteral("07"), QStringLiteral("116"));
        rig.status(QStringLiteral("05"), QStringLiteral("116"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Connected"));
        QTest::qWait(300);
        QVERIFY(service->notified.isEmpty());
    }

    // The History counts as seen only the missed rings it has on screen: filtered to A, B's stay
    // unseen with their badge and notification; a kind filter without misses sees none; all shown,
    // B's are seen too.
    void historySeesOnlyWhatIsShown()
    {
        DoorlinxRig rig;
        // Hidden, the main window itself sees nothing.
        rig.window->hide();
        QTRY_VERIFY(rig.window->history() && rig.window->history()->isOpen());
        QVERIFY(QMetaObject::invokeMethod(rig.window.get(), "showHistory"));
        auto *history = rig.window->findChild<cHistoryWindow *>();
        QVERIFY(history && history->isVisible());
        history->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(history));
        auto *device = history->findChild<QComboBox *>(QStringLiteral("cb_historyDevice"));
        const QString a = rig.a.address().toString(), b = rig.b.address().toString();
        device->setCurrentIndex(device->findData(a));
        QVERIFY(device->currentIndex() > 0);

        for (Peer *peer : {&rig.a, &rig.b}) {
            rig.status(QStringLiteral("01"), QStringLiteral("Courier"), peer);
            QTRY_COMPARE(rig.window->alerts()->alertOf(peer->address().toString()), cRingAlert::Ringing);
            rig.status(QStringLiteral("02"), QString(), peer);
        }
        QTRY_VERIFY(service->latest(QStringLiteral("Missed ring: B")));
        const uint missedB = service->latest(QStringLiteral("Missed ring: B"))->id;
        QTRY_COMPARE(rig.window->alerts()->unseenMissed(a), 0);
        QCOMPARE(rig.window->alerts()->unseenMissed(b), 1);
        QCOMPARE(rig.window->trayIcon()->missedBadge(), 1);
        QTest::qWait(200);
        QVERIFY(!service->closed.contains(missedB));

        history->setKinds({cEventKind::Door});
        device->setCurrentIndex(0);
        QTest::qWait(200);
        QCOMPARE(rig.window->alerts()->unseenMissed(b), 1);

        // Nobody at the History (another window is active): what arrives stays unseen until the
        // operator comes back to it.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        history->setKinds({});
        QTest::qWait(200);
        QCOMPARE(rig.window->alerts()->unseenMissed(b), 1);
        history->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(history));
        QTRY_COMPARE(rig.window->alerts()->unseenMissed(b), 0);
        QTRY_VERIFY(service->closed.contains(missedB));
        QCOMPARE(rig.window->trayIcon()->missedBadge(), 0);
    }

    // A client that ends leaves its missed ring shown; the next run withdraws that notification,
    // whose "Call back" would reach nobody, and the service's next ids mean nothing old.
    void missedRingOfAnEarlierRunWithdrawn()
    {
        uint missedId = 0;
        {
            DoorlinxRig rig;
            rig.status(QStringLiteral("01"), QStringLiteral("7"), &rig.b);
            QTRY_COMPARE(rig.window->alerts()->ringingCount(), 1);
            rig.status(QStringLiteral("02"), QString(), &rig.b);
            QTRY_VERIFY(service->latest(QStringLiteral("Missed ring: B")));
            missedId = service->latest(QStringLiteral("Missed ring: B"))->id;
            rig.window.reset();
        }
        QTest::qWait(200);
        QVERIFY(!service->closed.contains(missedId));

        DoorlinxRig rig;
        QTRY_VERIFY(service->closed.contains(missedId));
        // Withdrawn once: a ring of this run is shown and stays.
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_VERIFY(service->latest(QStringLiteral("B is ringing")));
        QTest::qWait(200);
        QCOMPARE(service->closed.count(missedId), 1);
        QVERIFY(!service->closed.contains(service->latest(QStringLiteral("B is ringing"))->id));
    }

    // A click on the ring notification's body shows the device; the operator closing it while it
    // rings loses nothing: title, tray and overview keep the ring, and the connected call is shown.
    void defaultActionAndDismissedRing()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 1);
        const uint id = service->lastId;
        rig.window->hide();
        service->invoke(id, QStringLiteral("default"));
        QTRY_COMPARE(rig.widget<QComboBox>("cb_device")->currentText(), QStringLiteral("B"));
        QTRY_VERIFY(rig.window->isVisible());

        service->dismiss(id, 2);
        QTest::qWait(300);
        QCOMPARE(service->notified.size(), 1);
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx - 1 ringing"));
        QCOMPARE(rig.window->trayIcon()->state(), cTrayState::Ringing);
        QCOMPARE(rig.window->alerts()->ringingCount(), 1);
        const QAbstractItemModel *model = rig.window->deviceOverview()->view()->model();
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("B"));
        QVERIFY(model->index(0, 0).data(cDeviceOverviewModel::RingingRole).toBool());
        // An action of the dismissed one reaches nothing.
        QSignalSpy pressed(rig.window->notifications(), &cDesktopNotifier::buttonInvoked);
        service->invoke(id, QStringLiteral("accept"));
        QTest::qWait(300);
        QCOMPARE(pressed.count(), 0);

        rig.status(QStringLiteral("05"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(service->notified.size(), 2);
        QCOMPARE(service->notified.last().replaces, 0u);
        QCOMPARE(service->notified.last().summary, QStringLiteral("B is connected"));
    }

    // A blocked device: no notification, no attention, no title; the tray and the overview say it is
    // blocked; its ring is in the history as a ring, "blocked".
    void blockedDevice()
    {
        DoorlinxRig rig;
        auto *selector = rig.widget<QComboBox>("cb_device");
        rig.status(QStringLiteral("0A"), QString(), &rig.b);
        selector->setCurrentIndex(1);
        auto *block = rig.widget<QCheckBox>("check_blockRemote");
        QTRY_VERIFY(block->isEnabled());
        block->click();
        QSignalSpy attention(rig.window.get(), &Doorlinx::attentionRequested);

        rig.status(QStringLiteral("01"), QStringLiteral("Blocked Visitor"), &rig.b);
        cTrayIcon *tray = rig.window->trayIcon();
        QTRY_COMPARE(tray->toolTip(), QStringLiteral("Doorlinx\nBlocked: B"));
        // Marked in the tray icon, the selector and the Connection field as well.
        QVERIFY(tray->blockedBadge());
        QTRY_VERIFY(!selector->itemIcon(1).isNull());
        QVERIFY(selector->itemIcon(0).isNull());
        QTRY_COMPARE(rig.text("le_remoteConnection"), QStringLiteral("Blocked"));
        QCOMPARE(menuTexts(tray->menu()), (QStringList{"Show", "B: blocked", "Device Overview", "Quit"}));
        QCOMPARE(menuTexts(tray->menu(), true), (QStringList{"Show", "Device Overview", "Quit"}));
        const QAbstractItemModel *model = rig.window->deviceOverview()->view()->model();
        int row = 0;
        while (row < model->rowCount() && model->index(row, 0).data().toString() != QLatin1String("B"))
            ++row;
        QVERIFY(model->index(row, 0).data(cDeviceOverviewModel::BlockedRole).toBool());
        QVERIFY(!model->index(row, 0).data(cDeviceOverviewModel::RingingRole).toBool());
        QCOMPARE(model->index(row, cDeviceOverviewModel::Connection).data().toString(), QStringLiteral("Blocked"));

        cHistoryStore *history = rig.window->history();
        QVERIFY(history);
        QTRY_VERIFY(history->flush());
        QList<cStoredEvent> rings;
        QTRY_VERIFY((rings = history->page({rig.b.address().toString(), {cEventKind::Ring}, {}, {}}, std::nullopt, 10))
                        .size() == 1);
        // Both: that it was blocked, and what the device showed.
        QCOMPARE(rings.first().event.detail, QStringLiteral("blocked: Blocked Visitor"));

        QTest::qWait(300);
        QVERIFY(service->notified.isEmpty());
        QCOMPARE(attention.count(), 0);
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("Doorlinx"));

        // Unblocked while the visitor still rings: the ring is offered everywhere, as any ring.
        block->click();
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Ringing"));
        QCOMPARE(rig.text("le_callNumber"), QStringLiteral("Blocked Visitor"));
        QTRY_VERIFY(rig.widget<QPushButton>("pb_accept")->isVisible());
        QTRY_VERIFY(service->latest(QStringLiteral("B is ringing")));
        QCOMPARE(rig.window->alerts()->ringingCount(), 1);
        QVERIFY(model->index(0, 0).data(cDeviceOverviewModel::RingingRole).toBool());
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("B"));
        QVERIFY(!tray->blockedBadge());
        QTRY_VERIFY(rig.text("le_remoteConnection") != QLatin1String("Blocked"));
        rig.status(QStringLiteral("02"), QString(), &rig.b);
        QTRY_COMPARE(rig.window->alerts()->ringingCount(), 0);
    }

    // A minimised window still asks for attention, even if it counts as the active one.
    void attentionWhenMinimised()
    {
        DoorlinxRig rig;
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QSignalSpy attention(rig.window.get(), &Doorlinx::attentionRequested);
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QTRY_COMPARE(rig.window->alerts()->ringingCount(), 1);
        QCOMPARE(attention.count(), 0);
        rig.window->showMinimized();
        QTRY_VERIFY(rig.window->isMinimized());
        rig.status(QStringLiteral("01"), QStringLiteral("9"));
        QVERIFY(attention.wait(2000));
    }

    // The History, a window of the main window, has the focus: the operator is not looking at the
    // main window, so it asks for attention, and the History stays a window of it. (Qt itself would
    // drop the request, on X11 at least, while the History has the focus.)
    void attentionWhileHistoryActive()
    {
        DoorlinxRig rig;
        QTRY_VERIFY(rig.window->history() && rig.window->history()->isOpen());
        QVERIFY(QMetaObject::invokeMethod(rig.window.get(), "showHistory"));
        auto *history = rig.window->findChild<cHistoryWindow *>();
        QVERIFY(history);
        history->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(history));
        QCOMPARE(history->windowHandle()->transientParent(), rig.window->windowHandle());
        QCOMPARE(QGuiApplication::focusWindow(), history->windowHandle());
        QSignalSpy attention(rig.window.get(), &Doorlinx::attentionRequested);
        rig.status(QStringLiteral("01"), QStringLiteral("8"), &rig.b);
        QVERIFY(attention.wait(2000));
        QCOMPARE(history->windowHandle()->transientParent(), rig.window->windowHandle());
        QCOMPARE(QGuiApplication::focusWindow(), history->windowHandle());
    }

    // Twelve rings at once: five notifications of their own and one summary that opens the overview;
    // as rings end, the waiting ones take the freed places and the summary goes when none waits.
    void coalescedBurst()
    {
        QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("burst-client"));
        cDesktopNotifier notifier(client, QStringLiteral("com.veltrona.doorlinx"));
        QTRY_VERIFY(notifier.isReady());
        const auto ip = [](int i) { return QStringLiteral("10.0.1.%1").arg(i); };
        for (int i = 0; i < 12; ++i)
            notifier.alertChanged(ip(i), QStringLiteral("Door %1").arg(i), cRingAlert::Ringing, QString());
        notifier.missedChanged(ip(20), QStringLiteral("Door 20"), 2, true);
        notifier.missedChanged(ip(21), QStringLiteral("Door 21"), 1, true);
        QTRY_COMPARE(service->notified.size(), 7);
        QTest::qWait(200);
        QCOMPARE(service->notified.size(), 7);
        for (int i = 0; i < 5; ++i)
            QVERIFY(service->latest(QStringLiteral("Door %1 is ringing").arg(i)));
        // Only the doors without a notification of their own are counted, each once.
        const FakeNotifications::Notification *summary = service->latest(QStringLiteral("7 doors ringing"));
        QVERIFY(summary);
        QCOMPARE(summary->actions, (QStringList{"default", "Show overview", "overview", "Show overview"}));
        QCOMPARE(summary->body, QStringLiteral("Door 5, Door 6, Door 7, Door 8, Door 9, Door 10, Door 11"));
        QCOMPARE(summary->hints.value(QStringLiteral("urgency")).toInt(), 2);
        // The misses apart, in a quiet notification of their own that lasts.
        const FakeNotifications::Notification *misses = service->latest(QStringLiteral("2 doors with missed rings"));
        QVERIFY(misses);
        QCOMPARE(misses->body, QStringLiteral("Door 20, Door 21"));
        QCOMPARE(misses->hints.value(QStringLiteral("urgency")).toInt(), 1);
        QCOMPARE(misses->timeout, 0);
        QVERIFY(misses->id != summary->id);
        const uint summaryId = summary->id, missesId = misses->id;
        QSignalSpy overview(&notifier, &cDesktopNotifier::overviewInvoked);
        service->invoke(summaryId, QStringLiteral("overview"));
        QVERIFY(overview.wait(2000));

        notifier.alertChanged(ip(0), QStringLiteral("Door 0"), cRingAlert::None, QString());
        notifier.alertChanged(ip(1), QStringLiteral("Door 1"), cRingAlert::None, QString());
        QTRY_VERIFY(service->latest(QStringLiteral("Door 6 is ringing")));
        QVERIFY(service->latest(QStringLiteral("Door 5 is ringing")));
        QTRY_VERIFY(service->latest(QStringLiteral("5 doors ringing")));
        QCOMPARE(service->latest(QStringLiteral("5 doors ringing"))->replaces, summaryId);
        for (int i = 7; i < 11; ++i)
            notifier.alertChanged(ip(i), QStringLiteral("Door %1").arg(i), cRingAlert::None, QString());
        QTRY_VERIFY(service->latest(QStringLiteral("1 door ringing")));
        QCOMPARE(service->latest(QStringLiteral("1 door ringing"))->body, QStringLiteral("Door 11"));
        notifier.alertChanged(ip(11), QStringLiteral("Door 11"), cRingAlert::None, QString());
        QTRY_VERIFY(service->closed.contains(summaryId));
        QVERIFY(!service->closed.contains(missesId));
        QVERIFY(!service->latest(QStringLiteral("Door 7 is ringing")));

        // Room again: the misses get notifications of their own, and their summary goes.
        for (int i = 2; i < 7; ++i)
            notifier.alertChanged(ip(i), QStringLiteral("Door %1").arg(i), cRingAlert::None, QString());
        QTRY_VERIFY(service->latest(QStringLiteral("2 missed rings: Door 20")));
        QTRY_VERIFY(service->latest(QStringLiteral("Missed ring: Door 21")));
        QTRY_VERIFY(service->closed.contains(missesId));
        QDBusConnection::disconnectFromBus(QStringLiteral("burst-client"));
    }

    // After Open Door the call's notification says "Door opened" for a moment, then the call again.
    void doorOpenedBriefly()
    {
        QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("door-client"));
        {
            cDesktopNotifier notifier(client, QStringLiteral("com.veltrona.doorlinx"));
            QTRY_VERIFY(notifier.isReady());
            const QString ip = QStringLiteral("10.0.2.1");
            notifier.alertChanged(ip, QStringLiteral("Gate"), cRingAlert::Connected, QStringLiteral("17"));
            QTRY_COMPARE(service->notified.size(), 1);
            const uint id = service->lastId;
            notifier.doorOpened(ip);
            QTRY_COMPARE(service->notified.size(), 2);
            QCOMPARE(service->notified.last().body, QStringLiteral("Door opened"));
            QCOMPARE(service->notified.last().replaces, id);
            QTRY_COMPARE_WITH_TIMEOUT(service->notified.size(), 3, 2 * cDesktopNotifier::doorOpenedMs);
            QCOMPARE(service->notified.last().body, QStringLiteral("Call number: 17"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("door-client"));
    }
};

QTEST_MAIN(tst_AlertWindows)
#include "tst_alertwindows.moc"
