// The gateway's window and two desk windows on one broker: a ring answered at one desk window is
// answered at the other, and the gateway's window says it serves.
#include "FakeNotifications.h"
#include "GuiTestSupport.h"
#include "MqttTestSupport.h"
#include "alerts/AlertLogic.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "app/Doorlinx.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;
using FakeNotificationService::FakeNotifications;

namespace {

const QString deviceIp = QStringLiteral("127.0.0.2");

// A window made in a folder of its own, as each place has its own Doorlinx.ini.
std::unique_ptr<Doorlinx> windowIn(const QTemporaryDir &dir, const QByteArray &ini)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile file(QStringLiteral("Doorlinx.ini"));
    if (file.open(QIODevice::WriteOnly))
        file.write(ini);
    file.close();
    auto window = std::make_unique<Doorlinx>();
    QDir::setCurrent(previous);
    return window;
}

QByteArray brokerIni(quint16 port, const char *clientId)
{
    return "[Broker]\nhost=127.0.0.1\nport=" + QByteArray::number(port) + "\nclientId=" + clientId +
           QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

// What the Device Overview of a window shows in the device's Status column.
QString overviewStatus(Doorlinx &window)
{
    const auto *view = window.deviceOverview()->findChild<QTableView *>(QStringLiteral("tv_overview"));
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, cDeviceOverviewModel::Address).data().toString() == deviceIp)
            return model->index(row, cDeviceOverviewModel::Status).data().toString();
    }
    return QString();
}

// The ring notifications and what took their place.
QList<FakeNotifications::Notification> notificationsStarting(const FakeNotifications &service, const QString &summary)
{
    QList<FakeNotifications::Notification> found;
    for (const FakeNotifications::Notification &note : service.notified) {
        if (note.summary.startsWith(summary))
            found << note;
    }
    return found;
}

} // namespace

class tst_DeskWindows : public QObject
{
    Q_OBJECT

private:
    FakeNotificationService::PrivateBus bus;
    std::unique_ptr<FakeNotifications> service;
    QDBusConnection serviceBus{QString()};

private slots:
    void initTestCase();
    void ringAnsweredAtOneDeskWindow();
    void siteDialogMakesADesk();
};

void tst_DeskWindows::initTestCase()
{
    QVERIFY2(bus.start(), "dbus-daemon (package dbus) must be installed");
    // Before any window asks for the session bus, so every one meets this one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toLatin1());
    serviceBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-notifications"));
    QVERIFY(serviceBus.isConnected());
    service = std::make_unique<FakeNotifications>(serviceBus);
    QVERIFY(
        serviceBus.registerObject(FakeNotificationService::objectPath, service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(FakeNotificationService::busName));
}

void tst_DeskWindows::ringAnsweredAtOneDeskWindow()
{
    WorkDir work;
    MqttTestSupport::Broker broker(work.path());
    QVERIFY(broker.start());
    Peer intercom{QHostAddress(deviceIp)};
    const quint16 gatewayPort = freePort();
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
        QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 1, 10000);
        QVERIFY(selector->itemText(0).contains(QLatin1String("Front Door")));
    }

    quint8 seq = 1;
    const auto frame = [&](const char *code, const QString &param) {
        intercom.send(statusFrame(seq++, QLatin1String(code), param).toLatin1(), QHostAddress::LocalHost, gatewayPort);
    };
    frame("4C", QStringLiteral("1"));
    frame("01", QStringLiteral("101"));
    auto *acceptAtReception = reception->findChild<QPushButton *>(QStringLiteral("pb_accept"));
    auto *acceptAtGuard = guard->findChild<QPushButton *>(QStringLiteral("pb_accept"));
    QVERIFY(acceptAtReception && acceptAtGuard);
    QTRY_VERIFY_WITH_TIMEOUT(!acceptAtReception->isHidden(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!acceptAtGuard->isHidden(), 5000);
    // Each window rings in a notification of its own.
    QTRY_COMPARE_WITH_TIMEOUT(notificationsStarting(*service, QStringLiteral("Front Door is ringing")).size(), 3, 5000);
    QSet<uint> rings;
    for (const FakeNotifications::Notification &note :
         notificationsStarting(*service, QStringLiteral("Front Door is ringing")))
        rings.insert(note.id);
    QCOMPARE(rings.size(), 3);
    for (Doorlinx *desk : {reception.get(), guard.get()})
        desk->showDeviceOverview();
    QTRY_COMPARE_WITH_TIMEOUT(overviewStatus(*guard), QStringLiteral("Ringing"), 2000);

    // A call button takes presses only once it has stood a moment (no press meant for another one).
    QTest::qWait(Doorlinx::callButtonHoldMs + 100);
    intercom.drain(100);
    QTest::mouseClick(acceptAtReception, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(guard->statusBar()->currentMessage(), QStringLiteral("Answered at Reception"), 5000);
    // The Guard Room's ring notification becomes "Answered at Reception": in its place, quiet, for a
    // while. Reception, which answered, says nothing of the kind.
    QTRY_COMPARE_WITH_TIMEOUT(notificationsStarting(*service, QStringLiteral("Answered at")).size(), 1, 5000);
    const FakeNotifications::Notification answered =
        notificationsStarting(*service, QStringLiteral("Answered at")).first();
    QCOMPARE(answered.summary, QStringLiteral("Answered at Reception"));
    QCOMPARE(answered.body, QStringLiteral("Front Door"));
    QVERIFY(rings.contains(answered.replaces));
    QCOMPARE(answered.id, answered.replaces);
    QCOMPARE(answered.hints.value(QStringLiteral("urgency")).toInt(), 1);
    QCOMPARE(answered.timeout, noteAnsweredMs);
    QVERIFY(!answered.actions.contains(QStringLiteral("accept")));
    QVERIFY(!service->closed.contains(answered.id));
    // The overview says it too, and offers the ring no longer.
    QTRY_COMPARE_WITH_TIMEOUT(overviewStatus(*guard), QStringLiteral("Answered at Reception"), 2000);
    QVERIFY(!overviewStatus(*reception).startsWith(QLatin1String("Answered")));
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
    // The gateway's and Reception's ring notifications become the call's; the Guard Room's stays
    // the news of where it went, until that expires.
    QTRY_COMPARE_WITH_TIMEOUT(notificationsStarting(*service, QStringLiteral("Front Door is connected")).size(), 2,
                              5000);
    for (const FakeNotifications::Notification &note :
         notificationsStarting(*service, QStringLiteral("Front Door is connected")))
        QVERIFY(rings.contains(note.replaces) && note.replaces != answered.id);
    QCOMPARE(overviewStatus(*guard), QStringLiteral("Answered at Reception"));
    QTRY_VERIFY_WITH_TIMEOUT(service->closed.contains(answered.id), noteAnsweredMs + 3000);
    QCOMPARE(notificationsStarting(*service, QStringLiteral("Answered at")).size(), 1);
    // The call is over: the overview says the device's own state again.
    frame("02", QString());
    QTRY_VERIFY_WITH_TIMEOUT(!overviewStatus(*guard).startsWith(QLatin1String("Answered")), 5000);
    QVERIFY(!QFileInfo::exists(receptionDir.path() + QStringLiteral("/History.db")));
    QVERIFY(noModalLeft());
}

void tst_DeskWindows::siteDialogMakesADesk()
{
    WorkDir dir;
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + '\n');
    Doorlinx window;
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

QTEST_MAIN(tst_DeskWindows)
#include "tst_deskwindows.moc"
