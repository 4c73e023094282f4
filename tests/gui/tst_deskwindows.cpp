// The gateway's window and two desk windows on one broker: a ring answered at one desk window is
// answered at the other, and the gateway's window says it serves.
#include "GuiTestSupport.h"
#include "MqttTestSupport.h"
#include "app/Doorlinx.h"
#include "history/cHistoryCallModel.h"
#include "history/cHistoryModel.h"
#include "history/cHistoryStore.h"
#include "history/cHistoryWindow.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"
#include "site/cSite.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

const QString deviceIp = QStringLiteral("127.0.0.2");

// Made in a folder of its own with its Doorlinx.ini, as each place has its own.
template<typename Make> auto madeIn(const QTemporaryDir &dir, const QByteArray &ini, Make make)
{
    // The working directory belongs to the whole process, so it is put back once make has run.
    // Whatever make opens by a relative name must therefore be opened before it returns.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile file(QStringLiteral("Doorlinx.ini"));
    // WriteOnly empties an ini left by an earlier call, while the folder's other files stay. A
    // gateway made a second time in the same folder thus starts from the same settings and still
    // finds its History.db.
    if (file.open(QIODevice::WriteOnly))
        file.write(ini);
    // Closed before make runs, so that the text is in the file and not in a buffer when the new
    // object reads it.
    file.close();
    auto made = make();
    QDir::setCurrent(previous);
    return made;
}

std::unique_ptr<Doorlinx> windowIn(const QTemporaryDir &dir, const QByteArray &ini)
{
    return madeIn(dir, ini, [] { return std::make_unique<Doorlinx>(); });
}

