// The History window's calls: derived from the stored events (a table of sequences), from real
// devices through the event stream into History.db, paged, filtered, kept up to date, exported; and
// the event filter that takes several kinds at once.
#include "GuiTestSupport.h"
#include "events/cEventStream.h"
#include "history/HistoryCsv.h"
#include "history/cCallHistory.h"
#include "history/cHistoryCallModel.h"
#include "history/cHistoryModel.h"
#include "history/cHistoryStore.h"
#include "history/cHistoryWindow.h"
#include "history/cLocalHistorySource.h"
#include "protocol/SIP_Device.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>
#include <vector>

using TestSupport::WorkDir;

namespace {

// A fixed UTC instant, so the scripted times, and the limits computed from them, do not shift with
// the machine's clock or time zone.
const QDateTime base = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0), Qt::UTC);

// "A+5 ring 0815": device A (10.0.0.1), five seconds after `base`, a ring showing 0815.
cStoredEvent parsed(const QString &text, qint64 id)
{
    // The first word is a device letter, a plus sign and the seconds, so "B+20" gives 'B' and,
    // from the third character on, 20.
    const QString where = text.section(QLatin1Char(' '), 0, 0);
    const QChar device = where.at(0);
    const int seconds = where.mid(2).toInt();
    const QString ip = QStringLiteral("10.0.0.%1").arg(device.unicode() - u'A' + 1);
    // The second word must be one that eventKindFromText knows, because the result is dereferenced
    // below.
    const auto kind = eventKindFromText(text.section(QLatin1Char(' '), 1, 1));
    Q_ASSERT(kind);
    cStoredEvent stored;
    stored.id = id;
    // Everything from the third word on is the detail, spaces included: "A+31 offline no datagram
    // for 30 s" keeps "no datagram for 30 s", and "A+0 ring" gets an empty one.
    stored.event =
        cEvent{base.addSecs(seconds), QStringLiteral("Door ") + device, ip, *kind, text.section(QLatin1Char(' '), 2)};
    return stored;
}

// "A ring answered 48": device, type, outcome text, whole seconds ("-" without an end).
QString describe(const cCall &call)
{
    // A negative duration stands for a call without an end. The division drops the rest of a
    // second, so 4999 ms would print as 4.
    const qint64 ms = call.durationMs();
    return call.start.deviceName.right(1) + QLatin1Char(' ') + call.start.kindText() + QLatin1Char(' ') +
           callOutcomeText(call.outcome) + QLatin1Char(' ') +
           (ms < 0 ? QStringLiteral("-") : QString::number(ms / 1000));
}

// A real device in a fresh working directory whose events go through the stream into History.db.
struct Site
{
    // Wires the chain in the direction the events travel: device, stream, store. No frame is fed
    // in before step() is called, so the store is open by the time the first one arrives.
    Site()
    {
        dir.writeIni("[Client]\nip=127.0.0.1\n");
        for (const auto &[name, ip] : {std::pair{"Front Door", "10.0.0.1"}, {"Garage", "10.0.0.2"}}) {
            devices.push_back(std::make_unique<SIP_Device>(QLatin1String(name), QLatin1String(ip), 5000,
                                                           QStringLiteral("1234"), QString(), QString(), QString()));
            SIP_Device *device = devices.back().get();
            // Keeps just the newest outgoing frame of each device, which is what "ack" in step()
            // answers. The lambda holds this, so a Site has to stay where it was built.
            QObject::connect(device, &SIP_Device::sendDatagram, device,
                             [this, device](const QString &, quint16, const QString &frame) { sent[device] = frame; });
            // The order matters: step() takes index 0 as the front door and index 1 as the garage.
            raw << device;
        }
        stream.setDevices(raw);
        QObject::connect(&stream, &cEventStream::eventOccurred, &store,
                         [this](const cEvent &event) { store.append(event); });
        QVERIFY(store.open());
    }

