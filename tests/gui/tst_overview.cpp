// The Device Overview window at a site: its filter, summary line, sort order (ringing first, offline
// and blocked last), a selection that follows its device, and the call-button keys. Real devices are
// fed real status frames.
#include "GuiTestSupport.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cDeviceOverviewProxy.h"
#include "events/cEventStream.h"
#include "protocol/SIP_Device.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A whole test site in one object: real devices, the event stream, the model and the window, wired
// together in the constructor. A test feeds status frames with frame() or timeout(), calls
// settle() to bring the changes through the model, and then reads the rows back through names()
// and current(), which see what the view shows.
struct Site
{
    // name, address
    explicit Site(const QList<std::pair<QString, QString>> &devices)
    {
        dir.writeIni("[Client]\nip=127.0.0.1\n");
        for (const auto &[name, ip] : devices) {
            list.push_back(
                std::make_unique<SIP_Device>(name, ip, 5000, QStringLiteral("1234"), QString(), QString(), QString()));
            raw.append(list.back().get());
            // Whatever a device sends ends in this empty receiver, so nothing answers it. A device
            // changes state here just by what the test feeds it or sets on it.
            QObject::connect(list.back().get(), &SIP_Device::sendDatagram, list.back().get(),
                             [](QString, quint16, QString) {});
        }
        // The stream and the model get the same pointers, in the same order. The model hears of a
        // device by two ways: events through the stream, and state changes straight from the
        // device.
        stream.setDevices(raw);
        model.setDevices(raw);
        // As while the window is shown: the model follows every device.
        model.setLive(true);
        QObject::connect(&stream, &cEventStream::eventOccurred, &model, &cDeviceOverviewModel::eventOccurred);
        // As the site announces them, without its one turn of delay.
        for (SIP_Device *d : std::as_const(raw))
            QObject::connect(d, &SIP_Device::stateChanged, &model, [this, d] { model.deviceStateChanged(d); });
        // Built last, so the window opens on a model that already holds the devices and is live.
        // It keeps working on the address of the member model, which therefore has to outlive it.
        window = std::make_unique<cDeviceOverview>(&model);
    }

    // Looks the device up by its exact name in list order, whatever the view shows. An unknown
    // name gives nullptr; frame() checks for that, while callers that use the result directly must
    // pass a name the site was built with.
    SIP_Device *byName(const QString &name) const
    {
        for (SIP_Device *d : raw) {
            if (d->name() == name)
                return d;
        }
        return nullptr;
    }

    // Status code and parameter sent by the named device, as its frames arrive.
    void frame(const QString &name, const char *code, const QString &parameter = QString())
    {
        SIP_Device *d = byName(name);
        // QVERIFY2 returns from this helper only. The calling test is marked as failed but goes on
        // with its next line.
        QVERIFY2(d, qPrintable(name));
        // The frame number runs from 1 to 250 and is never 0: seq 0 gives 1, seq 249 gives 250,
        // seq 250 gives 1 again. The counter is shared by the devices of the site, so frames sent
        // one after the other carry different numbers, even for the same device.
        d->getDatagram(d->ip(), 4321, statusFrame(quint8(seq++ % 250 + 1), QLatin1String(code), parameter));
    }
    // Plays the device's own timeout at once instead of waiting for it. The slot is found by its
    // name at run time, so renaming it in SIP_Device still compiles and shows up as a failure
    // here.
    void timeout(const QString &name) { QVERIFY(QMetaObject::invokeMethod(byName(name), "timedOut")); }

