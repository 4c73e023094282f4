// The alert logic without windows: ring states, the tray summary, the Device Overview model against
// real devices fed real frames, and the autostart entry.
#include "TestSupport.h"
#include "alerts/AlertLogic.h"
#include "alerts/cAlertHub.h"
#include "alerts/cAlertSettingsBox.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cDeviceOverviewProxy.h"
#include "alerts/cTrayIcon.h"
#include "base/Autostart.h"
#include "base/Ini.h"
#include "events/cEventStream.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// notificationText_data() carries whole cNoteContent values in its table, and Qt Test keeps table
// cells as QVariant. The type is declared at global scope before the first addColumn and QFETCH
// that name it.
Q_DECLARE_METATYPE(cNoteContent)

#include <memory>
#include <vector>

using TestSupport::statusFrame;

namespace {

// Three devices, created out of name order; their names start with the letter the steps use.
struct Devices
{
    // The default set is listed neither by name nor by address, so a test can tell list order from
    // name order: raw starts with Charlie, while a sorted view starts with alpha. The first
    // letters differ, which byLetter() relies on.
    Devices() : Devices({{"Charlie", "10.0.0.3"}, {"alpha", "10.0.0.1"}, {"Bravo", "10.0.0.2"}}) {}

    // Members are built in the order they are declared, so dir exists before this body runs and
    // the ini file is written before the first device is constructed. Destruction runs backwards:
    // the stream goes first, then the devices it was given, then the directory.
    explicit Devices(std::initializer_list<std::pair<const char *, const char *>> named)
    {
        dir.writeIni("[Client]\nip=127.0.0.1\n");
        for (const auto &[name, ip] : named)
            list.push_back(std::make_unique<SIP_Device>(QLatin1String(name), QLatin1String(ip), 5000,
                                                        QStringLiteral("1234"), QString(), QString(), QString()));
        for (const auto &d : list) {
            // raw only borrows: list owns the devices, and both keep the order of the initialiser.
            // Code that takes raw must not outlive this struct.
            raw.append(d.get());
            // Frames the devices send are not needed; the events are.
            QObject::connect(d.get(), &SIP_Device::sendDatagram, d.get(), [](QString, quint16, QString) {});
        }
        // The stream gets the complete list once, after the loop. A device added to raw later
        // would raise no events here unless setDevices() were called again.
        stream.setDevices(raw);
    }

    // The model follows the devices as the site tells it (without the site's one turn of delay).
    void follow(cDeviceOverviewModel &model)
    {
        // The model needs both feeds: the stream tells it of rings and missed rings, the devices
        // tell it that a row's state may have changed. The model is the context object of the
        // lambda, so its connections end with it and the captured reference can't dangle. Steps
        // made before this call reach the model through neither feed.
        QObject::connect(&stream, &cEventStream::eventOccurred, &model, &cDeviceOverviewModel::eventOccurred);
        for (SIP_Device *d : std::as_const(raw))
            QObject::connect(d, &SIP_Device::stateChanged, &model, [&model, d] { model.deviceStateChanged(d); });
    }

    // The comparison ignores case, so "A" finds "alpha". The first match in list order wins, which
    // makes this form useless for names such as "Door 5" and "Door 12"; steps for those use the
    // bar form and byName(). Names must not be empty, since at(0) is read unchecked.
    SIP_Device *byLetter(QChar letter) const
    {
        for (SIP_Device *d : raw) {
            if (d->name().at(0).toUpper() == letter.toUpper())
                return d;
        }
        return nullptr;
    }

    // Unlike byLetter(), this wants the full name in its exact case.
    SIP_Device *byName(const QString &name) const
    {
        for (SIP_Device *d : raw) {
            if (d->name() == name)
                return d;
        }
        return nullptr;
    }

    // "A 01 123": device A sends code 01 with parameter 123; "A > r2000": the client's command;
    // "A timeout": A's watchdog runs out; "A block", "A unblock": the operator's check box. A device
    // whose name holds a blank is named whole, "Door 5|01 3".
    void step(const QString &text)
    {
        // The bar decides how the device is looked up, so a step in the short form must not
        // contain one anywhere, not even in its parameter.
        const bool named = text.contains(QLatin1Char('|'));
        SIP_Device *d = named ? byName(text.section(QLatin1Char('|'), 0, 0)) : byLetter(text.at(0));
        // A failed check returns from step() only. The test is marked as failed but its caller
        // goes on with the next step, so the step's text is put in the message to show where it
        // began.
        QVERIFY2(d, qPrintable(text));
        // The "x" stands where the letter would be, so both forms split alike: "Door 5|01 3"
        // becomes "x 01 3", with code "01" and rest "3".
        const QString command = named ? QStringLiteral("x ") + text.section(QLatin1Char('|'), 1) : text;
        const QString code = command.section(QLatin1Char(' '), 1, 1);
        // Everything from the third field on is kept, blanks included. A step such as "A 02" has
        // no third field and gives an empty rest.
        const QString rest = command.section(QLatin1Char(' '), 2);
        // The three words and ">" are taken first; whatever else stands in the code field is sent
        // as a status frame from the device's own address. A misspelt word would therefore go out
        // as a frame code instead of failing here. The watchdog slot is invoked by name, so a test
        // needn't wait for the real timer, and the check around it fails if the slot is renamed.
        if (code == QLatin1String(">"))
            d->sendCommand(rest);
        else if (code == QLatin1String("timeout"))
            QVERIFY(QMetaObject::invokeMethod(d, "timedOut"));
        else if (code == QLatin1String("block") || code == QLatin1String("unblock"))
            d->setBlocked(code == QLatin1String("block"));
        else
            d->getDatagram(d->ip(), 4321, statusFrame(quint8(seq++), code, rest));
    }

    // Declared first so that it outlasts the devices and the stream.
    TestSupport::WorkDir dir;
    // Sole owner of the devices; unique_ptr keeps their addresses fixed while the vector grows, so
    // the pointers in raw stay valid.
    std::vector<std::unique_ptr<SIP_Device>> list;
    QList<SIP_Device *> raw;
    cEventStream stream;
    // One counter serves the whole set and moves only when a frame is sent; commands, timeouts and
    // blocking leave it alone. Since it is narrowed to quint8 on use, the frame after number 255
    // carries 0.
    int seq = 1;
};

// Values are compared as text, so a count of two reads "2". It takes any item model, which lets
// waitingTimeOrder() read the sorted proxy with it as well as the model itself.
QStringList column(const QAbstractItemModel &model, int column, int role = Qt::DisplayRole)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, column).data(role).toString();
    return values;
}