// A broker drops a connected client when another connects with the same id, so each place passes a
// prefix of its own, and the process id keeps parallel runs apart: "doorlinx-gw-" in process 4321
// gives clientId=doorlinx-gw-4321. The closing line end lets a further section follow directly.
QByteArray brokerIni(quint16 port, const char *clientId)
{
    return "[Broker]\nhost=127.0.0.1\nport=" + QByteArray::number(port) + "\nclientId=" + clientId +
           QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

// Searches the window's whole object tree for the exact text, the & of the mnemonic included.
// Gives null if no action matches, so callers check the result before they use it.
QAction *actionOf(QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A headless gateway in its own folder.
std::unique_ptr<cSite> gatewayIn(const QTemporaryDir &dir, const QByteArray &ini)
{
    // Started and given its device list while the gateway's folder is still the working directory,
    // for madeIn leaves that folder as soon as this returns.
    return madeIn(dir, ini, [] {
        auto site = std::make_unique<cSite>();
        site->start();
        site->updateDeviceList();
        return site;
    });
}

cEvent storedEvent(const QDateTime &time, const QString &name, const QString &ip, cEventKind kind)
{
    cEvent event;
    event.time = time;
    event.deviceName = name;
    event.deviceIp = ip;
    event.kind = kind;
    return event;
}

} // namespace

// Each test sets up its own folders and windows, and a broker where it needs one, so none relies
// on what another left behind. Each ends by checking that no modal dialog is still open.
class tst_DeskWindows : public QObject
{
    Q_OBJECT

private slots:
    void ringAnsweredAtOneDeskWindow();
    void siteDialogMakesADesk();
    void historyOnADeskReadsTheGateways();
    void deskManagesTheListWhereAllowed();
};

// The ring goes by datagram from the intercom to the gateway and over the broker to both desks.
// The answer takes the way back: a click at one desk, the broker, the gateway, and one command to
// the intercom.
void tst_DeskWindows::ringAnsweredAtOneDeskWindow()
{
    WorkDir work;
    MqttTestSupport::Broker broker(work.path());
    QVERIFY(broker.start());
    Peer intercom{QHostAddress(deviceIp)};
    // Chosen before the gateway exists, because its ini and the frames sent to it below need the
    // same number.
    const quint16 gatewayPort = freePort();
    // Declared ahead of the windows: locals are destroyed in reverse order, so the folders and the
    // broker outlive the windows that use them.
    QTemporaryDir gatewayDir, receptionDir, guardDir;
    auto gateway =
        windowIn(gatewayDir, "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(gatewayPort) + '\n' +
                                 brokerIni(broker.port(), "doorlinx-gw-") + "[Desks]\nserve=true\n" +
                                 deviceListIni({{QStringLiteral("Front Door"), deviceIp,
                                                 QString::number(intercom.port()), QStringLiteral("4711")}}));
    auto reception = windowIn(receptionDir, "[Site]\nsource=broker\ndeskName=Reception\n" +
                                                brokerIni(broker.port(), "doorlinx-reception-"));
    auto guard = windowIn(guardDir,
                          "[Site]\nsource=broker\ndeskName=Guard Room\n" + brokerIni(broker.port(), "doorlinx-guard-"));
    for (Doorlinx *window : {gateway.get(), reception.get(), guard.get()})
        window->show();

    QTRY_VERIFY_WITH_TIMEOUT(gateway->statusBar()->currentMessage().contains(QLatin1String("Desks: serving doorlinx")),
                             10000);
    // The desks list the gateway's device in their selector.
    for (Doorlinx *desk : {reception.get(), guard.get()}) {
        auto *selector = desk->findChild<QComboBox *>(QStringLiteral("cb_device"));
        QVERIFY(selector);
        // The desks' own ini files name no device, so this one entry can have come only from the
        // gateway.
        QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 1, 10000);
        QVERIFY(selector->itemText(0).contains(QLatin1String("Front Door")));
    }

    // Counts up with each frame, so the three frames of this test carry 1, 2 and 3.
    quint8 seq = 1;
    const auto frame = [&](const char *code, const QString &param) {
        intercom.send(statusFrame(seq++, QLatin1String(code), param).toLatin1(), QHostAddress::LocalHost, gatewayPort);
    };
    frame("4C", QStringLiteral("1"));
    frame("01", QStringLiteral("101"));
    auto *acceptAtReception = reception->findChild<QPushButton *>(QStringLiteral("pb_accept"));
    auto *acceptAtGuard = guard->findChild<QPushButton *>(QStringLiteral("pb_accept"));
    QVERIFY(acceptAtReception && acceptAtGuard);
    // isHidden() asks about the button's own state and not whether its parents are showing, so
    // this holds wherever the button sits in the window.
    QTRY_VERIFY_WITH_TIMEOUT(!acceptAtReception->isHidden(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!acceptAtGuard->isHidden(), 5000);

    // A call button takes presses only once it has stood a moment (no press meant for another one).
    QTest::qWait(Doorlinx::callButtonHoldMs + 100);
    // Throws away what the intercom has received so far, so that the count below covers only what
    // the click sets off.
    intercom.drain(100);
    QTest::mouseClick(acceptAtReception, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(guard->statusBar()->currentMessage(), QStringLiteral("Answered at Reception"), 5000);
    // A matching datagram adds 1 and any other adds 0. A total of 0 would mean the click never
    // reached the intercom, and 2 that the call was accepted twice.
    int accepts = 0;
    for (const QByteArray &datagram : intercom.drain(300))
        accepts += datagram.startsWith("KSRCMD") && datagram.contains("r2000");
    QCOMPARE(accepts, 1);
    // The intercom connects the call: every window shows it.
    frame("05", QStringLiteral("101"));
    for (Doorlinx *window : {gateway.get(), reception.get(), guard.get()}) {
        auto *hangUp = window->findChild<QPushButton *>(QStringLiteral("pb_hangUp"));
        auto *hangUp2 = window->findChild<QPushButton *>(QStringLiteral("pb_hangUp2"));
        QVERIFY(hangUp && hangUp2);
        QTRY_VERIFY_WITH_TIMEOUT(!hangUp->isHidden() || !hangUp2->isHidden(), 5000);
    }
    // A desk keeps no history file of its own, not even after a ring it has answered.
    QVERIFY(!QFileInfo::exists(receptionDir.path() + QStringLiteral("/History.db")));
    // The gateway keeps the list and the expert frames to itself by default, and the desks say so.
    for (Doorlinx *desk : {reception.get(), guard.get()}) {
        for (const QString &text : {QStringLiteral("&Manage Devices"), QStringLiteral("&Advanced Controls")}) {
            QAction *action = actionOf(desk, text);
            QVERIFY(action);
            QVERIFY(!action->isEnabled());
            QCOMPARE(action->statusTip(), QStringLiteral("Managed at the gateway"));
        }
    }
    QVERIFY(noModalLeft());
}

void tst_DeskWindows::siteDialogMakesADesk()
{
    WorkDir dir;
    // Holds no Site and no Broker section, so the values read back at the end can only come from
    // the dialog.
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + '\n');
    Doorlinx window;
    // Set up before siteSettings is invoked, since that call returns only when the dialog has
    // closed. What was seen of the dialog is read afterwards.
    auto seen = answerModal([](QWidget *modal) {
        modal->findChild<QRadioButton *>(QStringLiteral("rb_broker"))->setChecked(true);
        field(modal, QStringLiteral("le_deskName"))->setText(QStringLiteral("Guard Room"));
        field(modal, QStringLiteral("le_host"))->setText(QStringLiteral("broker.example"));
        field(modal, QStringLiteral("le_port"))->setText(QStringLiteral("8883"));
        button(modal, QStringLiteral("OK"))->click();
    });
    QMetaObject::invokeMethod(&window, "siteSettings");
    QCOMPARE(seen->title, QStringLiteral("Site"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("The site changes at the next start"));
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Site/source")).toString(), QStringLiteral("broker"));
    QCOMPARE(ini.value(QStringLiteral("Site/deskName")).toString(), QStringLiteral("Guard Room"));
    QCOMPARE(ini.value(QStringLiteral("Broker/host")).toString(), QStringLiteral("broker.example"));
    QCOMPARE(ini.value(QStringLiteral("Broker/port")).toString(), QStringLiteral("8883"));
    QVERIFY(noModalLeft());
}

// The gateway's file is filled before the gateway starts. The desk then has to get every row over
// the broker, which is why the row counts are waited for and not compared at once.
void tst_DeskWindows::historyOnADeskReadsTheGateways()
{
    WorkDir work;
    MqttTestSupport::Broker broker(work.path());
    QVERIFY(broker.start());
    const QString backDoor = QStringLiteral("127.0.0.3");
    QTemporaryDir gatewayDir, deskDir;
    {
        // More rings than two pages hold, and a few door openings of a second device.
        cHistoryStore store(gatewayDir.path() + QStringLiteral("/History.db"));
        QVERIFY(store.open());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The rings lie from 610 to 11 minutes back and the door openings below from 10 minutes to
        // 1 minute back. Newest first, rows 0 to 9 are therefore the Back Door's and rows 10 to
        // 609 the Front Door's.
        for (int i = 0; i < 600; ++i)
            store.append(
                storedEvent(now.addSecs(-60LL * (610 - i)), QStringLiteral("Front Door"), deviceIp, cEventKind::Ring));
        for (int i = 0; i < 10; ++i)
            store.append(
                storedEvent(now.addSecs(-60LL * (10 - i)), QStringLiteral("Back Door"), backDoor, cEventKind::Door));
        // Written out here, and the store goes at the end of this block, so the gateway later
        // opens a complete file that nothing else holds.
        QVERIFY(store.flush());
    }
    const QByteArray gatewayIni =
        "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + '\n' +
        brokerIni(broker.port(), "doorlinx-gw-") + "[Desks]\nserve=true\n" +
        deviceListIni({{QStringLiteral("Front Door"), deviceIp, QString::number(freePort()), QStringLiteral("4711")},
                       {QStringLiteral("Back Door"), backDoor, QString::number(freePort()), QStringLiteral("4712")}});
    auto gateway = gatewayIn(gatewayDir, gatewayIni);
    auto desk = windowIn(deskDir, "[Site]\nsource=broker\ndeskName=Reception\n" +
                                      brokerIni(broker.port(), "doorlinx-reception-"));
    desk->show();
    auto *selector = desk->findChild<QComboBox *>(QStringLiteral("cb_device"));
    QVERIFY(selector);
    QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 2, 10000);

    QMetaObject::invokeMethod(desk.get(), "showHistory");
    auto *history = desk->findChild<cHistoryWindow *>();
    QVERIFY(history && history->isVisible());
    cHistoryModel *events = history->model();
    // The first page, then the next as the table scrolls on: rows only the gateway's file holds.
    QTRY_COMPARE_WITH_TIMEOUT(events->rowCount(), cHistoryModel::pageSize, 5000);
    QCOMPARE(events->eventAt(0).event.deviceIp, backDoor);
    QCOMPARE(history->stateText(), QString());
    QVERIFY(events->canFetchMore({}));
    // Called directly in place of scrolling. The empty index stands for the root of the table, and
    // the rows arrive later.
    events->fetchMore({});
    QTRY_COMPARE_WITH_TIMEOUT(events->rowCount(), 2 * cHistoryModel::pageSize, 5000);
    QCOMPARE(events->eventAt(2 * cHistoryModel::pageSize - 1).event.kind, cEventKind::Ring);

    // The filters narrow what the gateway serves.
    auto *device = history->findChild<QComboBox *>(QStringLiteral("cb_historyDevice"));
    QVERIFY(device);
    // The entries carry the device's address as their data, so the choice does not depend on the
    // order of the list.
    device->setCurrentIndex(device->findData(backDoor));
    QTRY_COMPARE_WITH_TIMEOUT(events->rowCount(), 10, 5000);
    QCOMPARE(events->eventAt(9).event.deviceIp, backDoor);
    // Both filters apply together: the Back Door has door openings only, so asking for its rings
    // leaves nothing.
    history->setKinds({cEventKind::Ring});
    QTRY_COMPARE_WITH_TIMEOUT(events->rowCount(), 0, 5000);
    // An empty set of kinds lets every kind through, and the first entry of the selector every
    // device. The export below relies on both, as it expects all 610 rows.
    history->setKinds({});
    device->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(events->rowCount(), cHistoryModel::pageSize, 5000);

    // The export asks page after page: all 610 rows, newest first.
    const QString csv = work.path() + QStringLiteral("/desk.csv");
    // Watching before the export starts, so the signal cannot be missed. exportTo only tells that
    // the export has begun; the signal's first argument tells whether it succeeded.
    QSignalSpy exported(history, &cHistoryWindow::exported);
    QVERIFY(history->exportTo(csv));
    QTRY_COMPARE_WITH_TIMEOUT(exported.size(), 1, 10000);
    QCOMPARE(exported.first().first().toBool(), true);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + 610 + 1); // the header, the rows, and after the last line end nothing
    QVERIFY(lines.at(1).contains(backDoor.toLatin1()));
    QVERIFY(lines.at(610).contains(deviceIp.toLatin1()));

    // The calls the rings make, paged the same way.
    history->setView(cHistoryWindow::CallsView);
    cHistoryCallModel *calls = history->callModel();
    QTRY_COMPARE_WITH_TIMEOUT(calls->rowCount(), cHistoryCallModel::pageSize, 5000);
    // The ten door openings are newer than any ring, yet the first call is the Front Door's: a
    // door opening alone makes no call.
    QCOMPARE(calls->callAt(0).start.deviceIp, deviceIp);
    calls->fetchMore({});
    QTRY_COMPARE_WITH_TIMEOUT(calls->rowCount(), 2 * cHistoryCallModel::pageSize, 5000);

    // The gateway gone: the window says so instead of showing an empty history, and comes back.
    gateway.reset();
    QTRY_VERIFY_WITH_TIMEOUT(history->stateText().contains(QLatin1String("the gateway is not connected")), 10000);
    QCOMPARE(calls->rowCount(), 0);
    auto *notice = history->findChild<QLabel *>(QStringLiteral("lbl_historyState"));
    QVERIFY(notice && notice->isVisible());
    // The same folder and ini bring back the same client id and the same History.db. Nothing is
    // done at the desk, so its calls must load again by themselves.
    gateway = gatewayIn(gatewayDir, gatewayIni);
    QTRY_COMPARE_WITH_TIMEOUT(calls->rowCount(), cHistoryCallModel::pageSize, 10000);
    QCOMPARE(history->stateText(), QString());
    QVERIFY(!QFileInfo::exists(deskDir.path() + QStringLiteral("/History.db")));
    QVERIFY(noModalLeft());
}