    QTableView *view() const { return window->view(); }
    // Reads the model set on the view, not the source model, so the list has the filter and the
    // sort order already applied. Row numbers from it are valid for the view but not for the
    // member model.
    QStringList names() const
    {
        QStringList out;
        const QAbstractItemModel *shown = view()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            out << shown->index(row, cDeviceOverviewModel::Name).data().toString();
        return out;
    }
    // Name of the device in the current row. The current cell may lie in another column, hence the
    // step to its sibling in the Name column; without a current row the result is an empty string.
    QString current() const
    {
        return view()
            ->currentIndex()
            .sibling(view()->currentIndex().row(), cDeviceOverviewModel::Name)
            .data()
            .toString();
    }
    void select(const QString &name)
    {
        // The row is searched among the shown rows, so a device that the filter hides cannot be
        // selected and fails the check below.
        const int row = int(names().indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        view()->setCurrentIndex(view()->model()->index(row, 0));
    }
    void settle()
    {
        // The model collects changes and announces them in its flush; doing that here spares the
        // test the wait. The events are processed afterwards, so that work queued by the flush is
        // done too before the test reads anything.
        model.flush();
        QCoreApplication::processEvents();
    }

    // Members are destroyed from the bottom up: the window goes before the model it shows, the
    // model and the stream before the devices they point to, and the directory last. Keep this
    // order when adding members.
    TestSupport::WorkDir dir;
    std::vector<std::unique_ptr<SIP_Device>> list;
    // The same devices as in list, in the same order but not owned. This is the form that
    // setDevices() takes, and tests pass it again to replace the model's rows.
    QList<SIP_Device *> raw;
    cEventStream stream;
    cDeviceOverviewModel model;
    std::unique_ptr<cDeviceOverview> window;
    int seq = 0;
};

QList<std::pair<QString, QString>> fiftyThree()
{
    QList<std::pair<QString, QString>> devices;
    // Out of order on purpose; "Door 10" sorts after "Door 9".
    for (int i = 50; i >= 1; --i)
        devices.append({QStringLiteral("Door %1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
    devices.append({QStringLiteral("Garage"), QStringLiteral("10.0.1.1")});
    devices.append({QStringLiteral("Gate East"), QStringLiteral("10.0.1.2")});
    devices.append({QStringLiteral("Gate West"), QStringLiteral("10.0.1.3")});
    return devices;
}

// 50 doors online, the garage ringing, one gate never heard and one timed out while ringing; four
// rings missed in all (two at Door 3, one at Door 7, one at Gate West).
void bringUp(Site &site)
{
    // Gate East gets no frame anywhere in this function, which makes it the gate never heard. The
    // counts add up to 50 online, 2 offline and 1 ringing, 53 in all.
    for (int i = 1; i <= 50; ++i)
        site.frame(QStringLiteral("Door %1").arg(i), "0A");
    for (const char *name : {"Door 3", "Door 3", "Door 7"}) {
        // A ring that starts with "01" and ends with "02", with no "05" between them, counts as
        // missed. The doors are online again afterwards, so these three rings change the missed
        // count but not the online one.
        site.frame(QLatin1String(name), "01", QStringLiteral("17"));
        site.frame(QLatin1String(name), "02");
    }
    site.frame(QStringLiteral("Gate West"), "0A");
    site.frame(QStringLiteral("Gate West"), "01", QStringLiteral("4"));
    // The timeout comes while the gate still rings, so it does two things: the gate goes offline
    // and its ring becomes the fourth missed one.
    site.timeout(QStringLiteral("Gate West"));
    // The garage is left ringing, with no closing frame. Its ring is therefore not yet counted as
    // missed; filterAndSummary() ends it and expects 5 instead of 4.
    site.frame(QStringLiteral("Garage"), "01", QStringLiteral("0815"));
    site.settle();
}

QStringList doors(std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("Door %1").arg(n);
    return out;
}

} // namespace

class tst_Overview final : public QObject
{
    Q_OBJECT

private slots:
    // The type has to be known to the meta-object system so that QSignalSpy can store the button
    // argument of buttonChosen, which keys() reads back as a cCallButton.
    void initTestCase() { qRegisterMetaType<cCallButton>(); }
    // Qt Test calls this after each test function, and after each data row of it, so a dialog left
    // open is reported with the row that opened it.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void filterAndSummary_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown"); // the first rows, in order
        QTest::addColumn<QString>("summary");   // the missed rings of every device, whatever is shown

        QTest::addRow("everything") << "" << (QStringList{"Garage"} + doors({1, 2, 3}))
                                    << "53 devices: 50 online, 2 offline, 1 ringing, 4 missed";
        // "Garage" does not contain "gate"; it is in the list because a ringing device is shown
        // whatever the filter says. It also counts among the 3 shown devices, beside the two
        // gates.
        QTest::addRow("by name, the ringing one stays") << "gate" << QStringList{"Garage", "Gate East", "Gate West"}
                                                        << "3 of 53 devices: 0 online, 2 offline, 1 ringing, 4 missed";
        // Door 3 and Doors 30 to 39 make eleven, and the ringing garage is the twelfth. The order
        // shows that numbers in names compare as numbers: 3 comes first, then 30.
        QTest::addRow("letter case aside")
            << "DOOR 3" << (QStringList{"Garage"} + doors({3, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}))
            << "12 of 53 devices: 11 online, 0 offline, 1 ringing, 4 missed";
        QTest::addRow("by address") << "10.0.0.4"
                                    << (QStringList{"Garage"} + doors({4, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49}))
                                    << "12 of 53 devices: 11 online, 0 offline, 1 ringing, 4 missed";
        QTest::addRow("blanks around it") << "  10.0.1.2 " << QStringList{"Garage", "Gate East"}
                                          << "2 of 53 devices: 0 online, 1 offline, 1 ringing, 4 missed";
        QTest::addRow("no match") << "cellar" << QStringList{"Garage"}
                                  << "1 of 53 devices: 0 online, 0 offline, 1 ringing, 4 missed";
    }

    // Typed into the window's filter box, read back from its rows and its summary line.
    void filterAndSummary()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QString, summary);

        Site site(fiftyThree());
        // Attached before the first frame, so the proxy's signals and indexes are checked during
        // the bring-up, the typing of the filter and the end of the ring, not just in the final
        // state.
        QAbstractItemModelTester tester(site.view()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        bringUp(site);
        QTest::keyClicks(site.window->filterEdit(), filter);
        // Waits until the summary matches, because the filter need not have taken effect right
        // after the last key. The rows are read after this wait and can then be compared without
        // another one.
        QTRY_COMPARE(site.window->summary(), summary);
        const QStringList names = site.names();
        QCOMPARE(names.mid(0, shown.size()), shown);
        // With a filter, the expected list holds every row and the sizes must agree. The row
        // without one lists just the first four devices, so the full count of 53 is checked
        // instead.
        if (!filter.isEmpty())
            QCOMPARE(names.size(), shown.size());
        else
            QCOMPARE(names.size(), 53);

        // Once the ring is over the garage follows the filter like any other device.
        site.frame(QStringLiteral("Garage"), "02");
        site.settle();
        // Only the name is compared here, which is enough as long as no row filters by the
        // garage's own address, 10.0.1.1. A row with that filter would need the address in this
        // condition too.
        QCOMPARE(site.names().contains(QStringLiteral("Garage")),
                 QStringLiteral("garage").contains(filter.trimmed(), Qt::CaseInsensitive));
        site.window->filterEdit()->clear();
        // The garage has moved from ringing to online, 50 + 1 = 51, and its unanswered ring raises
        // the missed count from 4 to 5.
        QTRY_COMPARE(site.window->summary(), QStringLiteral("53 devices: 51 online, 2 offline, 0 ringing, 5 missed"));
    }

    // Esc clears a filter first and closes the window only then; closed, the filter goes, so the
    // overview opens again on every door.
    void escapeClearsTheFilterFirst()
    {
        Site site(fiftyThree());
        bringUp(site);
        site.window->show();
        site.window->activateWindow();
        // Keys reach the filter box as in real use only while the window is active, so the test
        // stops here if it does not become so.
        QVERIFY(QTest::qWaitForWindowActive(site.window.get()));
        QTest::keyClicks(site.window->filterEdit(), QStringLiteral("gate"));
        // Three rows: the two gates and the garage, which is still ringing.
        QTRY_COMPARE(site.names().size(), 3);
        QTest::keyClick(site.window->filterEdit(), Qt::Key_Escape);
        QCOMPARE(site.window->filterEdit()->text(), QString());
        QVERIFY(site.window->isVisible());
        // The text is empty at once, while the rows may follow a little later. The second Esc is
        // sent after they are all back, when there is no filter left to clear.
        QTRY_COMPARE(site.names().size(), 53);
        QTest::keyClick(site.window->filterEdit(), Qt::Key_Escape);
        QVERIFY(!site.window->isVisible());

        // Now the window is closed by close() with a filter still set, so the text has to go with
        // the closing itself and not by way of the Esc key.
        site.window->filterEdit()->setText(QStringLiteral("gate"));
        site.window->show();
        site.window->close();
        site.window->show();
        QCOMPARE(site.window->filterEdit()->text(), QString());
        QTRY_COMPARE(site.names().size(), 53);
    }

    // A blocked device is neither online nor offline; it sorts after the online ones.
    void blockedDevice()
    {
        Site site(fiftyThree());
        bringUp(site);
        site.byName(QStringLiteral("Door 1"))->setBlocked(true);
        // The list is handed over again after setBlocked(), and then flushed, so the model takes
        // up the new flag before the summary and the rows are read.
        site.model.setDevices(site.raw);
        site.settle();
        QTRY_COMPARE(site.window->summary(),
                     QStringLiteral("53 devices: 49 online, 2 offline, 1 blocked, 1 ringing, 4 missed"));
        // One ringing and 49 online devices fill rows 0 to 49, so the last group starts at row 50.
        // Blocked and offline devices share that group and are sorted by name within it.
        QCOMPARE(site.names().mid(50), (QStringList{"Door 1", "Gate East", "Gate West"}));
        // A total of one takes the singular "device". The blocked part, present in the summary
        // above, is left out when its count is 0, and "x of y" does not appear when every device
        // is shown.
        QCOMPARE(cDeviceOverviewProxy::summaryText({1, 1, 1, 0, 0, 0, 0}),
                 QStringLiteral("1 device: 1 online, 0 offline, 0 ringing, 0 missed"));
    }

    void sortOrder_data()
    {
        // In each row Charlie stays first and Delta and Echo stay last, in both directions: column
        // and direction sort only within the groups. By name, descending, the middle becomes
        // Foxtrot, bravo, Alpha and the end Echo, Delta.
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("names");
        using M = cDeviceOverviewModel;
        // Charlie rings; Delta timed out and Echo is blocked; Foxtrot missed two rings, Alpha one.
        QTest::addRow("name") << int(M::Name) << Qt::AscendingOrder
                              << QStringList{"Charlie", "Alpha", "bravo", "Foxtrot", "Delta", "Echo"};
        QTest::addRow("name, descending") << int(M::Name) << Qt::DescendingOrder
                                          << QStringList{"Charlie", "Foxtrot", "bravo", "Alpha", "Echo", "Delta"};
        QTest::addRow("address, as numbers") << int(M::Address) << Qt::AscendingOrder
                                             << QStringList{"Charlie", "bravo", "Foxtrot", "Alpha", "Delta", "Echo"};
        QTest::addRow("address, descending") << int(M::Address) << Qt::DescendingOrder
                                             << QStringList{"Charlie", "Alpha", "Foxtrot", "bravo", "Echo", "Delta"};
        // Delta and Echo both have no missed ring. They stay in rising name order here although
        // the column is sorted downwards, so the direction does not turn the order of ties.
        QTest::addRow("missed rings, most first")
            << int(M::Missed) << Qt::DescendingOrder
            << QStringList{"Charlie", "Foxtrot", "Alpha", "bravo", "Delta", "Echo"};
        QTest::addRow("missed rings, ties by name")
            << int(M::Missed) << Qt::AscendingOrder
            << QStringList{"Charlie", "bravo", "Alpha", "Foxtrot", "Delta", "Echo"};
        QTest::addRow("device status") << int(M::Status) << Qt::AscendingOrder
                                       << QStringList{"Charlie", "Alpha", "bravo", "Foxtrot", "Delta", "Echo"};
    }

    void sortOrder()
    {
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, names);

        Site site({{"Alpha", "10.0.0.20"},
                   {"bravo", "10.0.0.3"},
                   {"Charlie", "10.0.0.100"},
                   {"Delta", "10.0.0.9"},
                   {"Echo", "10.0.0.10"},
                   {"Foxtrot", "10.0.0.4"}});
        QAbstractItemModelTester tester(site.view()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const char *name : {"Alpha", "bravo", "Charlie", "Delta", "Echo", "Foxtrot"})
            site.frame(QLatin1String(name), "0A");
        // Here a ring is ended by "0A" instead of the "02" used in bringUp(), and counts as missed
        // as well: one for Alpha, two for Foxtrot.
        for (const char *name : {"Alpha", "Foxtrot", "Foxtrot"}) {
            site.frame(QLatin1String(name), "01", QStringLiteral("5"));
            site.frame(QLatin1String(name), "0A");
        }
        // Delta is not ringing when it times out, so it goes offline without a missed ring, unlike
        // Gate West in bringUp().
        site.timeout(QStringLiteral("Delta"));
        site.byName(QStringLiteral("Echo"))->setBlocked(true);
        site.model.setDevices(site.raw);
        site.frame(QStringLiteral("Charlie"), "01", QStringLiteral("9"));
        site.settle();

        site.view()->sortByColumn(column, order);
        QCOMPARE(site.names(), names);
        // Still so after the devices change state in one flush.
        for (const char *name : {"Alpha", "bravo", "Foxtrot"})
            site.frame(QLatin1String(name), "0A");
        site.settle();
        QCOMPARE(site.names(), names);
    }