    // "F 01 17" a status frame of the front door (G: the garage); "F > r2000" a command of the client;
    // "F ack" the device acknowledges the last frame sent to it; "F timeout" its watchdog runs out.
    void step(const QString &text)
    {
        // Only a leading G selects the garage; a step with any other first letter goes to the
        // front door.
        SIP_Device *device = text.startsWith(u'G') ? raw.at(1) : raw.at(0);
        const QString code = text.section(QLatin1Char(' '), 1, 1);
        const QString rest = text.section(QLatin1Char(' '), 2);
        if (code == QLatin1String(">")) {
            // Sending makes the device emit sendDatagram, which fills its entry in sent; a
            // following "ack" step depends on that entry.
            device->sendCommand(rest);
        } else if (code == QLatin1String("ack")) {
            // An "ack" needs an earlier frame from the same device. For a KSREM frame its first 24
            // characters are echoed; for others the key is 13 characters, 8 from position 6 joined
            // with 5 from position 20.
            const QString last = sent.value(device);
            QVERIFY(!last.isEmpty());
            // A command is acknowledged by its key, a remote frame by the frame itself.
            frame(device, QStringLiteral("1E"),
                  last.startsWith(QLatin1String("KSREM")) ? last.left(24) : last.mid(6, 8) + last.mid(20, 5));
        } else if (code == QLatin1String("timeout")) {
            // Calls the slot by name, so no test has to wait for the real timer. The name is
            // resolved at run time: renaming timedOut still compiles and then fails here.
            QVERIFY(QMetaObject::invokeMethod(device, "timedOut"));
        } else {
            frame(device, code, rest);
        }
    }
    void frame(SIP_Device *device, const QString &code, const QString &param)
    {
        // Hands the frame straight to the device, with the device's own address as the sender and
        // no socket between. The sequence number runs from 1 to 250 and starts over: the first
        // frame gets 1, the 250th gets 250, the 251st gets 1 again, so neighbouring frames always
        // differ.
        device->getDatagram(device->ip(), 4321, statusFrame(quint8(seq++ % 250 + 1), code, param));
    }
    void run(const QStringList &steps)
    {
        for (const QString &s : steps)
            step(s);
        // Writes out what the steps appended, so a test can read the store at once. A single
        // step() does not flush; tests that use it alone have to wait for the store.
        store.flush();
    }

    // Members are destroyed in reverse order: the store goes before the stream, the devices after
    // both, and the directory last, when nothing uses its files any more.
    WorkDir dir;
    std::vector<std::unique_ptr<SIP_Device>> devices;
    // Plain pointers to the objects that devices owns, in the same order.
    QList<SIP_Device *> raw;
    QHash<SIP_Device *, QString> sent;
    cEventStream stream;
    cHistoryStore store;
    int seq = 0;
};

// Leaves out the duration that describe() prints: here the events are stamped while the test runs,
// so their distances are tiny and vary. The detail takes its place and tells the calls apart.
QStringList outcomes(const QList<cCall> &calls)
{
    QStringList out;
    for (const cCall &call : calls)
        out << call.start.deviceName + QLatin1Char(' ') + call.start.kindText() + QLatin1Char(' ') +
                   callOutcomeText(call.outcome) + QLatin1Char(' ') + call.start.detail;
    return out;
}

QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList values;
    // Sees just the rows the model has loaded so far; with a model that fetches in pages this may
    // be fewer than the store holds.
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, column).data().toString();
    return values;
}

