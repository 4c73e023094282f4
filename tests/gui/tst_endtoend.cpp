// The real main window against the intercom simulator, run as a process of its own, over real UDP
// on loopback: what an operator sees when the client talks to devices.
#include "GuiTestSupport.h"

#include "DoorlinxConfig.h"
#include "app/Doorlinx.h"
#include "base/PasscodeScrambler.h"
#include "monitor/cStatusWindow.h"
#include "protocol/FrameCodec.h"
#include "widgets/cPressGuard.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QUdpSocket>

using namespace TestSupport;

namespace {

// Matched with contains(), so just this one colour of the LED style sheet has to stay the same;
// the rest of the gradient may change without touching these tests.
const QString greenLed = QStringLiteral("rgba(0, 214, 0, 255)");
const QString redLed = QStringLiteral("rgba(237, 0, 0, 255)");

// An unset and an empty variable both fall back to the current directory. A value of "build" gives
// "build/sim/doorlinx-sim", and a relative result like this depends on the directory that is
// current when the process starts.
QString simulatorPath()
{
    const QString dir = qEnvironmentVariable("DOORLINX_BINARY_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral(".") : dir).filePath(QStringLiteral("sim/doorlinx-sim"));
}

// One entry of the device list that init() writes to the settings file. The passcode is plain text
// here and gets scrambled on writing; the simulator's printed frames show it plain again, directly
// in front of the command.
struct DeviceEntry
{
    QString name, ip, passcode;
    quint16 port;
};

} // namespace

// init() writes one Doorlinx.ini that both sides read: the main window in this process and the
// simulator as a child process. A test starts the pair with startClientAndSimulator(), steers the
// simulator by lines on its standard input, and then compares two views of the same exchange: the
// widgets of the client and the frames the simulator printed. cleanup() takes everything down
// again, so no test depends on the one before.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void identification();
    void outgoingCallOpenDoorHangUp();
    void incomingCall_data();
    void incomingCall();
    void repetitionAndNoAcknowledgement();
    void timeoutAndBackOnline();
    void resetRestartsIdentification();
    void statusWindowAndLogFile();
    void simulatorEnds_data();
    void simulatorEnds();

private:
    void startClientAndSimulator(const QStringList &extraArguments = {});
    void command(const QString &line);
    // qFatal() ends the whole test program, so the pointer returned is never null and callers use
    // it without a check.
    template<typename T> T *widget(const char *name)
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QString text(const char *name) { return widget<QLineEdit>(name)->text(); }
    bool shown(const char *name) { return widget<QPushButton>(name)->isVisible(); }
    // As a person does: once the button has been there long enough to take a click.
    void click(const char *name)
    {
        auto *button = widget<QPushButton>(name);
        // The guard is tested before it is used, so a window without one fails the check instead
        // of crashing. The wait ends as soon as the guard lets go of this particular button.
        const auto *guard = window->findChild<cPressGuard *>(QStringLiteral("callButtonGuard"));
        QTRY_VERIFY(guard && !guard->holds(button));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString simulatorOutput();
    QAbstractItemModel *statusRows();
    // Rows of the status window (newest first) as "status|param".
    QStringList statusMessages();

    // Members are destroyed in reverse order, so the simulator goes before the window and the
    // window before the directory, just as cleanup() does it.
    std::unique_ptr<WorkDir> workDir;
    std::unique_ptr<Doorlinx> window;
    std::unique_ptr<QProcess> simulator;
    // Raw output of the simulator since init(), start-up included. It grows while the event loop
    // runs.
    QByteArray simulatorLog;
    QList<DeviceEntry> devices;
};

void tst_EndToEnd::init()
{
    // Comes first because "Doorlinx.ini" and "Logs/" are relative names and must resolve inside
    // this directory.
    workDir = std::make_unique<WorkDir>();
    simulatorLog.clear();
    // Both devices are on loopback, told apart by address. Ports are looked up afresh for each
    // test. The passcodes differ so that a printed frame shows its device: "1234..." is Front
    // Door, "2580..." is Garage.
    devices = {{QStringLiteral("Front Door"), QStringLiteral("127.0.0.2"), QStringLiteral("1234"),
                freePort(QHostAddress(QStringLiteral("127.0.0.2")))},
               {QStringLiteral("Garage"), QStringLiteral("127.0.0.3"), QStringLiteral("2580"),
                freePort(QHostAddress(QStringLiteral("127.0.0.3")))}};

    // The client's own file format, passcodes scrambled with the installation's key.
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Client/ip"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Client/port"), QString::number(freePort(QHostAddress(QStringLiteral("127.0.0.1")))));
    // This text returns in le_hw, followed by the version, and as the parameter of the "Device
    // type" row in the status window.
    ini.setValue(QStringLiteral("HardwareID/A1"), QStringLiteral("Simulated intercom"));
    ini.beginGroup(QStringLiteral("DeviceList"));
    ini.beginWriteArray(QStringLiteral("device"));
    for (int i = 0; i < devices.size(); ++i) {
        const DeviceEntry &d = devices.at(i);
        // Has to be set before the values of an entry. QSettings counts array entries from 1 in
        // the file, so i = 0 is stored under device/1. No size was given, so endArray() stores it
        // from the indexes used.
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("name"), d.name);
        ini.setValue(QStringLiteral("ip"), d.ip);
        ini.setValue(QStringLiteral("port"), d.port);
        // The device's own address goes into the scrambling, so a scrambled passcode belongs to
        // its entry and cannot be copied to another one.
        ini.setValue(QStringLiteral("authentication"),
                     scramblePasscode(d.passcode, d.ip, QString::fromLatin1(DoorlinxConfig::passcodeKey), false));
    }
    ini.endArray();
    ini.endGroup();
    // Puts the file on disk before the window or the simulator process opens it.
    ini.sync();
}