namespace {

// Manage Devices on `window`, one sub-dialog answered by `fill` after pressing `which`, then Close.
void manageOnce(Doorlinx *window, const QString &which, const std::function<void(QWidget *)> &fill)
{
    // Two dialogs, one inside the other. The answer to the inner one is set up before the click
    // that opens it, because the click returns only after the inner dialog has closed; only then
    // can Close be pressed on the outer one.
    auto manage = answerModal([which, fill](QWidget *dialog) {
        auto sub = answerModal(fill);
        button(dialog, which)->click();
        button(dialog, QStringLiteral("Close"))->click();
    });
    QMetaObject::invokeMethod(window, "manageDevices");
}

} // namespace

// Differs from the first test's gateway by allowExpert=true, which opens both the device list and
// the expert frames to the desks.
void tst_DeskWindows::deskManagesTheListWhereAllowed()
{
    WorkDir work;
    MqttTestSupport::Broker broker(work.path());
    QVERIFY(broker.start());
    Peer intercom{QHostAddress(deviceIp)};
    QTemporaryDir gatewayDir, deskDir;
    auto gateway =
        gatewayIn(gatewayDir, "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + '\n' +
                                  brokerIni(broker.port(), "doorlinx-gw-") + "[Desks]\nserve=true\nallowExpert=true\n" +
                                  deviceListIni({{QStringLiteral("Front Door"), deviceIp,
                                                  QString::number(intercom.port()), QStringLiteral("4711")}}));
    auto desk = windowIn(deskDir, "[Site]\nsource=broker\ndeskName=Reception\n" +
                                      brokerIni(broker.port(), "doorlinx-reception-"));
    desk->show();
    auto *selector = desk->findChild<QComboBox *>(QStringLiteral("cb_device"));
    QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 1, 10000);
    QAction *manage = actionOf(desk.get(), QStringLiteral("&Manage Devices"));
    QVERIFY(manage);
    // Waited for, since the permission comes from the gateway and need not arrive together with
    // the list.
    QTRY_VERIFY_WITH_TIMEOUT(manage->isEnabled(), 5000);
    QVERIFY(manage->statusTip() != QStringLiteral("Managed at the gateway"));

    // Added at the desk: the gateway stores it with the passcode typed, every desk lists it.
    manageOnce(desk.get(), QStringLiteral("&Add Device"), [](QWidget *dialog) {
        field(dialog, QStringLiteral("le_name"))->setText(QStringLiteral("Back Door"));
        field(dialog, QStringLiteral("le_ip"))->setText(QStringLiteral("127.0.0.3"));
        field(dialog, QStringLiteral("le_port"))->setText(QStringLiteral("5000"));
        field(dialog, QStringLiteral("le_passcode"))->setText(QStringLiteral("12"));
        button(dialog, QStringLiteral("Add"))->click();
    });
    QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 2, 5000);
    SIP_Device *added = gateway->device(QStringLiteral("127.0.0.3"));
    QVERIFY(added);
    // The two digits typed are filled up with F to four characters, so 12 is stored as 12FF.
    QCOMPARE(added->passcode(), QStringLiteral("12FF"));

    // Edited at the desk with the passcode left empty: the gateway keeps its own.
    QSignalSpy listed(desk.get(), &Doorlinx::deviceListUpdated);
    manageOnce(desk.get(), QStringLiteral("&Edit Device"), [](QWidget *dialog) {
        QCOMPARE(field(dialog, QStringLiteral("le_passcode"))->text(), QString());
        field(dialog, QStringLiteral("le_port"))->setText(QStringLiteral("5002"));
        button(dialog, QStringLiteral("Apply"))->click();
    });
    // The device is looked up afresh on each try and not through the earlier pointer, so nothing
    // here relies on that object surviving the edit.
    QTRY_COMPARE_WITH_TIMEOUT(gateway->device(QStringLiteral("127.0.0.3"))->port(), quint16(5002), 5000);
    QCOMPARE(gateway->device(QStringLiteral("127.0.0.3"))->passcode(), QStringLiteral("12FF"));

    // A frame from the desk's Advanced Controls: built at the gateway, with the passcode only it has.
    // (Once the edited list has reached the desk: a new list selects the first device again.)
    QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 5000);
    QMetaObject::invokeMethod(desk.get(), "showAdvancedControls");
    auto *controls = desk->findChild<QWidget *>(QStringLiteral("cAdvancedControls"));
    // The window may have no parent, in which case the search below the desk misses it and the
    // top-level windows are searched by name.
    if (!controls) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("cAdvancedControls"))
                controls = widget;
        }
    }
    QVERIFY(controls && controls->isVisible());
    auto *device = controls->findChild<QComboBox *>(QStringLiteral("cb_device"));
    // Only the Front Door has a Peer listening, so the frame has to go there.
    device->setCurrentIndex(device->findData(deviceIp));
    intercom.drain(100);
    controls->findChild<QPushButton *>(QStringLiteral("pb_relay1"))->click();
    QList<QByteArray> frames;
    // The condition is evaluated again and again, and each drain takes the datagrams out of the
    // socket. Adding them to the list keeps those an earlier try has read.
    QTRY_VERIFY_WITH_TIMEOUT(!(frames += intercom.drain(100)).isEmpty(), 5000);
    // 4711 stands only in the gateway's ini, so a frame that carries it cannot have been built
    // from what the desk knows.
    QVERIFY2(frames.first().startsWith("KSREM") && frames.first().contains("1004711"), frames.first().constData());
    QVERIFY(noModalLeft());
}

QTEST_MAIN(tst_DeskWindows)
#include "tst_deskwindows.moc"