// The role is asked of column 0, whose display text is the device name. Names come back in row
// order, so comparing the result checks the sorting along with the flags.
QStringList flagged(const QAbstractItemModel &model, int role)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(role).toBool())
            names << model.index(row, 0).data().toString();
    }
    return names;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, which then runs once per row and fetches its values by column name.
class tst_Alerts : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a chain of events and the state it must end in, starting from None. The chains
    // pin down which events matter after which: Answered leaves a ring ringing until Connected
    // comes, and Connected counts only after a ring.
    void ringAlert_data()
    {
        QTest::addColumn<QList<cEventKind>>("events");
        QTest::addColumn<cRingAlert>("alert");
        using K = cEventKind;
        QTest::addRow("ring") << QList<K>{K::Ring} << cRingAlert::Ringing;
        QTest::addRow("answered, still ringing") << QList<K>{K::Ring, K::Answered} << cRingAlert::Ringing;
        QTest::addRow("connected") << QList<K>{K::Ring, K::Answered, K::Connected} << cRingAlert::Connected;
        QTest::addRow("call ended") << QList<K>{K::Ring, K::Connected, K::Ended} << cRingAlert::None;
        QTest::addRow("missed") << QList<K>{K::Ring, K::Missed} << cRingAlert::None;
        QTest::addRow("refused then ended") << QList<K>{K::Ring, K::Refused, K::Ended} << cRingAlert::None;
        // The counterpart of "connected": the same last event gives None here because no ring came
        // before it, so the client's own calls raise no notification.
        QTest::addRow("outgoing call connects: nothing") << QList<K>{K::Call, K::Connected} << cRingAlert::None;
        // A door event in the middle of a call must hand back the state it was given, not reset
        // it.
        QTest::addRow("door during call") << QList<K>{K::Ring, K::Connected, K::Door} << cRingAlert::Connected;
        QTest::addRow("timeout") << QList<K>{K::Ring, K::Offline} << cRingAlert::None;
    }

    // The function under test keeps no state, so the loop feeds each result into the next call.
    // For "call ended" that is Ring, Connected, Ended, and only the state after Ended is compared.
    void ringAlert()
    {
        QFETCH(QList<cEventKind>, events);
        QFETCH(cRingAlert, alert);
        cRingAlert state = cRingAlert::None;
        for (cEventKind kind : events)
            state = nextRingAlert(state, kind);
        QCOMPARE(state, alert);
    }

    // The lists are compared in order, so accepting must come before refusing. The two ringing
    // rows differ only in the blocked flag and expect the same commands; a block takes away the
    // call button of an idle device, as the second row shows.
    void buttons_data()
    {
        QTest::addColumn<int>("devStat");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("commands");
        QTest::addRow("idle") << 1 << false << QStringList{"r1740"};
        QTest::addRow("idle, blocked: no call") << 0 << true << QStringList{};
        QTest::addRow("calling") << 2 << false << QStringList{"r3000"};
        QTest::addRow("ringing") << 3 << false << QStringList{"r2000", "r3000"};
        QTest::addRow("ringing, blocked") << 3 << true << QStringList{"r2000", "r3000"};
        QTest::addRow("connected") << 4 << false << QStringList{"102", "r3000"};
        // A state number outside the known ones must give no buttons at all rather than those of
        // some default state.
        QTest::addRow("unknown state") << 7 << false << QStringList{};
    }

    // Besides the commands, this checks that a button survives the trip to its key and back, which
    // is how a click on a notification action finds its button again.
    void buttons()
    {
        QFETCH(int, devStat);
        QFETCH(bool, blocked);
        QFETCH(QStringList, commands);
        QStringList got;
        for (cCallButton button : callButtonsFor(devStat, blocked)) {
            got << Command::forButton(button);
            // Left without a value because callButtonFromKey() fills it. The QVERIFY comes first,
            // so it is read only after a lookup that succeeded.
            cCallButton back;
            QVERIFY(callButtonFromKey(callButtonKey(button), &back));
            QCOMPARE(back, button);
        }
        QCOMPARE(got, commands);
        cCallButton none;
        // "default" is also a notification action key, but it belongs to no call button, so the
        // lookup has to refuse it instead of returning some button.
        QVERIFY(!callButtonFromKey(QStringLiteral("default"), &none));
    }

    // The icon shows one state, the most pressing: ringing before offline before missed. The tip
    // drops nothing for that and lists each part that isn't empty on a line of its own.
    void traySummary_data()
    {
        QTest::addColumn<QStringList>("ringing");
        QTest::addColumn<int>("offline");
        QTest::addColumn<int>("missed");
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<QStringList>("doors");
        QTest::addColumn<cTrayState>("state");
        QTest::addColumn<QString>("tip");
        const QStringList none;
        QTest::addRow("quiet") << none << 0 << 0 << none << none << cTrayState::Normal << "Doorlinx";
        // All but the door names are set here, which fixes both the priority of the icon and the
        // order of the lines in the tip.
        QTest::addRow("ringing wins") << QStringList{"Gate", "Garage"} << 1 << 2 << QStringList{"Shed"} << none
                                      << cTrayState::Ringing
                                      << "Doorlinx\nRinging: Gate, Garage\n1 device(s) offline\n2 missed ring(s)\n"
                                         "Blocked: Shed";
        QTest::addRow("offline before missed") << none << 2 << 1 << none << none << cTrayState::Offline
                                               << "Doorlinx\n2 device(s) offline\n1 missed ring(s)";
        QTest::addRow("missed") << none << 0 << 3 << none << none << cTrayState::Missed << "Doorlinx\n3 missed ring(s)";
        // With the same count as the row above, the door names are added to the end of the missed
        // line. Without names that line stops after the count, with no colon.
        QTest::addRow("missed, by door") << none << 0 << 3 << none << QStringList{"Door 31", "Door 5"}
                                         << cTrayState::Missed << "Doorlinx\n3 missed ring(s): Door 31, Door 5";
        QTest::addRow("blocked alone is no alarm") << none << 0 << 0 << QStringList{"Gate", "Shed"} << none
                                                   << cTrayState::Normal << "Doorlinx\nBlocked: Gate, Shed";
    }

    void traySummary()
    {
        QFETCH(QStringList, ringing);
        QFETCH(int, offline);
        QFETCH(int, missed);
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, doors);
        QFETCH(cTrayState, state);
        QFETCH(QString, tip);
        // The braces fill the fields by position. offline and missed are both int, so swapping
        // them would still compile; "ringing wins" has 1 and 2 there and would catch it in the
        // tip.
        const cTraySummary summary{ringing, offline, missed, blocked, doors};
        QCOMPARE(trayState(summary), state);
        QCOMPARE(trayToolTip(summary), tip);
    }

    // Zero must give the bare name, with no dash and no "0 ringing".
    void title()
    {
        QCOMPARE(mainWindowTitle(QStringLiteral("Doorlinx"), 0), QStringLiteral("Doorlinx"));
        QCOMPARE(mainWindowTitle(QStringLiteral("Doorlinx"), 2), QStringLiteral("Doorlinx - 2 ringing"));
    }

    // The hub announces each change of a device's notification once, and counts missed rings until seen.
    void hub()
    {
        // The hub gets its devices before it is connected to the stream, so it already knows the
        // sender of the first event.
        Devices devices;
        cAlertHub hub;
        hub.setDevices(devices.raw);
        QObject::connect(&devices.stream, &cEventStream::eventOccurred, &hub, &cAlertHub::eventOccurred);
        QStringList changes;
        QObject::connect(&hub, &cAlertHub::alertChanged, &hub,
                         [&](const QString &ip, const QString &name, cRingAlert alert, const QString &detail) {
                             changes << QStringLiteral("%1 %2 %3 %4").arg(ip, name).arg(int(alert)).arg(detail);
                         });
        QSignalSpy started(&hub, &cAlertHub::ringStarted);

        // Bravo's repeated 01 and the client's r2000 change no alert, so seven steps give five
        // changes. Alpha's 02 ends a ring nobody answered and counts as missed; Bravo's 03 ends a
        // call that was connected and does not.
        for (const char *step : {"B 01 17", "A 01 22", "B 01 17", "B > r2000", "B 05 17", "A 02", "B 03"})
            devices.step(QLatin1String(step));
        // The digit is the alert as a number: 1 ringing, 2 connected, 0 none. An ended alert has
        // an empty detail, which leaves the blank at the end of the string.
        QCOMPARE(changes, (QStringList{"10.0.0.2 Bravo 1 17", "10.0.0.1 alpha 1 22", "10.0.0.2 Bravo 2 17",
                                       "10.0.0.1 alpha 0 ", "10.0.0.2 Bravo 0 "}));
        // ringStarted fires for a new ring only. Bravo's second 01 belongs to a ring already under
        // way, so the count is two and not three.
        QCOMPARE(started.count(), 2);
        QCOMPARE(hub.summary().missed, 1);
        hub.markAllSeen();
        QCOMPARE(hub.summary().missed, 0);

        // A device that leaves the list while ringing takes its notification along.
        devices.step(QStringLiteral("C 01 5"));
        QCOMPARE(hub.ringingCount(), 1);
        changes.clear();
        // raw begins with Charlie, so mid(1) drops exactly the ringing device and keeps the other
        // two.
        hub.setDevices(devices.raw.mid(1));
        QCOMPARE(changes, QStringList{"10.0.0.3 Charlie 0 "});
        QCOMPARE(hub.ringingCount(), 0);
    }

    // Each row plays steps against a fresh model. The offline column names devices that went
    // silent after reporting: with no steps at all it stays empty, although no device has sent a
    // frame.
    void overviewModel_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("ringing");
        QTest::addColumn<QStringList>("missed"); // per row, in order
        QTest::addColumn<QStringList>("offline");

        const QStringList byName{"alpha", "Bravo", "Charlie"};
        QTest::addRow("sorted by name, case aside")
            << QStringList{} << byName << QStringList{} << QStringList{"0", "0", "0"} << QStringList{};
        QTest::addRow("a ringing device on top")
            << QStringList{"C 01 17"} << QStringList{"Charlie", "alpha", "Bravo"} << QStringList{"Charlie"}
            << QStringList{"0", "0", "0"} << QStringList{};
        // Charlie stays above Bravo because it rang first; among ringing rows the waiting time
        // decides, not the name.
        QTest::addRow("two ring, the first on top")
            << QStringList{"C 01 17", "B 01 4"} << QStringList{"Charlie", "Bravo", "alpha"}
            << QStringList{"Charlie", "Bravo"} << QStringList{"0", "0", "0"} << QStringList{};
        QTest::addRow("answered: back in place") << QStringList{"B 01 4", "B > r2000", "B 05 4"} << byName
                                                 << QStringList{} << QStringList{"0", "0", "0"} << QStringList{};
        // A ring can be missed in two ways: the device ends it with 02, or it sends 0A while still
        // ringing. Bravo does one after the other and reaches 2, while alpha's ring is still open
        // and counts nothing.
        QTest::addRow("missed twice") << QStringList{"B 01 4", "B 02", "B 01 4", "B 0A", "A 01 9"}
                                      << QStringList{"alpha", "Bravo", "Charlie"} << QStringList{"alpha"}
                                      << QStringList{"0", "2", "0"} << QStringList{};
        // The client's r3000 before the 02 is what makes the difference; the same frames without
        // it would count as a missed ring, as in the row above.
        QTest::addRow("refused is not missed") << QStringList{"C 01 1", "C > r3000", "C 02"} << byName << QStringList{}
                                               << QStringList{"0", "0", "0"} << QStringList{};
        // A timeout during a ring does two things at once: the ring counts as missed and the row
        // goes offline, so it no longer rings and falls back to its place by name.
        QTest::addRow("offline while ringing") << QStringList{"A 0A", "A 01 3", "A timeout"} << byName << QStringList{}
                                               << QStringList{"1", "0", "0"} << QStringList{"alpha"};
        QTest::addRow("back online") << QStringList{"A 0A", "B 0A", "A timeout", "B timeout", "A 0A"} << byName
                                     << QStringList{} << QStringList{"0", "0", "0"} << QStringList{"Bravo"};
    }

    // The order of setup matters: the model gets its rows, goes live, and only then starts to
    // follow the devices, so no step is lost.
    void overviewModel()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, order);
        QFETCH(QStringList, ringing);
        QFETCH(QStringList, missed);
        QFETCH(QStringList, offline);

        Devices devices;
        cDeviceOverviewModel model;
        // The tester listens to the model's signals for the whole test and turns a broken move,
        // insert or change into a test failure, which covers the re-sorting that the steps cause.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDevices(devices.raw);
        model.setLive(true);
        devices.follow(model);
        for (const QString &step : steps)
            devices.step(step);
        // Changes are collected and applied on a later turn of the event loop. flush() applies
        // them now, so the checks below need no waiting.
        model.flush();

        QCOMPARE(column(model, cDeviceOverviewModel::Name), order);
        QCOMPARE(flagged(model, cDeviceOverviewModel::RingingRole), ringing);
        QCOMPARE(column(model, cDeviceOverviewModel::Missed), missed);
        QCOMPARE(flagged(model, cDeviceOverviewModel::OfflineRole), offline);
        // The highlight must follow the ringing flag in both directions, and rowOf() must find an
        // address where its row stands now, not where it stood before the rows moved.
        for (int row = 0; row < model.rowCount(); ++row) {
            const bool rings = model.index(row, 0).data(cDeviceOverviewModel::RingingRole).toBool();
            QCOMPARE(model.index(row, cDeviceOverviewModel::Address).data(Qt::BackgroundRole).isValid(), rings);
            QCOMPARE(model.rowOf(model.index(row, cDeviceOverviewModel::Address).data().toString()), row);
        }
        // The texts are the main window's.
        const int charlie = int(order.indexOf(QStringLiteral("Charlie")));
        if (ringing.contains(QStringLiteral("Charlie")))
            QCOMPARE(model.index(charlie, cDeviceOverviewModel::Status).data().toString(), QStringLiteral("Ringing"));

        // A new list keeps what the rows have counted.
        model.setDevices(devices.raw);
        // The same devices are set again with no step in between, so the counts can only come from
        // what the model carried over.
        QCOMPARE(column(model, cDeviceOverviewModel::Name), order);
        QCOMPARE(column(model, cDeviceOverviewModel::Missed), missed);
    }

    // What each notification says and offers; device texts escaped for a service that reads markup,
    // and nothing a device sends can make a text longer than the caps.
    void notificationText_data()
    {
        QTest::addColumn<cNoteContent>("content");
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions"); // keys only
        QTest::addColumn<int>("urgency");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<int>("timeout"); // 0: until closed

        using K = cNoteKind;
        // Only the fields a row cares about need naming. The order is kind, name, detail, rings,
        // doors with missed rings, and whether a call back is offered; the list of single rings
        // starts empty and is filled by hand where needed.
        const auto c = [](K kind, const QString &name, const QString &detail = QString(), int count = 0, int missed = 0,
                          bool callable = false) {
            return cNoteContent{kind, name, detail, count, missed, callable, {}};
        };
        // The keys are compared in order. The lists differ by kind: a ring offers accepting and
        // refusing, a connected call offers the door and hanging up.
        const QStringList ring{"default", "accept", "refuse", "show"};
        const QStringList call{"default", "open-door", "hang-up", "show"};
        // An urgency of 2 is critical and 1 is normal in the desktop notification specification. A
        // ring is critical, makes a sound and stays until closed, hence the timeout of 0.
        QTest::addRow("ring") << c(K::Ring, "Garage", "17") << true << "Garage is ringing"
                              << "Call number: 17" << ring << 2 << "call.incoming" << true << 0;
        QTest::addRow("ring, markup escaped in both")
            << c(K::Ring, "<i>G</i>&", "<b>late</b>") << true << "&lt;i&gt;G&lt;/i&gt;&amp; is ringing"
            << "Call number: &lt;b&gt;late&lt;/b&gt;" << ring << 2 << "call.incoming" << true << 0;
        // The row above with markup off: the same characters must arrive untouched, or the user
        // would read entities in the text.
        QTest::addRow("ring, plain service gets plain text")
            << c(K::Ring, "<i>G</i>", "<b>late</b>") << false << "<i>G</i> is ringing"
            << "Call number: <b>late</b>" << ring << 2 << "call.incoming" << true << 0;
        // A lone dash is how a device without a call number shows it. It must give an empty body,
        // not "Call number: -".
        QTest::addRow("no call number") << c(K::Ring, "Gate", "-") << true << "Gate is ringing"
                                        << "" << ring << 2 << "call.incoming" << true << 0;
        QTest::addRow("connected: quiet") << c(K::Connected, "Gate", "17") << true << "Gate is connected"
                                          << "Call number: 17" << call << 1 << "call" << false << 0;
        QTest::addRow("door opened") << c(K::DoorOpened, "Gate", "17") << true << "Gate is connected"
                                     << "Door opened" << call << 1 << "call" << false << 0;
        QTest::addRow("missed once") << c(K::Missed, "Garage", QString(), 1, 0, true) << true << "Missed ring: Garage"
                                     << "" << QStringList{"default", "call", "show"} << 1 << "call.unanswered" << false
                                     << 0;
        {
            // Today's by the time alone, an earlier day's with its date; markup escaped; the ones
            // not listed counted.
            const QDateTime now = QDateTime::currentDateTime();
            const QDateTime today(now.date(), QTime(9, 5, 7));
            const QDateTime before(now.date().addDays(-1), QTime(23, 59, 0));
            // Seven rings are counted but two are listed, so the body opens with "5 earlier". The
            // ring whose caller is only a dash shows its time alone.
            cNoteContent missed = c(K::Missed, "Garage", QString(), 7, 0, true);
            missed.rings = {{before, QStringLiteral("<b>Courier</b>")}, {today, QStringLiteral("-")}};
            QTest::addRow("missed, each ring listed")
                << missed << true << "7 missed rings: Garage"
                << QStringLiteral("5 earlier\n%1 23:59:00  &lt;b&gt;Courier&lt;/b&gt;\n09:05:07")
                       .arg(before.date().toString(QStringLiteral("yyyy-MM-dd")))
                << QStringList{"default", "call", "show"} << 1 << "call.unanswered" << false << 0;
        }
        // Compared with the rows above, only the callable flag takes the "call" action away; the
        // count decides between "Missed ring:" and "3 missed rings:".
        QTest::addRow("missed thrice, blocked: no call back")
            << c(K::Missed, "Garage", QString(), 3, 0, false) << true << "3 missed rings: Garage"
            << "" << QStringList{"default", "show"} << 1 << "call.unanswered" << false << 0;
        // Rings lead the title and push the doors with missed rings into the body. It is still
        // critical, but has no sound of its own.
        QTest::addRow("summary of rings") << c(K::Summary, "F, G", QString(), 12, 2) << true << "12 doors ringing"
                                          << "2 doors with missed rings\nF, G" << QStringList{"default", "overview"}
                                          << 2 << "call.incoming" << false << 0;
        // With no door ringing, the second count moves up into the title and the urgency falls to
        // normal.
        QTest::addRow("summary of missed rings")
            << c(K::Summary, "F & G", QString(), 0, 7) << true << "7 doors with missed rings"
            << "F &amp; G" << QStringList{"default", "overview"} << 1 << "call.unanswered" << false << 0;
        // Another desk took the ring: said for a while, quietly, with no call button.
        QTest::addRow("answered at another desk")
            << c(K::Answered, "Gate & Co", "Guard <Room>") << true << "Answered at Guard &lt;Room&gt;"
            << "Gate &amp; Co" << QStringList{"default", "show"} << 1 << "call" << false << noteAnsweredMs;
        // Far beyond the caps, so that both device texts have to be cut.
        const QString huge(10000, QLatin1Char('x'));
        // The ellipsis counts towards the cap: 79 letters and the ellipsis make 80 for the name,
        // 199 and one make 200 for the call number. In the next row entities of four characters
        // stop at 19, which is 76 and the ellipsis; a twentieth would make 81. Entities of five
        // stop at 39, since a fortieth would make 201.
        QTest::addRow("caps") << c(K::Ring, huge, huge) << true
                              << QString(79, QLatin1Char('x')) + QChar(0x2026) + QStringLiteral(" is ringing")
                              << QStringLiteral("Call number: ") + QString(199, QLatin1Char('x')) + QChar(0x2026)
                              << ring << 2 << "call.incoming" << true << 0;
        // The caps hold for what is sent: markup characters count as the entities they become, and
        // the cut never splits one.
        QTest::addRow("caps after escaping")
            << c(K::Ring, QString(10000, QLatin1Char('<')), QString(10000, QLatin1Char('&'))) << true
            << QStringLiteral("&lt;").repeated(19) + QChar(0x2026) + QStringLiteral(" is ringing")
            << QStringLiteral("Call number: ") + QStringLiteral("&amp;").repeated(39) + QChar(0x2026) << ring << 2
            << "call.incoming" << true << 0;
        // One escaped "A&B, " takes 9 characters, so 44 of them are 396, and the last "A" and the
        // ellipsis bring the body to 398. The ampersand's entity would have made it 403, so the
        // cut falls in front of the entity instead of inside it.
        QTest::addRow("summary of names after escaping")
            << c(K::Summary, QStringLiteral("A&B, ").repeated(200), QString(), 0, 7) << true
            << "7 doors with missed rings" << QStringLiteral("A&amp;B, ").repeated(44) + QStringLiteral("A\u2026")
            << QStringList{"default", "overview"} << 1 << "call.unanswered" << false << 0;
    }

    void notificationText()
    {
        QFETCH(cNoteContent, content);
        QFETCH(bool, markup);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        QFETCH(int, urgency);
        QFETCH(QString, category);
        QFETCH(bool, sound);
        QFETCH(int, timeout);
        const cNotification note = composeNotification(content, markup, QStringLiteral("com.veltrona.doorlinx"));
        QCOMPARE(note.summary, summary);
        // The caps on name and detail apply to the device's part alone. This limit holds for the
        // finished text, with " is ringing" or "Call number: " added.
        QVERIFY(note.summary.size() <= noteSummaryMax);
        QVERIFY(note.body.size() <= noteBodyMax);
        QCOMPARE(note.body, body);
        QCOMPARE(noteActionKeys(content), actions);
        // The notification service takes actions as one flat list of key and label by turns, so it
        // is twice as long as the list of keys.
        QCOMPARE(note.actions.size(), 2 * actions.size());
        QCOMPARE(note.hints.value(QStringLiteral("urgency")).toInt(), urgency);
        // The specification wants urgency as a byte. toInt() above would accept an int just as
        // well, so the stored type is checked on its own.
        QCOMPARE(note.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(note.hints.value(QStringLiteral("category")).toString(), category);
        // The two sound hints exclude each other: a note either names a sound or asks the service
        // to stay quiet.
        QCOMPARE(note.hints.contains(QStringLiteral("sound-name")), sound);
        QCOMPARE(note.hints.value(QStringLiteral("suppress-sound")).toBool(), !sound);
        QCOMPARE(note.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.veltrona.doorlinx"));
        QCOMPARE(note.timeout, timeout);
    }

    // A blocked device changes nothing and reports nothing, but a ring at its door is an event, once
    // per ring; unblocked it is itself again.
    void blockedDeviceRing()
    {
        // One 0A first brings the device online with its watchdog running, so the checks below can
        // tell what blocking stops from what was never started.
        Devices devices;
        SIP_Device *a = devices.byLetter(u'A');
        devices.step(QStringLiteral("A 0A"));
        QList<cEvent> events;
        QObject::connect(&devices.stream, &cEventStream::eventOccurred, &devices.stream,
                         [&](const cEvent &event) { events.append(event); });
        QSignalSpy status(a, &SIP_Device::statusUpdate);
        QSignalSpy blocked(a, &SIP_Device::blockedChanged);
        // Taken before the block; the frames sent to the blocked device must not move it.
        const quint16 seqNr = a->seqNr();
        const qint64 watchdog = a->watchdogRemainingMs();

        // The second "01 17" repeats a ring that is still on and gives no event. The 02 ends it,
        // so "01 18" is a new ring and the second event.
        for (const char *step : {"A block", "A 01 17", "A 01 17", "A 02", "A 01 18", "A 03"})
            devices.step(QLatin1String(step));
        QCOMPARE(blocked.count(), 1);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).detail, QStringLiteral("blocked: 17"));
        QCOMPARE(events.at(1).detail, QStringLiteral("blocked: 18"));
        for (const cEvent &event : events)
            QCOMPARE(event.kind, cEventKind::Ring);
        QCOMPARE(status.count(), 0);
        // The device shows the unregistered state and a dash for the call, whatever it rings with.
        // Only the event carries the number, marked with "blocked: ".
        QCOMPARE(a->devStat(), int(SIP_Device::SipUnregistered));
        QCOMPARE(a->callInfo(), QStringLiteral("-"));
        QCOMPARE(a->seqNr(), seqNr);
        QVERIFY(!a->watchdogArmed());
        // Shows that the watchdog was running beforehand, without which finding it unarmed now
        // would prove nothing.
        QVERIFY(watchdog > 0);

        // A broken frame is no ring.
        devices.step(QStringLiteral("A 0A"));
        events.clear();
        // Handed over directly because step() can only build well-formed frames. The device is
        // still blocked here, so this is the path that reports rings without taking the frame
        // over.
        a->getDatagram(a->ip(), 4321, QStringLiteral("garbage"));
        QVERIFY(events.isEmpty());

        devices.step(QStringLiteral("A unblock"));
        devices.step(QStringLiteral("A 01 19"));
        // The detail is the bare number again, without the prefix, and the state follows the ring
        // as usual.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().detail, QStringLiteral("19"));
        QCOMPARE(a->devStat(), int(SIP_Device::Ringing));
        // One signal for the block and one for the unblock; the frames between them added none.
        QCOMPARE(blocked.count(), 2);

        // Unblocked while a ring goes on: that ring, with what the device showed, from then on.
        devices.step(QStringLiteral("A 02"));
        devices.step(QStringLiteral("A block"));
        devices.step(QStringLiteral("A 01"));
        // A ring without a parameter gives the word alone, with no colon after it.
        QCOMPARE(events.last().detail, QStringLiteral("blocked"));
        devices.step(QStringLiteral("A 02"));
        devices.step(QStringLiteral("A 01 20"));
        events.clear();
        devices.step(QStringLiteral("A unblock"));
        // The ring came in while the device was blocked and no frame follows the unblock, so the
        // device must have kept the ring and its number and report both by itself.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().kind, cEventKind::Ring);
        QCOMPARE(events.first().detail, QStringLiteral("20"));
        QCOMPARE(a->devStat(), int(SIP_Device::Ringing));
        QCOMPARE(a->callInfo(), QStringLiteral("20"));
    }

    // The hub offers no ring of a blocked device, withdraws one it showed, names the blocked devices,
    // and counts unseen missed rings per device until that device is seen.
    void hubBlockedAndUnseen()
    {
        Devices devices;
        cAlertHub hub;
        hub.setDevices(devices.raw);
        QObject::connect(&devices.stream, &cEventStream::eventOccurred, &hub, &cAlertHub::eventOccurred);
        QStringList alerts, missed;
        // The slot takes three of the signal's four arguments; Qt lets a receiver leave out
        // trailing ones.
        QObject::connect(&hub, &cAlertHub::alertChanged, &hub,
                         [&](const QString &, const QString &name, cRingAlert alert) {
                             alerts << QStringLiteral("%1 %2").arg(name).arg(int(alert));
                         });
        QObject::connect(
            &hub, &cAlertHub::missedChanged, &hub,
            [&](const QString &, const QString &name, int count, bool callable, const QList<cMissedRing> &) {
                missed << QStringLiteral("%1 %2 %3").arg(name).arg(count).arg(callable);
            });
        QSignalSpy started(&hub, &cAlertHub::ringStarted);

        // Bravo misses two rings, Charlie is blocked in the middle of one, and alpha is blocked
        // before it rings. Charlie's alert is withdrawn with a 0, while alpha's never appears.
        for (const char *step : {"B 01 4", "B 02", "B 01 4", "B 02", "C 01 5", "C block", "A block", "A 01 1"})
            devices.step(QLatin1String(step));
        QCOMPARE(alerts, (QStringList{"Bravo 1", "Bravo 0", "Bravo 1", "Bravo 0", "Charlie 1", "Charlie 0"}));
        // Two rings from Bravo and one from Charlie; alpha's was blocked from the start.
        QCOMPARE(started.count(), 3);
        // Charlie's ring was cut off by the block and is not counted as missed.
        QCOMPARE(missed, (QStringList{"Bravo 1 1", "Bravo 2 1"}));
        const cTraySummary summary = hub.summary();
        // The names come in the order of the device list, where Charlie precedes alpha, and not
        // sorted.
        QCOMPARE(summary.blocked, (QStringList{"Charlie", "alpha"}));
        QVERIFY(summary.ringing.isEmpty());
        QCOMPARE(summary.missed, 2);
        QCOMPARE(hub.unseenMissed(QStringLiteral("10.0.0.2")), 2);

        // Blocked with unseen misses: the missed notification can no longer call back.
        missed.clear();
        devices.step(QStringLiteral("B block"));
        // The count stays at 2, yet the signal is sent because the last value changed: a
        // notification on show has to lose its call button.
        QCOMPARE(missed, QStringList{"Bravo 2 0"});
        missed.clear();
        // Alpha has nothing unseen, so marking it must not send a change.
        hub.markSeen(QStringLiteral("10.0.0.1"));
        QVERIFY(missed.isEmpty());
        hub.markSeen(QStringLiteral("10.0.0.2"));
        // The count falls to 0; the flag stays 0 as well, because Bravo is still blocked.
        QCOMPARE(missed, QStringList{"Bravo 0 0"});
        QCOMPARE(hub.summary().missed, 0);
    }

    // Blocked rows say so in their own text and colour and never ring; unseen misses mark the
    // Missed Rings cell until seen.
    void overviewBlockedAndUnseen()
    {
        Devices devices;
        cDeviceOverviewModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDevices(devices.raw);
        model.setLive(true);
        devices.follow(model);
        // Both orders are covered: Charlie rings and is then blocked, Bravo is blocked and then
        // rings. Neither may count as ringing, so the rows stay sorted by name.
        for (const char *step : {"A 0A", "B 0A", "C 0A", "C 01 7", "C block", "B block", "B 01 3"})
            devices.step(QLatin1String(step));
        model.flush();
        QCOMPARE(column(model, cDeviceOverviewModel::Name), (QStringList{"alpha", "Bravo", "Charlie"}));
        QCOMPARE(flagged(model, cDeviceOverviewModel::BlockedRole), (QStringList{"Bravo", "Charlie"}));
        QVERIFY(flagged(model, cDeviceOverviewModel::RingingRole).isEmpty());
        // "Blocked" takes the place of the connection text for both devices, although they had
        // reported in.
        QCOMPARE(column(model, cDeviceOverviewModel::Connection), (QStringList{"Online", "Blocked", "Blocked"}));
        const QVariant blockedColour = model.index(1, cDeviceOverviewModel::Name).data(Qt::ForegroundRole);
        QVERIFY(blockedColour.isValid());
        QVERIFY(blockedColour != model.index(0, cDeviceOverviewModel::Name).data(Qt::ForegroundRole));

        // The unseen count is handed to the model from outside and shows at once, without a flush.
        // Only the Missed Rings cell is coloured, which keeps it apart from the colour of a
        // ringing row.
        model.setUnseenMissed(QStringLiteral("10.0.0.1"), 2);
        QCOMPARE(model.index(0, 0).data(cDeviceOverviewModel::UnseenMissedRole).toInt(), 2);
        QVERIFY(model.index(0, cDeviceOverviewModel::Missed).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(0, cDeviceOverviewModel::Name).data(Qt::BackgroundRole).isValid());
        model.setUnseenMissed(QStringLiteral("10.0.0.1"), 0);
        QVERIFY(!model.index(0, cDeviceOverviewModel::Missed).data(Qt::BackgroundRole).isValid());

        devices.step(QStringLiteral("B unblock"));
        QCOMPARE(model.index(1, cDeviceOverviewModel::Connection).data().toString(), QStringLiteral("Online"));
        QVERIFY(!model.index(1, 0).data(cDeviceOverviewModel::BlockedRole).toBool());
    }

    // Three columns in two directions make six runs of the same scenario. The sort order travels
    // as an int and is cast back in the test.
    void waitingTimeOrder_data()
    {
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<int>("order");
        for (const int column :
             {int(cDeviceOverviewModel::Name), int(cDeviceOverviewModel::Address), int(cDeviceOverviewModel::Missed)}) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                QTest::addRow("column %d, %s", column, order == Qt::AscendingOrder ? "ascending" : "descending")
                    << column << int(order);
        }
    }

    // Door 40 rang before Door 5: it comes first in the overview whatever the sort, in the tray menu
    // and tip, in the hub's list, and Enter in a freshly shown overview takes it.
    void waitingTimeOrder()
    {
        QFETCH(int, sortColumn);
        QFETCH(int, order);
        // The names share their first letter, hence the bar form in the steps. By name, by address
        // and in the device list, Door 40 would not come first in ascending order, so its place
        // can only come from the waiting time.
        Devices devices({{"Door 5", "10.0.0.5"}, {"Door 12", "10.0.0.12"}, {"Door 40", "10.0.0.40"}});
        cAlertHub hub;
        hub.setDevices(devices.raw);
        QObject::connect(&devices.stream, &cEventStream::eventOccurred, &hub, &cAlertHub::eventOccurred);
        auto model = std::make_unique<cDeviceOverviewModel>();
        model->setDevices(devices.raw);
        QObject::connect(&devices.stream, &cEventStream::eventOccurred, model.get(),
                         &cDeviceOverviewModel::eventOccurred);
        // The overview is given a plain pointer, and the model is declared before it so that it is
        // destroyed after it.
        cDeviceOverview overview(model.get());
        overview.view()->sortByColumn(sortColumn, Qt::SortOrder(order));
        QSignalSpy chosen(&overview, &cDeviceOverview::buttonChosen);
        cTrayIcon tray;

        // Door 12 reports in, rings and is missed, so it is the one door with a missed ring while
        // Door 40 and then Door 5 are ringing.
        for (const char *step : {"Door 12|0A", "Door 12|01 7", "Door 12|02", "Door 40|01 3", "Door 5|01 9"})
            devices.step(QLatin1String(step));
        QStringList names;
        for (const cAlertHub::Ringing &ringing : hub.ringing())
            names << ringing.name;
        QCOMPARE(names, (QStringList{"Door 40", "Door 5"}));
        QCOMPARE(hub.notable().first().name, QStringLiteral("Door 40"));
        QVERIFY2(trayToolTip(hub.summary()).contains(QLatin1String("Ringing: Door 40, Door 5")),
                 qPrintable(trayToolTip(hub.summary())));
        tray.update(hub);
        QStringList items;
        // Separators have no text and would only put empty entries between the items. The menu is
        // compared up to the fifth item; what follows is left open.
        for (QAction *action : tray.menu()->actions()) {
            if (!action->isSeparator())
                items << action->text();
        }
        QCOMPARE(items.mid(0, 5),
                 (QStringList{"Show", "Door 40: Accept", "Door 40: Refuse", "Door 5: Accept", "Door 5: Refuse"}));

        overview.show();
        overview.activateWindow();
        // The key press below is meant for a window that has the focus, and activation is
        // asynchronous, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(&overview));
        // Read through the proxy, since that is the order the user sees and the one the sort
        // column acts on.
        const QStringList shown = column(*overview.proxy(), cDeviceOverviewModel::Name);
        QCOMPARE(shown.mid(0, 2), (QStringList{"Door 40", "Door 5"}));
        // No row was chosen by hand, so Return acts on the row the overview picked when it was
        // shown. The first argument of the signal is the device's address.
        QTest::keyClick(overview.view(), Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("10.0.0.40"));

        // Door 40 answered, Door 5 is the one that waited longest now; a third ring queues behind it.
        devices.step(QStringLiteral("Door 40|05 3"));
        devices.step(QStringLiteral("Door 12|01 1"));
        overview.hide();
        // The current row is moved away from the top while the overview is hidden. Showing it
        // again must put it back on the door that has waited longest.
        overview.view()->setCurrentIndex(overview.proxy()->index(2, 0));
        overview.show();
        QCOMPARE(column(*overview.proxy(), cDeviceOverviewModel::Name).mid(0, 2), (QStringList{"Door 5", "Door 12"}));
        QCOMPARE(overview.view()->currentIndex().row(), 0);
    }

    // A datagram touches only its own row, and only once the coalesced flush runs; hidden, nothing.
    void overviewUpdatesOnlyChangedRows()
    {
        Devices devices;
        cDeviceOverviewModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDevices(devices.raw);
        // The model follows the devices but is not live yet, as when its window is hidden.
        devices.follow(model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Two rounds, because work done in the first may queue more for the second.
        const auto turn = [] {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };

        devices.step(QStringLiteral("B 0A"));
        turn();
        // While not live the model doesn't just keep quiet, it also keeps the old text: Bravo has
        // reported in, yet its row still says "Offline".
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model.index(1, cDeviceOverviewModel::Connection).data().toString(), QStringLiteral("Offline"));

        model.setLive(true);
        // Going live catches up at once, without a turn of the event loop, and with one signal for
        // the single row that changed. takeFirst() then empties the spy for the next count.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.takeFirst().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.index(1, cDeviceOverviewModel::Connection).data().toString(), QStringLiteral("Online"));

        devices.step(QStringLiteral("C 0A"));
        devices.step(QStringLiteral("C 0A"));
        devices.step(QStringLiteral("B 0A")); // nothing new for B
        // Three frames have arrived and still nothing is sent. The one signal that follows covers
        // both of Charlie's frames, and Bravo's repeated report causes none.
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        QCOMPARE(changed.takeFirst().at(0).toModelIndex().row(), 2);
        // Another turn shows that no late second signal follows the flush.
        turn();
        QCOMPARE(changed.count(), 0);

        // A relay that its own timer switches off, without a datagram, reaches the row too.
        const auto relays = [&model] { return model.index(0, cDeviceOverviewModel::Relays).data().toString(); };
        devices.step(QStringLiteral("A 1E 0123456789ABCDE105"));
        QTRY_COMPARE(relays(), cDeviceOverviewModel::relaysText(true, false));
        // Drops what the relay frame caused, so the count at the end belongs to the switching off
        // alone.
        changed.clear();
        // Runs the slot the device's own timer would run, so the test needn't wait until the
        // relay's time is up.
        QVERIFY(QMetaObject::invokeMethod(devices.byLetter(QLatin1Char('A')), "turnOffRelay1"));
        QTRY_COMPARE(relays(), cDeviceOverviewModel::relaysText(false, false));
        QCOMPARE(changed.count(), 1);
    }

    // The path is quoted as one argument, so a blank doesn't split it. Two layers of escaping
    // apply: quoting puts a backslash before a quote, dollar, backtick or backslash, and the file
    // format then doubles each backslash. A quote thus gets two backslashes and a backslash
    // becomes four. A percent sign is doubled because it starts a field code.
    void autostartEntry_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::addRow("plain") << "/usr/bin/doorlinx-launch"
                               << "Exec=\"/usr/bin/doorlinx-launch\"";
        QTest::addRow("space") << "/opt/door linx/doorlinx"
                               << "Exec=\"/opt/door linx/doorlinx\"";
        QTest::addRow("reserved characters") << "/tmp/a\"b$c`d\\e%f/doorlinx"
                                             << "Exec=\"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/doorlinx\"";
        // Keys in a desktop entry end with the line, so a break in the path would start a second
        // Exec. It becomes a blank and stays inside the quotes.
        QTest::addRow("line break cannot add a key") << "/tmp/x\nExec=/bin/evil"
                                                     << "Exec=\"/tmp/x Exec=/bin/evil\"";
    }

    // The filtered lines are compared as a whole list, so a second line that starts with "Exec="
    // fails the test just as a wrong one does.
    void autostartEntry()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const QStringList lines = Autostart::entry(program, QStringLiteral("/home/op/data")).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec="))), QStringList{exec});
        QVERIFY(lines.contains(QStringLiteral("Path=/home/op/data")));
    }

    // A link at the entry's path is replaced by a file of its own; what it led to stays as it was.
    void autostartNeverThroughLink_data()
    {
        // Both kinds matter: writing through a dangling link would create its target, and writing
        // through a link to a file would overwrite it.
        QTest::addColumn<bool>("dangling");
        QTest::addRow("dangling link") << true;
        QTest::addRow("link to a file") << false;
    }

    void autostartNeverThroughLink()
    {
        QFETCH(bool, dangling);
        TestSupport::WorkDir dir;
        // The target lies outside the working directory, in a place the autostart code has no
        // reason to touch.
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("victim.desktop"));
        if (!dangling) {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("[Desktop Entry]\nName=Other\n");
        }
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        // A guard, because a failing QVERIFY returns at once and later tests would otherwise go on
        // with this test's configuration directory.
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/config/autostart")));
        // The entry's path depends on XDG_CONFIG_HOME, so the link can be made only after the
        // variable is set and the directory exists.
        QVERIFY(QFile::link(target, Autostart::entryPath()));

        QVERIFY(Autostart::setEnabled(true));
        const QFileInfo entry(Autostart::entryPath());
        // isFile() follows links and would be true for a link to a file as well, so the link
        // itself has to be ruled out separately.
        QVERIFY(!entry.isSymLink());
        QVERIFY(entry.isFile());
        QVERIFY(Autostart::isEnabled());
        QFile written(entry.filePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("Exec="));
        // A dangling target must still not exist, and an existing one must not have been removed.
        QCOMPARE(QFileInfo::exists(target), !dangling);
        if (!dangling) {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::ReadOnly));
            QCOMPARE(victim.readAll(), QByteArray("[Desktop Entry]\nName=Other\n"));
        }
    }

    // The settings box stores the tray choice in its own group and writes or removes the autostart entry.
    void settingsBox()
    {
        TestSupport::WorkDir dir;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        // Spelled out instead of asking entryPath(), so that the location and file name are
        // themselves checked.
        const QString entry = dir.path() + QStringLiteral("/config/autostart/doorlinx.desktop");
        QCOMPARE(Autostart::entryPath(), entry);
        {
            // The box lives in a scope of its own. What the test finds afterwards comes from the
            // files, not from a box still in memory.
            cAlertSettingsBox box;
            auto *tray = box.findChild<QCheckBox *>(QStringLiteral("check_keepInTray"));
            auto *autostart = box.findChild<QCheckBox *>(QStringLiteral("check_autostart"));
            QVERIFY(tray && autostart);
            QVERIFY(!tray->isChecked());
            QVERIFY(!autostart->isChecked());
            // Ticking the boxes is only a choice; save() is what writes the setting and the
            // autostart entry.
            tray->setChecked(true);
            autostart->setChecked(true);
            box.save();
        }
        // Opened after the save, to read the value back from the ini file through the same
        // function the program has for it.
        QSettings settings(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
        QVERIFY(cAlertSettingsBox::keepInTray(settings));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + QLatin1Char('"')));
        QVERIFY(text.contains(QStringLiteral("Path=") + QDir::currentPath()));
        // Closed before the second box deletes the entry, since some platforms refuse to remove an
        // open file.
        file.close();
        {
            // A new box must find the autostart choice by itself, and clearing it must delete the
            // entry rather than leave one behind that is switched off.
            cAlertSettingsBox box;
            auto *autostart = box.findChild<QCheckBox *>(QStringLiteral("check_autostart"));
            QVERIFY(autostart->isChecked());
            autostart->setChecked(false);
            box.save();
        }
        QVERIFY(!QFile::exists(entry));
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

// With Qt Widgets in use this creates a QApplication, which the check boxes, the table view and
// the tray menu need. The moc output is included below because the test class is declared in a
// .cpp file.
QTEST_MAIN(tst_Alerts)
#include "tst_alerts.moc"