void tst_EndToEnd::cleanup()
{
    // The pointer is null when a test failed before the start, and the process has already ended
    // in simulatorEnds(). Otherwise it gets 5 s to stop by itself before it is killed.
    if (simulator && simulator->state() != QProcess::NotRunning) {
        simulator->terminate();
        if (!simulator->waitForFinished(5000))
            simulator->kill();
    }
    simulator.reset();
    window.reset();
    workDir.reset();
    // Last on purpose: a failing QVERIFY returns at once and would skip any clean-up placed after
    // it.
    QVERIFY(noModalLeft());
}

// Returns once both devices are identified, so a test can compare the fields of the selected
// device straight away. Extra arguments go behind the fixed ones.
void tst_EndToEnd::startClientAndSimulator(const QStringList &extraArguments)
{
    // The client first, so it listens when the devices introduce themselves.
    window = std::make_unique<Doorlinx>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    simulator = std::make_unique<QProcess>();
    // Error output joins standard output, so one log holds both.
    simulator->setProcessChannelMode(QProcess::MergedChannels);
    // Connected before the start so that no early line is lost. The lambda runs from the event
    // loop, mostly during the QTRY waits; output read right after a command may therefore lack its
    // effect.
    connect(simulator.get(), &QProcess::readyRead, this, [this]() { simulatorLog += simulator->readAll(); });
    // The child inherits the current directory, so this relative name leads it to the file written
    // by init().
    simulator->start(simulatorPath(),
                     QStringList{QStringLiteral("--ini"), QStringLiteral("Doorlinx.ini"), QStringLiteral("--keepalive"),
                                 QStringLiteral("5"), QStringLiteral("--answer-after"), QStringLiteral("1")} +
                         extraArguments);
    QVERIFY2(simulator->waitForStarted(5000),
             qPrintable(simulatorPath() + QLatin1Char(' ') + simulator->errorString()));

    // Started when both devices are identified.
    QTRY_COMPARE_WITH_TIMEOUT(text("le_hw"), QStringLiteral("Simulated intercom  v1.3"), 10000);
    // le_hw speaks for the selected device alone. "a0FFB" is counted without a passcode in front,
    // so frames of both devices add up to the 2 needed.
    QTRY_VERIFY_WITH_TIMEOUT(simulatorOutput().count(QLatin1String("a0FFB")) >= 2, 10000);
}