// Python's csv module, as a spreadsheet would split the file.
QJsonArray readCsvWithPython(const QString &path)
{
    QProcess python;
    // strict=True makes the reader raise an error on malformed quoting, and newline='' leaves line
    // ends inside quoted fields to the csv module. The result is a list of rows, each a list of
    // strings, with the header as row 0.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  path});
    // A missing python3, a run over 20 seconds and a parse error all come back as an empty array,
    // which then fails the comparisons in the calling test.
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Ticks a kind in the filter menu as a mouse does: the menu stays open for the next one.
void clickKind(QMenu *menu, const QString &text)
{
    // Clicks at the entry's position instead of triggering the action, since only a real click
    // shows whether the menu stays open. The menu must be on screen, and the text must match
    // exactly.
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no entry ") + text));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a function with its
// table by name: derive() runs once for each row of derive_data(). Rename both together.
class tst_CallHistory final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<cCallOutcome>(); }
    // Runs after each test function, and after each row of a table, so a dialog left open is
    // reported against the row that caused it.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void derive_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("nowSeconds"); // after base
        QTest::addColumn<QStringList>("calls");

        // One day, 86400 seconds: long enough after the events that a call without an end no
        // longer counts as going on.
        const int later = 24 * 3600;
        // The duration counts from the ring, not from the connection: 48 seconds, where A+6 to
        // A+48 would be 42.
        QTest::addRow("answered") << QStringList{"A+0 ring 0815", "A+5 answered 0815", "A+6 connected 0815",
                                                 "A+48 ended 0815"}
                                  << later << QStringList{"A ring answered 48"};
        // No "answered" event comes first here; the connection alone makes the call answered.
        QTest::addRow("answered elsewhere")
            << QStringList{"A+0 ring", "A+9 connected", "A+20 ended"} << later << QStringList{"A ring answered 20"};
        // The refusal sets the outcome but does not end the call: the end at A+4 does, hence 4 and
        // not 3.
        QTest::addRow("refused") << QStringList{"A+0 ring", "A+3 refused", "A+4 ended"} << later
                                 << QStringList{"A ring refused 4"};
        QTest::addRow("missed") << QStringList{"A+0 ring", "A+30 missed"} << later << QStringList{"A ring missed 30"};
        // Accepting is not enough. Without a connection the ring still ends as missed, even though
        // "answered" was recorded.
        QTest::addRow("accepted, never connected")
            << QStringList{"A+0 ring", "A+2 answered", "A+3 unanswered r2000", "A+30 missed"} << later
            << QStringList{"A ring missed 30"};
        QTest::addRow("door during the call")
            << QStringList{"A+0 ring", "A+5 connected", "A+20 door Relay 1", "A+25 ended"} << later
            << QStringList{"A ring door opened 25"};
        // The door event comes one second after the end and still changes the outcome, while the
        // end itself stays at 25. In the next row it comes 60 seconds after the end and is
        // ignored.
        QTest::addRow("door acknowledged right after the hang-up")
            << QStringList{"A+0 ring", "A+5 connected", "A+25 ended", "A+26 door Relay 1"} << later
            << QStringList{"A ring door opened 25"};
        QTest::addRow("door by keypad a minute later is not the call's")
            << QStringList{"A+0 ring", "A+5 connected", "A+25 ended", "A+85 door Relay 1"} << later
            << QStringList{"A ring answered 25"};
        QTest::addRow("door after a missed ring is not an answer")
            << QStringList{"A+0 ring", "A+30 missed", "A+31 door Relay 1"} << later << QStringList{"A ring missed 30"};
        // Missed and offline share the same second. The first of them closes the ring, so the
        // offline event neither changes the outcome nor makes another call.
        QTest::addRow("timeout while ringing")
            << QStringList{"A+0 ring", "A+31 missed", "A+31 offline no datagram for 30 s", "A+40 online after timeout"}
            << later << QStringList{"A ring missed 31"};
        QTest::addRow("call out connected")
            << QStringList{"A+0 call Call Index: 116", "A+8 connected 116", "A+60 ended 116"} << later
            << QStringList{"A call answered 60"};
        QTest::addRow("call out not connected") << QStringList{"A+0 call Call Index: 116", "A+20 ended 116"} << later
                                                << QStringList{"A call not connected 20"};
        // Going offline ends a call as well: 30 seconds, and not connected because no "connected"
        // came before.
        QTest::addRow("call out, device gone")
            << QStringList{"A+0 call Call Index: 3", "A+30 offline no datagram for 30 s"} << later
            << QStringList{"A call not connected 30"};
        // Each device has its own open call, so B's events do not touch A's. B lasts from 1 to 20,
        // which is 19 seconds, and the list follows the starts although B ends first.
        QTest::addRow("two devices at once")
            << QStringList{"A+0 ring", "B+1 ring", "A+2 connected", "B+20 missed", "A+30 ended"} << later
            << QStringList{"A ring answered 30", "B ring missed 19"};
        // A blocked ring is complete in itself: it ends at once with 0 seconds, and the next one
        // is a call of its own.
        QTest::addRow("blocked device") << QStringList{"A+0 ring blocked", "A+10 ring blocked"} << later
                                        << QStringList{"A ring blocked 0", "A ring blocked 0"};
        // A new ring on the same device closes the open one without an end. The second then lasts
        // from 100 to 120, 20 seconds.
        QTest::addRow("a ring without end, then the next")
            << QStringList{"A+0 ring", "A+100 ring", "A+120 missed"} << later
            << QStringList{"A ring unknown -", "A ring missed 20"};
        // Judged 10 seconds after the ring, it is still going on; the same single event judged a
        // day later is "unknown", as a row below shows.
        QTest::addRow("still ringing") << QStringList{"A+0 ring"} << 10 << QStringList{"A ring ongoing -"};
        QTest::addRow("still talking") << QStringList{"A+0 ring", "A+4 connected"} << 600
                                       << QStringList{"A ring ongoing -"};
        QTest::addRow("no end recorded long ago")
            << QStringList{"A+0 ring"} << later << QStringList{"A ring unknown -"};
        // The connection is known, so the outcome is answered and not unknown, but without an end
        // there is no duration.
        QTest::addRow("connected long ago, no end")
            << QStringList{"A+0 ring", "A+4 connected"} << later << QStringList{"A ring answered -"};
        // None of these kinds opens a call, and an "ended" with no open call is passed over.
        QTest::addRow("events outside a call")
            << QStringList{"A+0 online after reset", "A+1 door Relay 1", "A+2 ended", "A+3 offline"} << later
            << QStringList{};
    }

    void derive()
    {
        QFETCH(QStringList, events);
        QFETCH(int, nowSeconds);
        QFETCH(QStringList, calls);
        QList<cStoredEvent> list;
        for (const QString &text : events)
            list << parsed(text, list.size() + 1);
        QStringList got;
        // The current time is passed in, so whether a call is ongoing or given up depends on the
        // row and not on the clock.
        for (const cCall &call : deriveCalls(list, base.addSecs(nowSeconds)))
            got << describe(call);
        QCOMPARE(got, calls);
    }

    void fromRealFrames_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("calls"); // newest first

        // Both devices get these frames before the steps of each row, and they must not produce
        // calls themselves.
        const QStringList startup{"F 0A V2.10", "F 4C 1", "G 0A V2.10", "G 4C 1"};
        auto row = [&](const char *name, const QStringList &steps, const QStringList &calls) {
            QTest::addRow("%s", name) << startup + steps << calls;
        };
        // The acknowledged 102 makes this "door opened"; the next row has no such command and ends
        // as plain "answered".
        row("answered and door opened",
            {"F 01 0815", "F > r2000", "F ack", "F 05 0815", "F > 102", "F ack", "F > r3000", "F ack", "F 02 0815"},
            {"Front Door ring door opened 0815"});
        row("answered", {"F 01 0815", "F > r2000", "F ack", "F 05 0815", "F 03 0815"},
            {"Front Door ring answered 0815"});
        row("refused", {"G 01 4711", "G > r3000", "G ack", "G 02 4711"}, {"Garage ring refused 4711"});
        // Two ways to miss a ring: Anna's is cut off by an 0A frame, Bob's ends with 02 without a
        // 05 before it. Bob rang last and so comes first.
        row("missed, twice", {"F 01 Anna", "F 0A", "F 01 Bob", "F 04 Bob", "F 02 Bob"},
            {"Front Door ring missed Bob", "Front Door ring missed Anna"});
        // The r2000 is neither acknowledged nor followed by a 05 frame, so the 02 leaves the ring
        // missed.
        row("accepted too late", {"G 01 7", "G > r2000", "G 02 7"}, {"Garage ring missed 7"});
        row("timeout while ringing", {"F 01 9", "F timeout", "F 0A V2.10"}, {"Front Door ring missed 9"});
        // The front door's 02 arrives in the middle of the garage's call and must close only its
        // own ring. The garage rang second, so it is listed first.
        row("one ring on each door, interleaved",
            {"F 01 1", "G 01 2", "G > r2000", "G 05 2", "F 02 1", "G > 102", "G ack", "G 03 2"},
            {"Garage ring door opened 2", "Front Door ring missed 1"});
        // The detail of an outgoing call comes from the 07 frame. The 05 makes it answered; the
        // next row goes from 07 straight to 02 and stays "not connected".
        row("call out connected", {"F > r1740", "F ack", "F 07 116", "F 05 116", "F 03 116"},
            {"Front Door call answered Call Index: 116"});
        row("call out never connected", {"G > r1740", "G ack", "G 07 116", "G 02 116"},
            {"Garage call not connected Call Index: 116"});
        row("still ringing", {"F 01 3"}, {"Front Door ring ongoing 3"});
        // The trailing space gives the 52 frame an empty parameter. It ends the connected call,
        // which keeps "answered" and gets a valid end.
        row("reset during a call", {"F 01 5", "F 05 5", "F 52 "}, {"Front Door ring answered 5"});
    }

    // The devices' frames, through the event stream, into History.db, and read back as calls.
    void fromRealFrames()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, calls);
        Site site;
        site.run(steps);
        cCallHistory history(&site.store);
        // An empty filter and no starting point ask for the newest calls; 50 is more than any row
        // produces, so nothing may be left over.
        const cCallHistory::Page page = history.page({}, std::nullopt, 50);
        QCOMPARE(outcomes(page.calls), calls);
        QVERIFY(!page.more);
        for (const cCall &call : page.calls)
            QCOMPARE(call.end.isValid(), call.outcome != cCallOutcome::Ongoing);
    }

    // Deep history: pages of the model, the outcome filter over many rings with few matches, a
    // filter by device and by days.
    void pagesAndFilters()
    {
        WorkDir dir;
        cHistoryStore store;
        QVERIFY(store.open());
        // 450 rings over 450 minutes at three doors; every tenth missed, the rest answered.
        for (int i = 0; i < 450; ++i) {
            const QString ip = QStringLiteral("10.0.0.%1").arg(i % 3 + 1);
            const QDateTime at = base.addSecs(60LL * i);
            // The ring's number goes into the detail, so the checks below can tell from the text
            // which ring a row holds. Rings are 60 seconds apart and last 40 at most, so no two
            // overlap.
            store.append({at, QStringLiteral("Door"), ip, cEventKind::Ring, QString::number(i)});
            if (i % 10 == 0) {
                store.append({at.addSecs(30), QStringLiteral("Door"), ip, cEventKind::Missed, QString::number(i)});
            } else {
                store.append({at.addSecs(2), QStringLiteral("Door"), ip, cEventKind::Connected, QString::number(i)});
                store.append({at.addSecs(40), QStringLiteral("Door"), ip, cEventKind::Ended, QString::number(i)});
            }
        }
        cLocalHistorySource source(&store);
        cHistoryCallModel model(&source);
        model.setFilter({});
        // Setting the filter loads the first page only; the loop below fetches the rest as a
        // scrolling view would.
        QCOMPARE(model.rowCount(), cHistoryCallModel::pageSize);
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 450);
        for (int row = 0; row < 450; ++row) {
            // Newest first: row 0 holds ring 449 and row 449 holds ring 0.
            QCOMPARE(model.callAt(row).start.detail, QString::number(449 - row));
            QCOMPARE(model.callAt(row).outcome, (449 - row) % 10 == 0 ? cCallOutcome::Missed : cCallOutcome::Answered);
        }
        // Row 1 is ring 448, answered and ended after 40 seconds; row 9 is ring 440, a multiple of
        // ten and so missed after 30.
        QCOMPARE(model.index(1, cHistoryCallModel::DurationColumn).data().toString(), QStringLiteral("0:40"));
        QCOMPARE(model.index(9, cHistoryCallModel::DurationColumn).data().toString(), QStringLiteral("0:30"));

        cCallFilter missed;
        missed.outcomes = {cCallOutcome::Missed};
        model.setFilter(missed);
        // Rings 0, 10, up to 440 make 45. They must all arrive with the first load, although ten
        // rings have to be looked at for each match.
        QCOMPARE(model.rowCount(), 45);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(model.callAt(0).start.detail, QStringLiteral("440"));

        // Looking at no more than 100 rings a time, the 45 still come, page by page.
        cCallHistory history(&store);
        QList<cCall> found;
        std::optional<cStoredEvent> after;
        // 450 rings at 100 a time need about five rounds; the limit of 20 keeps a page that never
        // advances from looping forever.
        for (int pages = 0; pages < 20; ++pages) {
            const cCallHistory::Page page = history.page(missed, after, 200, 100);
            found += page.calls;
            // The next page starts where the search stopped, not at the last match, so a page with
            // few or no matches still moves on.
            after = page.next;
            if (!page.more)
                break;
        }
        QCOMPARE(found.size(), 45);
        QCOMPARE(found.last().start.detail, QStringLiteral("0"));

        cCallFilter one;
        one.events.deviceIp = QStringLiteral("10.0.0.2");
        // The start of the range is included and its end is not: ring 130 also belongs to this
        // door and lies exactly on the end, yet it must not appear. Ring 100 lies on the start and
        // is the one missed call among the ten.
        one.events.from = base.addSecs(60LL * 100);
        one.events.to = base.addSecs(60LL * 130);
        one.outcomes = {cCallOutcome::Missed, cCallOutcome::Answered};
        model.setFilter(one);
        // i % 3 == 1 between 100 and 129: 100, 103, ... 127
        QCOMPARE(column(model, cHistoryCallModel::DetailColumn),
                 (QStringList{"127", "124", "121", "118", "115", "112", "109", "106", "103", "100"}));
    }

    // The Calls view of the window: its rows, a ring going on that turns missed while it is shown,
    // the outcome filter taking it once it ended, and the export of what is shown.
    void callsView()
    {
        Site site;
        site.run({"F 0A", "G 0A", "F 01 0815", "F > r2000", "F ack", "F 05 0815", "F > 102", "F ack", "F 03 0815",
                  "G 01 4711", "G > r3000", "G 02 4711"});
        cHistoryWindow window(&site.store);
        window.deviceListUpdated(site.raw);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tab_history"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("&Calls"));
        tabs->setCurrentIndex(1);
        QCOMPARE(window.view(), cHistoryWindow::CallsView);
        QAbstractItemModel *model = window.findChild<QTableView *>(QStringLiteral("tv_historyCalls"))->model();
        QCOMPARE(column(*model, cHistoryCallModel::OutcomeColumn), (QStringList{"Refused", "Door opened"}));
        QCOMPARE(column(*model, cHistoryCallModel::DeviceColumn),
                 (QStringList{"Garage (10.0.0.2)", "Front Door (10.0.0.1)"}));
        QCOMPARE(column(*model, cHistoryCallModel::TypeColumn), (QStringList{"Ring", "Ring"}));

        // A ring comes in and is shown going on, then missed.
        site.step(QStringLiteral("F 01 Anna"));
        // This step does not flush, so the check retries until the store has written the event by
        // itself and the window has picked it up.
        QTRY_COMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, cHistoryCallModel::OutcomeColumn).data().toString(), QStringLiteral("Ongoing"));
        // An 0A frame while ringing ends the ring as missed, and the row already shown has to
        // change its outcome.
        site.step(QStringLiteral("F 0A"));
        QTRY_COMPARE(model->index(0, cHistoryCallModel::OutcomeColumn).data().toString(), QStringLiteral("Missed"));
        QVERIFY(model->index(0, cHistoryCallModel::DetailColumn).data(Qt::FontRole).value<QFont>().bold());

        // Only missed rings: one going on stays out until it is missed.
        window.setOutcomes({cCallOutcome::Missed});
        QCOMPARE(column(*model, cHistoryCallModel::DetailColumn), QStringList{"Anna"});
        site.step(QStringLiteral("G 01 Bob"));
        // Waits two flush intervals so the ring has had time to reach the window; checking at once
        // would pass even if the filter let it through.
        QTest::qWait(2 * cHistoryStore::flushIntervalMs);
        QCOMPARE(model->rowCount(), 1);
        site.step(QStringLiteral("G 02 Bob"));
        QTRY_COMPARE(column(*model, cHistoryCallModel::DetailColumn), (QStringList{"Bob", "Anna"}));

        // Missed or refused at the garage, exported as shown.
        window.setOutcomes({cCallOutcome::Missed, cCallOutcome::Refused});
        auto *device = window.findChild<QComboBox *>(QStringLiteral("cb_historyDevice"));
        // The entry is found by its address, not by its visible text. Choosing the garage drops
        // Anna, who rang at the front door.
        device->setCurrentIndex(device->findData(QStringLiteral("10.0.0.2")));
        QCOMPARE(column(*model, cHistoryCallModel::DetailColumn), (QStringList{"Bob", "4711"}));
        QVERIFY(window.exportTo(QStringLiteral("calls.csv")));
        const QJsonArray rows = readCsvWithPython(QStringLiteral("calls.csv"));
        // The header and the two calls shown, in the order of the view.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toArray().toVariantList(),
                 (QVariantList{"local_start", "utc_start", "device_name", "device_ip", "type", "outcome", "duration_s",
                               "detail"}));
        const QJsonArray bob = rows.at(1).toArray(), refused = rows.at(2).toArray();
        QCOMPARE(bob.at(2).toString(), QStringLiteral("Garage"));
        QCOMPARE(bob.at(4).toString(), QStringLiteral("ring"));
        QCOMPARE(bob.at(5).toString(), QStringLiteral("missed"));
        QCOMPARE(bob.at(7).toString(), QStringLiteral("Bob"));
        QCOMPARE(refused.at(5).toString(), QStringLiteral("refused"));
        bool ok = false;
        // The left side runs first and sets ok. An empty or unreadable field would convert to 0.0
        // and pass the comparison, so ok is what catches it.
        QVERIFY(refused.at(6).toString().toDouble(&ok) >= 0.0 && ok);
        QCOMPARE(QDateTime::fromString(refused.at(1).toString(), Qt::ISODateWithMs).isValid(), true);

        // The days filter applies to the start of the call.
        window.findChild<QCheckBox *>(QStringLiteral("check_historyRange"))->setChecked(true);
        window.findChild<QDateEdit *>(QStringLiteral("de_historyFrom"))->setDate(QDate::currentDate().addDays(-3));
        // The range ends yesterday while the calls were made during this test, so none is left.
        window.findChild<QDateEdit *>(QStringLiteral("de_historyTo"))->setDate(QDate::currentDate().addDays(-1));
        QCOMPARE(model->rowCount(), 0);
    }

    // The event filter ticks several kinds at once, from the menu that stays open for them.
    void severalEventKinds()
    {
        Site site;
        // Six events come of this: the first 0A adds none, the second turns Anna's ring into a
        // missed one, and the 02 after the refusal is recorded as ended, not missed. The timeout
        // finds no open ring and adds only the offline event.
        site.run({"F 0A", "F 01 Anna", "F 0A", "G 01 Bob", "G > r3000", "G 02 Bob", "F timeout"});
        cHistoryWindow window(&site.store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAbstractItemModel *model = window.findChild<QTableView *>(QStringLiteral("tv_history"))->model();
        QCOMPARE(column(*model, cHistoryModel::EventColumn),
                 (QStringList{"Offline", "Ended", "Refused", "Ring", "Missed", "Ring"}));

        auto *button = window.findChild<QPushButton *>(QStringLiteral("pb_historyKind"));
        QCOMPARE(button->text(), QStringLiteral("All events"));
        QMenu *menu = window.kindMenu();
        // popup() returns at once, where exec() would block the test. The menu has to be exposed
        // before clickKind() can hit its entries.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        clickKind(menu, QStringLiteral("Missed"));
        QVERIFY(menu->isVisible());
        clickKind(menu, QStringLiteral("Refused"));
        QCOMPARE(column(*model, cHistoryModel::EventColumn), (QStringList{"Refused", "Missed"}));
        // The button names the kinds in a fixed order, not the order of the clicks: Missed was
        // ticked first. Two are spelled out; with three it shows a count instead.
        QCOMPARE(button->text(), QStringLiteral("Refused, Missed"));
        clickKind(menu, QStringLiteral("Offline"));
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(button->text(), QStringLiteral("3 selected"));
        // A second click on a ticked kind removes it again.
        clickKind(menu, QStringLiteral("Refused"));
        QCOMPARE(column(*model, cHistoryModel::EventColumn), (QStringList{"Offline", "Missed"}));
        // "All events" clears the ticks.
        clickKind(menu, QStringLiteral("All events"));
        QCOMPARE(model->rowCount(), 6);
        QCOMPARE(button->text(), QStringLiteral("All events"));
        menu->close();

        // The same kinds in the store's own filter and in the export.
        cHistoryFilter filter;
        filter.kinds = {cEventKind::Ring, cEventKind::Offline};
        // Two rings and one offline event; the limit of 10 does not come into play.
        QCOMPARE(site.store.page(filter, std::nullopt, 10).size(), 3);
        window.setKinds({cEventKind::Ring, cEventKind::Offline});
        QVERIFY(window.exportTo(QStringLiteral("events.csv")));
        const QJsonArray rows = readCsvWithPython(QStringLiteral("events.csv"));
        QStringList kinds;
        // Starts at 1 to skip the header; field 4 holds the kind, in lower case unlike in the
        // view.
        for (int i = 1; i < rows.size(); ++i)
            kinds << rows.at(i).toArray().at(4).toString();
        QCOMPARE(kinds, (QStringList{"offline", "ring", "ring"}));
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_CallHistory)
#include "tst_callhistory.moc"