    // The row of the selected device stays selected while rings move it and others, the sort
    // changes by a click on a header, and a new device list replaces the rows.
    void selectionFollowsTheDevice()
    {
        Site site({{"Alpha", "10.0.0.1"}, {"Bravo", "10.0.0.2"}, {"Charlie", "10.0.0.3"}, {"Delta", "10.0.0.4"}});
        for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta"})
            site.frame(QLatin1String(name), "0A");
        site.settle();
        site.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(site.window.get()));
        // Charlie is in row 2 now. Delta's ring pushes it to row 3 and its own ring lifts it to
        // row 1, so a selection tied to a row number would end on another device.
        site.select(QStringLiteral("Charlie"));

        site.frame(QStringLiteral("Delta"), "01", QStringLiteral("1"));
        site.settle();
        QCOMPARE(site.names().first(), QStringLiteral("Delta"));
        QCOMPARE(site.current(), QStringLiteral("Charlie"));

        site.frame(QStringLiteral("Charlie"), "01", QStringLiteral("2"));
        site.settle();
        // Delta has waited longer.
        QCOMPARE(site.names().mid(0, 2), (QStringList{"Delta", "Charlie"}));
        QCOMPARE(site.current(), QStringLiteral("Charlie"));

        QHeaderView *header = site.view()->horizontalHeader();
        // A point 5 pixels inside the left edge of the Address section, in viewport coordinates as
        // the click needs them.
        const int address = header->sectionViewportPosition(cDeviceOverviewModel::Address) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(address, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), int(cDeviceOverviewModel::Address));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(address, header->height() / 2));
        // The two clicks sort by address, but which direction they end on is taken from the header
        // and not assumed. Only the two idle devices are compared; the ringing ones keep rows 0
        // and 1.
        const QStringList idle = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStringList{"Alpha", "Bravo"}
                                                                                    : QStringList{"Bravo", "Alpha"};
        QCOMPARE(site.names().mid(2), idle);
        QCOMPARE(site.current(), QStringLiteral("Charlie"));

        site.frame(QStringLiteral("Charlie"), "02");
        site.model.setDevices(site.raw);
        site.settle();
        QCOMPARE(site.current(), QStringLiteral("Charlie"));
        // Exactly one selected row: replacing the list must neither lose the selection nor leave a
        // second row marked.
        QCOMPARE(site.view()->selectionModel()->selectedRows().size(), 1);
    }

    // Thirty devices heard in one flush: the model announces them as one range, and the rows still
    // come out online first, then by name, with the selection on its device.
    void manyChangesInOneFlush()
    {
        QList<std::pair<QString, QString>> devices;
        for (int i = 30; i >= 1; --i)
            devices.append({QStringLiteral("Door %1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
        devices.append({QStringLiteral("Annex"), QStringLiteral("10.0.1.1")});
        Site site(devices);
        QAbstractItemModelTester tester(site.view()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Selected while every device is still offline, so all are in one group and Annex leads by
        // name. Door 30 then has to keep the selection through both regroupings below.
        site.select(QStringLiteral("Door 30"));
        QCOMPARE(site.names().first(), QStringLiteral("Annex"));
        // The spy is on the source model, not on the proxy, since the number of announcements is
        // what counts here.
        QSignalSpy changed(&site.model, &QAbstractItemModel::dataChanged);
        for (int i = 1; i <= 30; ++i)
            site.frame(QStringLiteral("Door %1").arg(i), "0A");
        site.settle();
        QCOMPARE(changed.size(), 1);
        QStringList expected;
        for (int i = 1; i <= 30; ++i)
            expected << QStringLiteral("Door %1").arg(i);
        // Annex was never heard and is now the one offline device, so it drops from the first row
        // to the last.
        QCOMPARE(site.names(), expected + QStringList{"Annex"});
        QCOMPARE(site.current(), QStringLiteral("Door 30"));
        QTRY_COMPARE(site.window->summary(), QStringLiteral("31 devices: 30 online, 1 offline, 0 ringing, 0 missed"));

        // The site's network goes: thirty timeouts, thirty events, announced together by the flush.
        changed.clear();
        for (int i = 1; i <= 30; ++i)
            site.timeout(QStringLiteral("Door %1").arg(i));
        // Nothing may be announced before the flush: a signal for each timeout would have the view
        // sort again thirty times.
        QCOMPARE(changed.size(), 0);
        site.settle();
        QCOMPARE(changed.size(), 1);
        // With all 31 offline there is one group again, sorted by name, and Annex is back at the
        // top.
        QCOMPARE(site.names(), QStringList{"Annex"} + expected);
        QCOMPARE(site.current(), QStringLiteral("Door 30"));
        QTRY_COMPARE(site.window->summary(), QStringLiteral("31 devices: 0 online, 31 offline, 0 ringing, 0 missed"));
    }

    // The order is kept in Doorlinx.ini for the next opening.
    void sortIsRemembered()
    {
        Site site({{"A", "10.0.0.1"}, {"B", "10.0.0.2"}});
        site.view()->sortByColumn(cDeviceOverviewModel::Address, Qt::DescendingOrder);
        // The old window has to be gone before the new one is built. Assignment alone would
        // construct the new window first, while the old one still existed, and would not test a
        // later opening.
        site.window.reset();
        site.window = std::make_unique<cDeviceOverview>(&site.model);
        QCOMPARE(site.view()->horizontalHeader()->sortIndicatorSection(), int(cDeviceOverviewModel::Address));
        QCOMPARE(site.view()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(site.names(), (QStringList{"B", "A"}));
    }

    void keys_data()
    {
        QTest::addColumn<QString>("state"); // status code the device sent last
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("pressed"); // the button the window asks for, or "" for none
        QTest::addColumn<bool>("chosen");     // selected in the main window instead

        // Enter has no button of its own: on a ringing device it accepts the call, on an idle or
        // connected one it chooses the device for the main window.
        const QKeySequence accept(QStringLiteral("Ctrl+Shift+A")), refuse(QStringLiteral("Ctrl+Shift+R")),
            open(QStringLiteral("Ctrl+Shift+O")), hangUp(QStringLiteral("Ctrl+Shift+H")), enter(Qt::Key_Return);
        QTest::addRow("ringing, accept") << "01" << accept << "Accept" << false;
        QTest::addRow("ringing, refuse") << "01" << refuse << "Refuse" << false;
        QTest::addRow("ringing, open door: not offered") << "01" << open << "" << false;
        QTest::addRow("ringing, Enter accepts") << "01" << enter << "Accept" << false;
        QTest::addRow("connected, open door") << "05" << open << "OpenDoor" << false;
        QTest::addRow("connected, hang up") << "05" << hangUp << "HangUp" << false;
        QTest::addRow("connected, accept: not offered") << "05" << accept << "" << false;
        QTest::addRow("idle, accept: nothing") << "0A" << accept << "" << false;
        QTest::addRow("idle, Enter selects") << "0A" << enter << "" << true;
        QTest::addRow("connected, Enter selects") << "05" << enter << "" << true;
    }

    // The keys act on the selected device, and only with a button its state offers.
    void keys()
    {
        QFETCH(QString, state);
        QFETCH(QKeySequence, key);
        QFETCH(QString, pressed);
        QFETCH(bool, chosen);

        Site site({{"Alpha", "10.0.0.1"}, {"Bravo", "10.0.0.2"}});
        site.frame(QStringLiteral("Alpha"), "0A");
        site.frame(QStringLiteral("Bravo"), "0A");
        // The states are reached in the order a real call takes: "0A", then "01" with a parameter,
        // then "05" with the same parameter. Alpha stays idle, so a key that acted on the wrong
        // device would show in the results.
        if (state != QLatin1String("0A"))
            site.frame(QStringLiteral("Bravo"), "01", QStringLiteral("22"));
        if (state == QLatin1String("05"))
            site.frame(QStringLiteral("Bravo"), "05", QStringLiteral("22"));
        site.settle();
        site.window->show();
        site.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(site.window.get()));
        // A ringing Bravo has moved above Alpha, so the row is looked up by name after settle().
        site.select(QStringLiteral("Bravo"));
        site.view()->setFocus();

        QSignalSpy buttons(site.window.get(), &cDeviceOverview::buttonChosen);
        QSignalSpy choices(site.window.get(), &cDeviceOverview::deviceChosen);
        QTest::keySequence(site.view(), key);
        QStringList seen;
        for (const QList<QVariant> &args : buttons) {
            const auto button = args.at(1).value<cCallButton>();
            // Indexed by the numeric value of cCallButton, so the names must stand in the order of
            // the enumeration. A new button needs its entry at the matching place.
            const char *names[] = {"Call", "Accept", "Refuse", "OpenDoor", "HangUp"};
            seen << args.at(0).toString() + QLatin1Char(' ') + QLatin1String(names[int(button)]);
        }
        QCOMPARE(seen, pressed.isEmpty() ? QStringList() : QStringList{QStringLiteral("10.0.0.2 ") + pressed});
        QCOMPARE(choices.size(), chosen ? 1 : 0);
        if (chosen)
            QCOMPARE(choices.first().at(0).toString(), QStringLiteral("10.0.0.2"));
    }

    // The context menu names each button's key beside it.
    void contextMenuShowsTheKeys()
    {
        Site site(QList<std::pair<QString, QString>>{{"Alpha", "10.0.0.1"}});
        site.frame(QStringLiteral("Alpha"), "01", QStringLiteral("3"));
        // The call is connected after the ring, so the menu offers the buttons of that state, Open
        // Door and Hang Up, and not Accept or Refuse.
        site.frame(QStringLiteral("Alpha"), "05", QStringLiteral("3"));
        site.settle();
        QMenu *menu = site.window->contextMenu(0);
        QVERIFY(menu);
        QStringList entries;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                entries << action->text() + QLatin1Char('|') + action->shortcut().toString();
        }
        // The part after the bar is the key. The last entry has none and therefore ends with the
        // bar.
        QCOMPARE(entries, (QStringList{"Open Door|Ctrl+Shift+O", "Hang Up|Ctrl+Shift+H", "Select in Main Window|"}));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Overview)
#include "tst_overview.moc"