// The newline completes the command. Returning means that the bytes were handed over, not that the
// simulator has acted on them; a test that depends on this waits for the echo, such as "> drop 1
// 50", or for the effect.
void tst_EndToEnd::command(const QString &line)
{
    simulator->write(line.toLocal8Bit() + '\n');
    simulator->waitForBytesWritten(1000);
}

// Holds everything since the start of the test, so counts taken from it include the frames of the
// identification.
QString tst_EndToEnd::simulatorOutput()
{
    return QString::fromLocal8Bit(simulatorLog);
}

// Looks through the top-level widgets, as the status window is not reached through the main window
// here. Gives null when there is no such window or it has no table; the model stays the property
// of others.
QAbstractItemModel *tst_EndToEnd::statusRows()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *status = qobject_cast<cStatusWindow *>(top)) {
            if (auto *table = status->findChild<QTableView *>(QStringLiteral("tv_status")))
                return table->model();
        }
    }
    return nullptr;
}

// Status "OEM BUS" with parameter "bus 7" becomes "OEM BUS|bus 7", and a status without a
// parameter keeps the bar, as in "Reset|". contains() and indexOf() on the list match whole rows,
// so that bar has to be in the text searched for. Without a model the list is empty.
QStringList tst_EndToEnd::statusMessages()
{
    QStringList rows;
    QAbstractItemModel *model = statusRows();
    for (int r = 0; model && r < model->rowCount(); ++r)
        rows << model->index(r, 3).data().toString() + QLatin1Char('|') + model->index(r, 4).data().toString();
    return rows;
}

void tst_EndToEnd::identification()
{
    startClientAndSimulator();
    QCOMPARE(text("le_ip"), QStringLiteral("127.0.0.2"));
    QCOMPARE(text("le_sw"), QStringLiteral("V2.10"));
    QCOMPARE(text("le_remoteConnection"), QStringLiteral("Online (SIM-2)"));
    QCOMPARE(text("le_deviceStatus"), QStringLiteral("SIP registered"));
    QVERIFY(shown("pb_call"));

    // The second device got its own exchange: select it.
    widget<QComboBox>("cb_device")->setCurrentIndex(1);
    // The fields are refilled after the selection, so the first look at the new device waits.
    QTRY_COMPARE(text("le_ip"), QStringLiteral("127.0.0.3"));
    QTRY_COMPARE(text("le_hw"), QStringLiteral("Simulated intercom  v1.3"));
    QCOMPARE(text("le_remoteConnection"), QStringLiteral("Online (SIM-3)"));

    // The frames the simulator printed carry the passcodes it read from the client's file.
    const QString out = simulatorOutput();
    QVERIFY2(out.contains(QLatin1String("1234a0FFC")) && out.contains(QLatin1String("2580a0FFB")), qPrintable(out));
}

void tst_EndToEnd::outgoingCallOpenDoorHangUp()
{
    startClientAndSimulator();
    click("pb_call"); // "Central Call": r1740
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("Calling"), 6000);
    QVERIFY(shown("pb_hangUp"));
    QVERIFY(!shown("pb_call"));
    QCOMPARE(text("le_callNumber"), QStringLiteral("116"));
    // Nobody clicks for this step: the simulator answers the call itself, as set by
    // "--answer-after" at the start.
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("Connected"), 8000);
    QVERIFY(shown("pb_openDoor") && shown("pb_hangUp2"));

    click("pb_openDoor"); // relay 1 for 2 seconds
    // The relay is on for 2 s only, so green has to be awaited right after the click; the later
    // wait for red shows that it drops out again with no second command.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>("pb_relay1")->styleSheet().contains(greenLed), 4000);
    QTRY_COMPARE_WITH_TIMEOUT(text("le_ioCallIndex"), QStringLiteral("116 (Remote)"), 4000);
    QVERIFY(widget<QPushButton>("pb_relay2")->styleSheet().contains(redLed));
    QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>("pb_relay1")->styleSheet().contains(redLed), 8000);
    // Opening the door must not end the call.
    QCOMPARE(text("le_deviceStatus"), QStringLiteral("Connected"));

    click("pb_hangUp2");
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("SIP registered"), 6000);
    QCOMPARE(text("le_callNumber"), QStringLiteral("-"));
    QVERIFY(shown("pb_call"));
    // Every command was acknowledged at once: nothing was repeated.
    QCOMPARE(simulatorOutput().count(QLatin1String("1234r1740")), 1);
}

void tst_EndToEnd::incomingCall_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("after");
    QTest::addRow("accept") << QStringLiteral("pb_accept") << QStringLiteral("Connected");
    QTest::addRow("refuse") << QStringLiteral("pb_refuse") << QStringLiteral("SIP registered");
}

void tst_EndToEnd::incomingCall()
{
    QFETCH(QString, button);
    QFETCH(QString, after);
    startClientAndSimulator();
    // The quotes keep the two words of the device name together; what follows them is the caller's
    // text, expected in le_callNumber as "Mr Smith". Other commands address the device by its
    // number instead.
    command(QStringLiteral("ring \"Front Door\" Mr Smith"));
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("Ringing"), 6000);
    QCOMPARE(text("le_callNumber"), QStringLiteral("Mr Smith"));
    QVERIFY(shown("pb_accept") && shown("pb_refuse"));

    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // during the whole click.
    click(button.toLatin1().constData());
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), after, 6000);
    // A refused call is over already, while an accepted one still has to be ended. Both ways meet
    // again at the last check, where the number is back to "-".
    if (after == QLatin1String("Connected")) {
        QCOMPARE(text("le_callNumber"), QStringLiteral("Mr Smith"));
        // The door side ends the call.
        command(QStringLiteral("hangup 1"));
        QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("SIP registered"), 6000);
    }
    QCOMPARE(text("le_callNumber"), QStringLiteral("-"));
}

void tst_EndToEnd::repetitionAndNoAcknowledgement()
{
    startClientAndSimulator();
    // Without the status window statusMessages() would stay empty, and the wait for the report
    // further down would run out with a misleading failure.
    QVERIFY(statusRows());
    // Half the frames lost: the first transmission goes unanswered, its repetition gets through.
    command(QStringLiteral("drop 1 50"));
    // The echo shows that the loss is in force before the click sends its frame.
    QTRY_VERIFY(simulatorOutput().contains(QLatin1String("> drop 1 50")));
    click("pb_call");
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("Calling"), 6000);
    const QString out = simulatorOutput();
    // Two transmissions, one of them dropped: the repetition carried the call. The two dots in the
    // pattern stand for the two characters between the command and the closing quote.
    QCOMPARE(out.count(QLatin1String("1234r1740")), 2);
    QCOMPARE(out.count(QRegularExpression(QStringLiteral("1234r1740..\"  dropped"))), 1);
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("Connected"), 8000);

    // A device that answers nothing: four transmissions, then one report.
    command(QStringLiteral("drop 1 100"));
    QTRY_VERIFY(simulatorOutput().contains(QLatin1String("> drop 1 100")));
    click("pb_hangUp2");
    // In the report the client's address in hex stands directly before the command, whereas the
    // simulator prints the passcode there.
    const QString key = ipToHex(QStringLiteral("127.0.0.1")) + QStringLiteral("r3000");
    QTRY_VERIFY_WITH_TIMEOUT(statusMessages().contains(QStringLiteral("Remote not acknowldeged|") + key), 12000);
    // The first transmission plus three repetitions make exactly four; a fifth would fail here,
    // and a second report would fail in the next check.
    QCOMPARE(simulatorOutput().count(QRegularExpression(QStringLiteral("1234r3000..\"  dropped"))), 4);
    QCOMPARE(statusMessages().count(QStringLiteral("Remote not acknowldeged|") + key), 1);
    // The hang-up never reached the device, so the client must not assume that the call has ended.
    QCOMPARE(text("le_deviceStatus"), QStringLiteral("Connected"));
}

void tst_EndToEnd::timeoutAndBackOnline()
{
    startClientAndSimulator();
    // Silent for longer than the 30 s watchdog; the other device goes on.
    command(QStringLiteral("silent 1 33"));
    QTRY_COMPARE_WITH_TIMEOUT(text("le_remoteConnection"), QStringLiteral("Timeout"), 66000);
    // A timeout also withdraws the registration. The silence outlasts the watchdog by only about 3
    // s, so this check follows immediately, before the device is heard again.
    QCOMPARE(text("le_deviceStatus"), QStringLiteral("SIP unregistered"));
    // The second device shows no counters, so the timeout was counted for the silent device alone.
    widget<QComboBox>("cb_device")->setCurrentIndex(1);
    QTRY_COMPARE(text("le_remoteConnection"), QStringLiteral("Online (SIM-3)"));
    widget<QComboBox>("cb_device")->setCurrentIndex(0);

    // Back with the first frame after the silence, the counters shown: one timeout, no reset.
    QTRY_COMPARE_WITH_TIMEOUT(text("le_remoteConnection"), QStringLiteral("Online (SIM-2) 1-0"), 16000);
    // The registration returns separately from the connection, so it gets a wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("SIP registered"), 24000);
}

void tst_EndToEnd::resetRestartsIdentification()
{
    startClientAndSimulator();
    // The identification at the start has already printed such frames, so the number before the
    // reset is needed as a baseline.
    const int typeRequests = int(simulatorOutput().count(QLatin1String("a0FFC")));
    command(QStringLiteral("reset 1"));
    QTRY_VERIFY_WITH_TIMEOUT(statusMessages().contains(QStringLiteral("Reset|")), 6000);
    // The reset stands in the counters only after a second one; the exchange runs again.
    QTRY_VERIFY_WITH_TIMEOUT(simulatorOutput().count(QLatin1String("1234a0FFC")) >= 2, 8000);
    QVERIFY(simulatorOutput().count(QLatin1String("a0FFC")) > typeRequests);
    QTRY_COMPARE_WITH_TIMEOUT(text("le_hw"), QStringLiteral("Simulated intercom  v1.3"), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(text("le_deviceStatus"), QStringLiteral("SIP registered"), 6000);
    QCOMPARE(text("le_remoteConnection"), QStringLiteral("Online (SIM-2)"));
    const QStringList rows = statusMessages();
    // indexOf() finds the newest matching row, and a smaller index is a later message: type at 2
    // and reset at 5 would mean that the type came after the reset. A missing row gives -1, which
    // would pass as smaller, hence the test for type >= 0.
    const qsizetype reset = rows.indexOf(QStringLiteral("Reset|"));
    const qsizetype type = rows.indexOf(QStringLiteral("Device type|Simulated intercom"));
    QVERIFY2(type >= 0 && type < reset, qPrintable(rows.join(u'\n'))); // newest first

    // With the second reset the counters appear: no timeout, two resets.
    command(QStringLiteral("reset 1"));
    QTRY_COMPARE_WITH_TIMEOUT(text("le_remoteConnection"), QStringLiteral("Online (SIM-2) 0-2"), 8000);
}

void tst_EndToEnd::statusWindowAndLogFile()
{
    startClientAndSimulator();
    // Switch the log file of "Front Door" on in the status window.
    cStatusWindow *status = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        status = status ? status : qobject_cast<cStatusWindow *>(top);
    QVERIFY(status);
    auto *combo = status->findChild<QComboBox *>(QStringLiteral("cb_device"));
    auto *logBox = status->findChild<QCheckBox *>(QStringLiteral("check_log"));
    QVERIFY(combo && logBox);
    // In this list the first device stands at index 1, while the main window has it at index 0;
    // the next line makes sure the right one is picked.
    combo->setCurrentIndex(1);
    QCOMPARE(combo->currentText(), QStringLiteral("Front Door"));
    // Switched on before the commands below, so that their messages reach the file.
    logBox->setChecked(true);

    // The commands are read in the order sent, so waiting for the message of the last one covers
    // all three.
    command(QStringLiteral("send 1 3C bus 7"));
    command(QStringLiteral("dup 1"));
    command(QStringLiteral("corrupt 1"));
    QTRY_VERIFY_WITH_TIMEOUT(statusMessages().contains(QStringLiteral("Checksum error|")), 6000);
    // A keep-alive may come in between; these three stand in this order (newest first).
    const QStringList wanted{"Checksum error|", "Duplicate sequence number|", "OEM BUS|bus 7"};
    QStringList rows = statusMessages();
    // Removes everything but the three messages. The comparison after it then checks order and
    // number at once, as a message that came twice would make the list longer.
    rows.removeIf([&wanted](const QString &row) { return !wanted.contains(row); });
    QCOMPARE(rows, wanted);

    // The same three messages in the device's log file of the day.
    QFile log(QStringLiteral("Logs/RemoteLog_%1_127.0.0.2.txt")
                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    QTRY_VERIFY(log.exists());
    QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Lines of the file hold more than the message, the device's name and address among it, so
    // they are searched instead of compared whole.
    lines.removeIf([](const QString &line) {
        return !line.contains(QLatin1String("OEM BUS")) && !line.contains(QLatin1String("Duplicate sequence number")) &&
               !line.contains(QLatin1String("Checksum error"));
    });
    // Checked before at() is used, which must not be given an index outside the list. The file has
    // the oldest line first, the reverse of the status window.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).contains(QLatin1String("OEM BUS")) && lines.at(0).contains(QLatin1String("bus 7")),
             qPrintable(lines.at(0)));
    QVERIFY(lines.at(0).contains(QLatin1String("Front Door")) && lines.at(0).contains(QLatin1String("127.0.0.2")));
    QVERIFY(lines.at(1).contains(QLatin1String("Duplicate sequence number")));
    QVERIFY(lines.at(2).contains(QLatin1String("Checksum error")));
    // Only the device whose box is checked writes a file.
    QVERIFY(!QFile::exists(log.fileName().replace(QLatin1String("127.0.0.2"), QLatin1String("127.0.0.3"))));
}

void tst_EndToEnd::simulatorEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("quit") << QStringLiteral("quit");
    QTest::addRow("end of input") << QStringLiteral("eof");
    QTest::addRow("SIGTERM") << QStringLiteral("term");
}

// Three ways to stop the simulator have to give the same result: exit code 0 and the closing line
// as its last output.
void tst_EndToEnd::simulatorEnds()
{
    QFETCH(QString, how);
    startClientAndSimulator();
    // Garbage first: it must survive it.
    command(QStringLiteral("io 1 1 1 1 1 1 1"));
    // Control characters and three quotes, the last of them without a partner, in front of a known
    // command word.
    command(QString(QChar(0x7f)) + QStringLiteral("\x01\x02 \"\"\" ring"));
    command(QStringLiteral("send all 4C 1"));
    // Lines are read in order, so the echo of this valid command proves that the garbage before it
    // has been dealt with.
    QTRY_VERIFY(simulatorOutput().contains(QLatin1String("> send all 4C 1")));
    QCOMPARE(simulator->state(), QProcess::Running);

    // closeWriteChannel() ends the simulator's standard input, and terminate() sends SIGTERM on
    // Unix.
    if (how == QLatin1String("quit"))
        command(QStringLiteral("quit"));
    else if (how == QLatin1String("eof"))
        simulator->closeWriteChannel();
    else
        simulator->terminate();
    QVERIFY(simulator->waitForFinished(5000));
    // A process that SIGTERM ends by its default action is reported as CrashExit, so this asks the
    // simulator to catch the signal and leave in an orderly way.
    QCOMPARE(simulator->exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator->exitCode(), 0);
    // Collects what was still unread when the process ended; readAll() empties the buffer, so
    // nothing is added twice.
    simulatorLog += simulator->readAll();
    QVERIFY(simulatorOutput().trimmed().endsWith(QLatin1String("doorlinx-sim: stopped")));
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
