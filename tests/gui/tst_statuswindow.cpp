/*
 * Drives a cStatusWindow with status messages and checks what its table, combo box and check boxes
 * show, which device flags they change, and which pixels get painted. Before each test init()
 * builds three devices, a window and a logger; post() hands a frame to a device, whose
 * statusUpdate signal carries it to the window, where the newest row is on top. A hidden window
 * inserts rows at once, so many tests read the model straight after posting. A shown window holds
 * rows and repaints for a while, so tests that show it wait on repaintIntervalMs or
 * updatesEnabled() before they look. Paint tests add up paint events and compare a screen grab
 * with a fresh rendering.
 */
#include "GuiTestSupport.h"

#include "monitor/cLogger.h"
#include "monitor/cStatusWindow.h"
#include "protocol/SIP_Device.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include <memory>

using TestSupport::WorkDir;

namespace {

// Column 1 and 2 of every row shown: "ip#seq".
QStringList shownRows(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 1).data().toString() + QLatin1Char('#') + model->index(row, 2).data().toString();
    return rows;
}

// The union of the paint events a widget receives.
class PaintedRegion : public QObject
{
public:
    // Qt runs the filter installed last first, so for a viewport this one sees the paint event
    // before the scroll area's own viewport filter handles it. Create the object only after
    // earlier paints are done, or they are counted too.
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    // In the coordinates of the watched widget, so for a viewport a strip of new rows starts at y
    // = 0 even when the table is scrolled.
    QRegion region;
    int events = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent *>(event)->region();
            ++events;
        }
        // The event must go on to the widget. Returning true would swallow the paint and change
        // the very thing being measured.
        return false;
    }
};

// What is on screen of `widget`: the window's backing store as the platform shows it, not a fresh paint.
QImage onScreen(QWidget *widget)
{
    // grabWindow() counts x and y from the corner of the window whose id it gets, so the widget's
    // origin is mapped to its top-level window first.
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    // The fixed format matters for the comparisons: images of different formats do not compare
    // equal, so callers convert the fresh rendering to RGB32 as well.
    return widget->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls init() and cleanup() around
// each data row too. A slot ending in _data fills the table for the slot of the same name, so the
// two must be renamed together.
class tst_StatusWindow : public QObject
{
    Q_OBJECT

private slots:
    // The form tables give the geometry at the font the forms were drawn for.
    void initTestCase() { QVERIFY(TestSupport::useDrawnFont()); }

    void init();
    void cleanup();

    void form_data();
    void form();
    void table();
    void closesOnEscape();
    void offlineForAll();
    void offlineForOneDevice();
    void writeLogfileOnlyForADevice();
    void fiftyRowsPerDevice();
    void filterMatchesExactAddress();
    void unknownAddressDropped();
    void scrollBarKept();
    void deviceListUpdateShowsAll();
    void positionStoredAndRestored();
    void cellsLookAsTheStandardDelegatePaintsThem();
    void rowColoursStayWithTheirMessages_data();
    void rowColoursStayWithTheirMessages();
    void newRowsPaintOnlyTheirStrip_data();
    void newRowsPaintOnlyTheirStrip();
    void rowsNotShownPaintNothing_data();
    void rowsNotShownPaintNothing();
    void hiddenTableIsToldNothing();
    void rowHeadersMeasureAsTheStandardHeader();
    void heldRowsArriveTogetherAndInOrder_data();
    void heldRowsArriveTogetherAndInOrder();
    void scrollBarPaintedOnlyWhenItsLookChanges_data();
    void scrollBarPaintedOnlyWhenItsLookChanges();

private:
    // A "Dialing" status frame with sequence number and parameter `n` (0..255), received by `device`.
    void post(SIP_Device *device, int n);
    int rowsOf(const QString &ip) const;
    // Searches the window's children at any depth by object name and gives null if name or type
    // does not match. The helpers below use the result unchecked, so renaming a widget in the form
    // makes them crash rather than fail; form() checks the names.
    template<typename T> T *child(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }
    QComboBox *combo() const { return child<QComboBox>("cb_device"); }
    QCheckBox *offlineBox() const { return child<QCheckBox>("check_offline"); }
    QCheckBox *logBox() const { return child<QCheckBox>("check_log"); }
    QTableView *view() const { return child<QTableView>("tv_status"); }
    // Asked from the view each time, so it follows the current window, also after a test has
    // replaced it.
    QAbstractItemModel *shown() const { return view()->model(); }

    // Members are destroyed from the last to the first, which is the order the objects need: the
    // tester goes before the window that holds its model, and the working directory goes last.
    std::unique_ptr<WorkDir> workDir;
    // Owns the devices. `list` below holds plain pointers to them in the form deviceListUpdated()
    // takes, so a device can leave the list and still be alive and sending.
    std::vector<std::unique_ptr<SIP_Device>> devices;
    QList<SIP_Device *> list;
    std::unique_ptr<cStatusWindow> window;
    std::unique_ptr<cLogger> logger;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Gives each test a new working directory and new objects, so no stored position, log file or
// device flag carries over. The directory comes first because the settings and the logs are
// reached by relative paths.
void tst_StatusWindow::init()
{
    workDir = std::make_unique<WorkDir>();
    const QString ips[] = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.12"), QStringLiteral("10.0.0.2")};
    const QString names[] = {QStringLiteral("Entrance"), QStringLiteral("Garage"), QStringLiteral("Back door")};
    devices.clear();
    list.clear();
    for (int i = 0; i < 3; ++i) {
        // Ports are 5060, 5061 and 5062. The position in `list` is one less than the position in
        // the combo box, whose entry 0 stands for all devices: list.at(0) is combo entry 1.
        devices.push_back(std::make_unique<SIP_Device>(names[i], ips[i], quint16(5060 + i), QStringLiteral("1234"),
                                                       QString(), QString(), QString()));
        list << devices.back().get();
    }
    window = std::make_unique<cStatusWindow>();
    logger = std::make_unique<cLogger>();
    // Wired as the main window wires them.
    for (SIP_Device *device : std::as_const(list)) {
        connect(device, &SIP_Device::statusUpdate, window.get(), &cStatusWindow::statusUpdate);
        connect(device, &SIP_Device::logMessage, logger.get(), &cLogger::logMessage);
    }
    // Has to come before the first message, because the window drops messages from addresses it
    // has not been given.
    window->deviceListUpdated(list);
    // Checks the model's consistency whenever it signals a change and reports a violation as a
    // failure of the running test.
    tester =
        std::make_unique<QAbstractItemModelTester>(shown(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Takes things down against their dependencies. The tester watches a model inside the window, and
// the window writes its position to the settings file when destroyed, so it must go while the
// working directory still exists.
void tst_StatusWindow::cleanup()
{
    tester.reset();
    window.reset();
    logger.reset();
    devices.clear();
    QVERIFY(TestSupport::noModalLeft());
    workDir.reset();
}

void tst_StatusWindow::post(SIP_Device *device, int n)
{
    // The frame enters as if sent from the device's own address and port. The range of `n` comes
    // from the cast: 256 would give sequence number 0 but the parameter "256", and rows could no
    // longer be told apart by number.
    device->getDatagram(device->ip(), device->port(),
                        TestSupport::statusFrame(quint8(n), QStringLiteral("06"), QString::number(n)));
}

int tst_StatusWindow::rowsOf(const QString &ip) const
{
    int count = 0;
    for (const QString &row : shownRows(shown()))
        count += row.section(QLatin1Char('#'), 0, 0) == ip ? 1 : 0;
    return count;
}

// Geometry is relative to the parent named in the same row: tv_status at (10, 20) lies inside
// gb_status, not at that place in the window.
void tst_StatusWindow::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // The empty text is a filler here. form() compares the text only for check boxes and group
    // boxes.
    QTest::addRow("cb_device") << "cb_device"
                               << "QComboBox"
                               << "cStatusWindow" << QRect(20, 10, 671, 22) << "";
    QTest::addRow("check_offline") << "check_offline"
                                   << "QCheckBox"
                                   << "cStatusWindow" << QRect(740, 12, 70, 17) << "Offline";
    QTest::addRow("check_log") << "check_log"
                               << "QCheckBox"
                               << "cStatusWindow" << QRect(830, 12, 81, 17) << "Write Logfile";
    QTest::addRow("gb_status") << "gb_status"
                               << "QGroupBox"
                               << "cStatusWindow" << QRect(10, 40, 981, 521) << "Status";
    QTest::addRow("tv_status") << "tv_status"
                               << "QTableView"
                               << "gb_status" << QRect(10, 20, 961, 491) << "";
}

// Runs once per widget of the table above; the checks on the window itself are simply repeated
// each time.
void tst_StatusWindow::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QCOMPARE(window->objectName(), QStringLiteral("cStatusWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Status Window"));
    // Equal minimum and maximum sizes keep the user from resizing the window, which is what lets
    // the table above state fixed geometry.
    QCOMPARE(window->minimumSize(), QSize(1001, 570));
    QCOMPARE(window->maximumSize(), QSize(1001, 570));
    // The read-only background, with the text colour that keeps it legible on a dark desktop.
    QVERIFY(window->styleSheet().startsWith(
        QStringLiteral("QLineEdit[readOnly=true] { background-color: rgb(241, 239, 226); color: rgb(0, 0, 0) }")));
    QVERIFY(!window->parent());

    QWidget *widget = window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->geometry(), geometry);
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        QCOMPARE(box->text(), text);
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(group->title(), text);
}

void tst_StatusWindow::table()
{
    QTableView *view = this->view();
    QCOMPARE(view->frameShape(), QFrame::StyledPanel);
    QCOMPARE(view->frameShadow(), QFrame::Sunken);
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->autoScrollMargin(), 16);
    QVERIFY(view->alternatingRowColors());
    QVERIFY(!view->isSortingEnabled());
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(view->horizontalHeader()->stretchLastSection());
    QVERIFY(!view->verticalHeader()->stretchLastSection());
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 18);
    // Only four widths are compared. The fifth column is the stretched last section, so its width
    // follows from the space the others leave.
    const int widths[] = {200, 120, 60, 200};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(view->columnWidth(column), widths[column]);
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("IP"), QStringLiteral("Seq#"),
                              QStringLiteral("Status Message"), QStringLiteral("Parameter")};
    for (int column = 0; column < 5; ++column)
        QCOMPARE(shown()->headerData(column, Qt::Horizontal).toString(), headers.at(column));

    // One frame traced through all columns: name and address come from the device, 7 is the
    // sequence number, code "06" is shown as "Dialing", and the last column repeats 7 as the
    // parameter text.
    post(list.at(0), 7);
    QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("Entrance"));
    QCOMPARE(shown()->index(0, 1).data().toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(shown()->index(0, 2).data().toInt(), 7);
    QCOMPARE(shown()->index(0, 3).data().toString(), QStringLiteral("Dialing"));
    QCOMPARE(shown()->index(0, 4).data().toString(), QStringLiteral("7"));
    QVERIFY(!(shown()->flags(shown()->index(0, 3)) & Qt::ItemIsEditable));
}

void tst_StatusWindow::closesOnEscape()
{
    // The spy has to exist before the key press, since it records only signals sent after it was
    // created.
    QSignalSpy closed(window.get(), &cStatusWindow::closed);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(window->isHidden());
    // It keeps collecting while hidden.
    post(list.at(0), 1);
    QCOMPARE(shown()->rowCount(), 1);
}

// The all-devices setting stops the table from collecting but leaves the devices alone, so their
// logging goes on. The test posts before, during and after the setting is on.
void tst_StatusWindow::offlineForAll()
{
    // The log box can only be used with a single device selected, so logging for the first device
    // is switched on there before going back to all devices.
    combo()->setCurrentIndex(1);
    logBox()->click();
    combo()->setCurrentIndex(0);
    post(list.at(0), 1);
    post(list.at(1), 2);
    QCOMPARE(combo()->currentIndex(), 0);
    QVERIFY(offlineBox()->isEnabled());
    offlineBox()->click();
    QVERIFY(offlineBox()->isChecked());
    for (SIP_Device *device : std::as_const(list))
        post(device, 3);
    // The three messages with number 3 are missing; the two earlier ones stay, newest first.
    QCOMPARE(shownRows(shown()), (QStringList{QStringLiteral("10.0.0.12#2"), QStringLiteral("10.0.0.1#1")}));
    // The devices' own flags are untouched: log files keep being written.
    for (SIP_Device *device : std::as_const(list))
        QVERIFY(!device->isOffline());
    // Brings the logged lines to disk, so that the file read next is complete.
    logger->flush();
    QFile log(cLogger::logFileName(QDate::currentDate(), QStringLiteral("10.0.0.1")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    // Messages 1 and 3 of the first device: the second was logged although the window was offline
    // for all. The single file in Logs shows that the other two devices, whose logging is off,
    // wrote nothing.
    QCOMPARE(lines.count('\n'), 2);
    QVERIFY(lines.contains("SeqNr:   3     Status: Dialing"));
    QCOMPARE(QDir(QStringLiteral("Logs")).entryList(QDir::Files).size(), 1);

    // While all devices are offline, each single device shows a checked box that cannot be
    // changed; the setting can only be taken back at entry 0.
    for (int i = 1; i <= 3; ++i) {
        combo()->setCurrentIndex(i);
        QVERIFY(offlineBox()->isChecked());
        QVERIFY(!offlineBox()->isEnabled());
    }
    combo()->setCurrentIndex(0);
    QVERIFY(offlineBox()->isEnabled());
    offlineBox()->click();
    QVERIFY(!offlineBox()->isChecked());
    // New messages get in again at once, without any change of the device list or the filter.
    post(list.at(2), 4);
    QCOMPARE(shownRows(shown()).first(), QStringLiteral("10.0.0.2#4"));
    for (SIP_Device *device : std::as_const(list))
        QVERIFY(!device->isOffline());
}

// Here the box changes the flag of the selected device only. The test goes through the combo
// entries to show that selecting one merely displays a flag and never sets it.
void tst_StatusWindow::offlineForOneDevice()
{
    combo()->setCurrentIndex(1);
    QVERIFY(!offlineBox()->isChecked());
    offlineBox()->click();
    QVERIFY(list.at(0)->isOffline());
    QVERIFY(!list.at(1)->isOffline());
    combo()->setCurrentIndex(0);
    // The first device is offline, so its message 1 is dropped while message 2 of the second
    // device is shown.
    post(list.at(0), 1);
    post(list.at(1), 2);
    QCOMPARE(shownRows(shown()), QStringList{QStringLiteral("10.0.0.12#2")});

    combo()->setCurrentIndex(2);
    QVERIFY(!offlineBox()->isChecked());
    QVERIFY(offlineBox()->isEnabled());
    QVERIFY(list.at(0)->isOffline());
    combo()->setCurrentIndex(1);
    QVERIFY(offlineBox()->isChecked());
    // "Show all devices" shows the all-devices setting, not the device's.
    combo()->setCurrentIndex(0);
    QVERIFY(!offlineBox()->isChecked());
    QVERIFY(list.at(0)->isOffline());
    QVERIFY(!list.at(1)->isOffline() && !list.at(2)->isOffline());

    combo()->setCurrentIndex(1);
    offlineBox()->click();
    QVERIFY(!list.at(0)->isOffline());
    post(list.at(0), 3);
    // Message 1, sent while the device was offline, does not turn up afterwards: it was dropped
    // and not merely hidden.
    QCOMPARE(shownRows(shown()), QStringList{QStringLiteral("10.0.0.1#3")});
}

void tst_StatusWindow::writeLogfileOnlyForADevice()
{
    QVERIFY(!logBox()->isEnabled());
    QVERIFY(!logBox()->isChecked());
    logBox()->click(); // disabled: no effect
    for (SIP_Device *device : std::as_const(list))
        QVERIFY(!device->logEnabled());

    combo()->setCurrentIndex(2);
    QVERIFY(logBox()->isEnabled());
    logBox()->click();
    QVERIFY(list.at(1)->logEnabled());
    combo()->setCurrentIndex(3);
    QVERIFY(logBox()->isEnabled());
    // The box follows the newly selected device, whose own flag is still off, rather than keeping
    // the check mark of the one before.
    QVERIFY(!logBox()->isChecked());
    combo()->setCurrentIndex(2);
    QVERIFY(logBox()->isChecked());
    combo()->setCurrentIndex(0);
    QVERIFY(!logBox()->isEnabled());
    QVERIFY(!logBox()->isChecked());
    // Going back to all devices unchecks and disables the box, but that must not reach the device:
    // its logging stays on.
    QVERIFY(list.at(1)->logEnabled());
    QVERIFY(!list.at(0)->logEnabled() && !list.at(2)->logEnabled());
}

// The bound of 50 is counted for each address separately, and a new row beyond it removes that
// device's oldest row, wherever it stands among the others.
void tst_StatusWindow::fiftyRowsPerDevice()
{
    SIP_Device *a = list.at(0);
    SIP_Device *c = list.at(2);
    // With this one and those at n = 10, 20, 30 and 40, the third device sends five messages: 200,
    // 210, 220, 230 and 240. Number 200 is the oldest row of all and must outlive the trimming of
    // the first device.
    post(c, 200);
    for (int n = 1; n <= 49; ++n) {
        post(a, n);
        if (n % 10 == 0)
            post(c, 200 + n);
    }
    QCOMPARE(rowsOf(a->ip()), 49);
    post(a, 50);
    QCOMPARE(rowsOf(a->ip()), 50);
    // Fifty rows are still allowed: number 1 goes only when the fifty-first message arrives.
    QVERIFY(shownRows(shown()).contains(QStringLiteral("10.0.0.1#1")));

    const QStringList before = shownRows(shown());
    post(a, 51);
    const QStringList after = shownRows(shown());
    QCOMPARE(rowsOf(a->ip()), 50);
    QCOMPARE(after.first(), QStringLiteral("10.0.0.1#51"));
    QVERIFY(!after.contains(QStringLiteral("10.0.0.1#1")));
    // Comparing the full list shows that exactly one row left and one came on top, and that no
    // other row changed its place.
    QStringList expected = before;
    expected.removeOne(QStringLiteral("10.0.0.1#1"));
    expected.prepend(QStringLiteral("10.0.0.1#51"));
    QCOMPARE(after, expected);
    QCOMPARE(rowsOf(c->ip()), 5);
    QCOMPARE(after.last(), QStringLiteral("10.0.0.2#200"));

    // Many more: still 50, always the newest ones.
    for (int n = 52; n <= 130; ++n)
        post(a, n);
    // Of 1 to 130 the newest fifty are 81 to 130, which is why 81 must be there and 80 must not.
    QCOMPARE(rowsOf(a->ip()), 50);
    QCOMPARE(shownRows(shown()).first(), QStringLiteral("10.0.0.1#130"));
    QVERIFY(shownRows(shown()).contains(QStringLiteral("10.0.0.1#81")));
    QVERIFY(!shownRows(shown()).contains(QStringLiteral("10.0.0.1#80")));
    QCOMPARE(rowsOf(c->ip()), 5);
}

void tst_StatusWindow::filterMatchesExactAddress()
{
    SIP_Device *a = list.at(0);  // 10.0.0.1
    SIP_Device *ab = list.at(1); // 10.0.0.12
    for (int n = 1; n <= 3; ++n)
        post(ab, 100 + n);
    combo()->setCurrentIndex(1);
    QCOMPARE(shown()->rowCount(), 0);
    // The 50-row bound of 10.0.0.1 does not count, and so never removes, the rows of 10.0.0.12.
    for (int n = 1; n <= 52; ++n)
        post(a, n);
    // Of the 52 messages, 1 and 2 have been trimmed, leaving 52 at the top and 3 at the bottom.
    QCOMPARE(shown()->rowCount(), 50);
    QCOMPARE(rowsOf(a->ip()), 50);
    QCOMPARE(shownRows(shown()).first(), QStringLiteral("10.0.0.1#52"));
    QCOMPARE(shownRows(shown()).last(), QStringLiteral("10.0.0.1#3"));

    combo()->setCurrentIndex(2);
    QCOMPARE(shownRows(shown()), (QStringList{QStringLiteral("10.0.0.12#103"), QStringLiteral("10.0.0.12#102"),
                                              QStringLiteral("10.0.0.12#101")}));
    // The filter is on the second device, so 53 does not show while 104 does: three rows become
    // four. The hidden message is still kept and trims the first device's rows.
    post(a, 53);
    post(ab, 104);
    QCOMPARE(shown()->rowCount(), 4);
    QCOMPARE(shownRows(shown()).first(), QStringLiteral("10.0.0.12#104"));

    combo()->setCurrentIndex(0);
    // 50 rows of the first device and 4 of the second; choosing a filter hides rows but does not
    // delete them.
    QCOMPARE(shown()->rowCount(), 54);
    QCOMPARE(rowsOf(a->ip()), 50);
    QCOMPARE(rowsOf(ab->ip()), 4);
}

void tst_StatusWindow::unknownAddressDropped()
{
    // An address not in the list, a mere prefix of a known one, a known one with a trailing blank,
    // and a null string: the address has to match exactly, without trimming.
    const QString texts[] = {QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0"), QStringLiteral("10.0.0.1 "),
                             QString()};
    for (const QString &ip : texts)
        window->statusUpdate(QStringLiteral("Stranger"), ip, 1, QStringLiteral("Dialing"), QString());
    QCOMPARE(shown()->rowCount(), 0);

    // Before any device list arrives, nothing is collected.
    cStatusWindow fresh;
    fresh.statusUpdate(QStringLiteral("Entrance"), QStringLiteral("10.0.0.1"), 1, QStringLiteral("Dialing"), QString());
    QCOMPARE(fresh.findChild<QTableView *>(QStringLiteral("tv_status"))->model()->rowCount(), 0);
}

// New rows on top must not move the scroll bar, so its value is read right after the message,
// during the hold and after it.
void tst_StatusWindow::scrollBarKept()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (int n = 0; n < 40; ++n) {
        for (SIP_Device *device : std::as_const(list))
            post(device, n);
    }
    QScrollBar *bar = view()->verticalScrollBar();
    // The bar gets its range when the view lays itself out. Setting 25 before that would be cut to
    // the old maximum.
    QTRY_VERIFY(bar->maximum() > 30);
    bar->setValue(25);
    const int rows = shown()->rowCount();
    post(list.at(0), 40);
    QCOMPARE(bar->value(), 25);
    QTest::qWait(20);
    QCOMPARE(bar->value(), 25);
    // The new row is in once the hold of repaints it started is over.
    QTRY_COMPARE(shown()->rowCount(), rows + 1);
    QCOMPARE(bar->value(), 25);
    QTRY_VERIFY(view()->viewport()->updatesEnabled());
    QCOMPARE(bar->value(), 25);
    // Also when the insertion trims a row of the same device.
    for (int n = 41; n <= 55; ++n)
        post(list.at(1), n);
    QTest::qWait(20);
    QCOMPARE(bar->value(), 25);
    // This device had 40 rows and got 15 more, 41 to 55, so its five oldest are gone.
    QCOMPARE(rowsOf(list.at(1)->ip()), 50);
    QTRY_VERIFY(view()->viewport()->updatesEnabled());
    QCOMPARE(bar->value(), 25);
    QCOMPARE(rowsOf(list.at(1)->ip()), 50);
    QCOMPARE(shownRows(shown()).first(), QStringLiteral("10.0.0.12#55"));
}

// A new device list resets the choice to all devices and rebuilds the combo box, but keeps the
// rows and log flags of the devices still listed.
void tst_StatusWindow::deviceListUpdateShowsAll()
{
    post(list.at(0), 1);
    post(list.at(1), 2);
    combo()->setCurrentIndex(2);
    logBox()->click();
    QCOMPARE(shown()->rowCount(), 1);

    list.removeAt(2);
    window->deviceListUpdated(list);
    QCOMPARE(combo()->currentIndex(), 0);
    // "Show all devices" and the two devices left.
    QCOMPARE(combo()->count(), 3);
    QCOMPARE(combo()->itemText(0), QStringLiteral("Show all devices"));
    // Entry 0 carries no data while device entries carry their address, so the two kinds can be
    // told apart without looking at the name.
    QVERIFY(!combo()->itemData(0).isValid());
    QCOMPARE(combo()->itemText(2), QStringLiteral("Garage"));
    QCOMPARE(combo()->itemData(2).toString(), QStringLiteral("10.0.0.12"));
    QCOMPARE(shown()->rowCount(), 2);
    QVERIFY(!logBox()->isEnabled());
    QVERIFY(!logBox()->isChecked());
    QVERIFY(list.at(1)->logEnabled());

    // The removed device's messages are dropped now.
    post(devices.at(2).get(), 3);
    // The removed device is still alive and still connected, so its signal does reach the window;
    // what stops the message is that its address is no longer listed.
    QCOMPARE(shown()->rowCount(), 2);
}

// The position is written when the window is destroyed and read when the next one is constructed,
// so the test needs no event loop.
void tst_StatusWindow::positionStoredAndRestored()
{
    QCOMPARE(window->pos(), QPoint(0, 0));
    window->move(123, 77);
    // The tester observes the model inside the window and therefore has to go first.
    tester.reset();
    window.reset();
    QVERIFY(workDir->readIni().contains("[StatusWindow]"));
    QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("StatusWindow/xpos")).toInt(), 123);
    QCOMPARE(settings.value(QStringLiteral("StatusWindow/ypos")).toInt(), 77);

    window = std::make_unique<cStatusWindow>();
    QCOMPARE(window->pos(), QPoint(123, 77));
}

// Where the functions stand does not matter, as the test order comes from the class declaration.
// The .moc include is needed because a Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_StatusWindow)
#include "tst_statuswindow.moc"

// The table paints its rows itself; what it shows must be what the standard painting shows,
// in every state a cell can be in: plain, alternate, selected, current, elided, centred.
void tst_StatusWindow::cellsLookAsTheStandardDelegatePaintsThem()
{
    // Twelve rows, then one with overlong texts and two without a parameter: 15 messages in all,
    // the odd number wanted below.
    for (int n = 0; n < 12; ++n)
        post(list.at(n % 3), n + 1);
    window->statusUpdate(QStringLiteral("A name far too long to fit into its column of two hundred pixels"),
                         QStringLiteral("10.0.0.2"), 65535, QStringLiteral("Dialing"),
                         QStringLiteral("a parameter that is too long for the last column as well, by far"));
    // Two plain cells with no text; an odd number of messages in all keeps the top row's colour
    // that of the view's first row (row colours follow the messages).
    for (SIP_Device *device : {list.at(0), list.at(2)})
        window->statusUpdate(device->name(), device->ip(), 0, QStringLiteral("System idle"), QString());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Row 2 is the overlong message, pushed down by the two idle ones posted after it.
    view()->selectionModel()->select(shown()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view()->setCurrentIndex(shown()->index(4, 3));
    view()->setFocus();
    // Past the hold of repaints that the first messages started.
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QWidget *cells = view()->viewport();
    QVERIFY(cells->updatesEnabled());
    // Grabbed twice, so that a difference between the first and a repeated painting would show up
    // too.
    const QImage first = cells->grab().toImage();
    const QImage again = cells->grab().toImage();
    // The reference comes last, because from here on the view uses the standard delegate. Only the
    // delegate differs between the images: rows, selection, focus and size are the same.
    view()->setItemDelegate(new QStyledItemDelegate(view()));
    const QImage standard = cells->grab().toImage();
    QCOMPARE(first.size(), standard.size());
    QVERIFY(first == standard);
    QVERIFY(again == standard);
}

// Background of the empty right end of a row's parameter cell, in the viewport.
static QRgb backgroundOfRow(const QImage &image, const QTableView *view, int row)
{
    // Four pixels from the right edge and halfway down the row. This gives the background only if
    // the parameter text is short enough to end before that point and the row is on screen.
    return image.pixel(image.width() - 4, view->rowViewportPosition(row) + view->rowHeight(row) / 2);
}

void tst_StatusWindow::rowColoursStayWithTheirMessages_data()
{
    QTest::addColumn<int>("comboIndex");
    QTest::addRow("all devices") << 0;
    QTest::addRow("one device") << 1;
}

// A new message on top moves every row down by one; each row keeps the background it had, so the
// rows already on screen need no repaint.
void tst_StatusWindow::rowColoursStayWithTheirMessages()
{
    QFETCH(int, comboIndex);
    combo()->setCurrentIndex(comboIndex);
    for (int n = 0; n < 9; ++n)
        post(list.at(0), n);
    post(list.at(1), 9);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    const QImage before = view()->viewport()->grab().toImage();
    // Guards the comparisons below: if all rows had the same colour, they would pass without
    // proving anything.
    QVERIFY(backgroundOfRow(before, view(), 0) != backgroundOfRow(before, view(), 1));
    post(list.at(0), 20);
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    const QImage after = view()->viewport()->grab().toImage();
    const int rows = shown()->rowCount();
    // Nine rows of the first device, one of the second and the new one make 11; with the filter on
    // the first device the second's row is not counted, which leaves 10.
    QCOMPARE(rows, comboIndex == 0 ? 11 : 10);
    // Row 1 now holds the message that was in row 0 before, and so on down, so each is compared
    // with the colour one row higher.
    for (int row = 1; row < rows; ++row)
        QCOMPARE(backgroundOfRow(after, view(), row), backgroundOfRow(before, view(), row - 1));
    // The colours still alternate, the new row included.
    for (int row = 0; row + 1 < rows; ++row)
        QVERIFY(backgroundOfRow(after, view(), row) != backgroundOfRow(after, view(), row + 1));
}

// `trimmed` fills the first device up to its bound beforehand, and `columnResized` changes a
// column during the hold, which forces a full repaint.
void tst_StatusWindow::newRowsPaintOnlyTheirStrip_data()
{
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<int>("newRows");
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<bool>("trimmed");
    QTest::addColumn<bool>("columnResized");
    QTest::addRow("one row") << 0 << 1 << 0 << false << false;
    QTest::addRow("three rows") << 0 << 3 << 0 << false << false;
    QTest::addRow("scrolled down") << 0 << 2 << 10 << false << false;
    QTest::addRow("one device") << 1 << 2 << 0 << false << false;
    QTest::addRow("oldest row trimmed") << 0 << 2 << 0 << true << false;
    QTest::addRow("column resized meanwhile") << 0 << 2 << 0 << false << true;
}

// After a hold, new rows on top move the painted rows down and paint only the strip above them;
// what the screen shows is what a full repaint would show.
void tst_StatusWindow::newRowsPaintOnlyTheirStrip()
{
    QFETCH(int, comboIndex);
    QFETCH(int, newRows);
    QFETCH(int, scrolledTo);
    QFETCH(bool, trimmed);
    QFETCH(bool, columnResized);
    combo()->setCurrentIndex(comboIndex);
    // Rows of the first device with the other two's among them. With 50 of them each new row drops
    // the first device's oldest, far below the viewport.
    for (int n = 0; n < (trimmed ? 50 : 40); ++n) {
        // Untrimmed, this gives 40 rows of the first device and 4 of the others; trimmed, 50 and
        // 5.
        post(list.at(0), n);
        if (n % 10 == 0)
            post(list.at(n % 20 == 0 ? 1 : 2), n);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QWidget *cells = view()->viewport();
    view()->verticalScrollBar()->setValue(scrolledTo);
    // Painting caused by showing and scrolling has to be over before the counting starts.
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QTRY_VERIFY(cells->updatesEnabled());
    const int rowsBefore = shown()->rowCount();

    PaintedRegion painted(cells);
    for (int n = 0; n < newRows; ++n)
        post(list.at(0), 200 + n);
    // Within the hold: every row has to be painted again, not moved.
    if (columnResized)
        view()->setColumnWidth(0, view()->columnWidth(0) - 40);
    QTRY_VERIFY(painted.events > 0);
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QTRY_VERIFY(cells->updatesEnabled());
    // At the bound each new row replaces an old one, so 55 rows stay 55; otherwise 44 rows plus
    // two make 46.
    QCOMPARE(shown()->rowCount(), trimmed ? rowsBefore : rowsBefore + newRows);
    QCOMPARE(view()->verticalScrollBar()->value(), scrolledTo);
    // At 18 pixels a row, three new rows give a strip of 54. It starts at the top of the viewport
    // also when scrolled to 10: the value stays, the rows on screen move down, and the strip above
    // them is filled.
    const int strip = newRows * view()->verticalHeader()->defaultSectionSize();
    QCOMPARE(painted.region.boundingRect(), QRect(0, 0, cells->width(), columnResized ? cells->height() : strip));
    // grab() renders everything afresh, while the screen shows moved rows plus the painted strip.
    // A row moved by the wrong distance or left stale would make the two differ.
    QCOMPARE(onScreen(cells), cells->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void tst_StatusWindow::rowsNotShownPaintNothing_data()
{
    // `comboIndex` counts combo entries and `sender` counts positions in the device list, so entry
    // 1 and sender 0 mean the same device.
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<int>("sender");
    QTest::addColumn<bool>("painted");
    QTest::addRow("another device's rows") << 1 << 1 << false;
    QTest::addRow("another device's rows, trimmed") << 1 << 2 << false;
    QTest::addRow("the shown device's row") << 1 << 0 << true;
    QTest::addRow("all devices") << 0 << 1 << true;
}

// Rows the filter hides change nothing on screen: the table, its row headers and its scroll bar
// are not painted for them.
void tst_StatusWindow::rowsNotShownPaintNothing()
{
    QFETCH(int, comboIndex);
    QFETCH(int, sender);
    QFETCH(bool, painted);
    // The first and third devices are at their bound, so the third trims a hidden row with each
    // new message. The second has no rows yet and only adds hidden ones.
    for (int n = 0; n < 50; ++n) {
        post(list.at(0), n);
        post(list.at(2), n);
    }
    combo()->setCurrentIndex(comboIndex);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QTRY_VERIFY(view()->viewport()->updatesEnabled());
    PaintedRegion cells(view()->viewport());
    PaintedRegion rowHeaders(view()->verticalHeader()->viewport());
    PaintedRegion bar(view()->verticalScrollBar());
    for (int n = 0; n < 3; ++n) {
        post(list.at(sender), 100 + n);
        // Half an interval between messages spreads them over more than one hold, so a repaint
        // caused by any of them would have time to happen.
        QTest::qWait(cStatusWindow::repaintIntervalMs / 2);
    }
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QTRY_VERIFY(view()->viewport()->updatesEnabled());
    QCOMPARE(cells.events > 0, painted);
    // Headers and bar are checked only for hidden rows; for shown ones they may be painted or not.
    if (!painted) {
        QCOMPARE(rowHeaders.events, 0);
        QCOMPARE(bar.events, 0);
    }
    QCOMPARE(onScreen(view()->viewport()), view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// A hidden window keeps every row for when it is shown, but its table is not told of each one: it
// is reset once on show, scrolled where it was.
void tst_StatusWindow::hiddenTableIsToldNothing()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (int n = 0; n < 50; ++n)
        post(list.at(0), n);
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    view()->verticalScrollBar()->setValue(7);
    window->hide();
    // The spies start after hide(), so they see only what the model reports while the window is
    // hidden and when it is shown again.
    QSignalSpy inserted(shown(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(shown(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(shown(), &QAbstractItemModel::modelReset);
    for (int n = 50; n < 60; ++n)
        post(list.at(n % 2 == 0 ? 0 : 2), n);
    // The counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
    // The next lines show that the model holds the rows all the same.
    QCOMPARE(inserted.count() + changed.count() + reset.count(), 0);
    QCOMPARE(rowsOf(list.at(0)->ip()), 50);
    QCOMPARE(rowsOf(list.at(2)->ip()), 5);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(reset.count(), 1);
    // The header counts sections for the view, so 55 shows that the view has caught up: 50 rows of
    // the first device after trimming and 5 of the third.
    QCOMPARE(view()->verticalHeader()->count(), 55);
    QCOMPARE(shownRows(shown()).first(), QStringLiteral("10.0.0.2#59"));
    QCOMPARE(view()->verticalScrollBar()->value(), 7);
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QCOMPARE(onScreen(view()->viewport()), view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// The row headers answer their size without measuring every section, but the same as the standard one.
void tst_StatusWindow::rowHeadersMeasureAsTheStandardHeader()
{
    // An ordinary header on the same model and with the same parent, so both measure the same rows
    // under the same conditions.
    QHeaderView standard(Qt::Vertical, view());
    standard.setModel(shown());
    post(list.at(0), 1);
    QCOMPARE(view()->verticalHeader()->sizeHint(), standard.sizeHint());
    // Measured once with a single row and again with 121, since an answer kept from the first time
    // could be too narrow for the later rows.
    for (int n = 0; n < 120; ++n)
        post(list.at(n % 3), n);
    QCOMPARE(view()->verticalHeader()->sizeHint(), standard.sizeHint());
    QVERIFY(standard.sizeHint().width() > 0);
}

void tst_StatusWindow::heldRowsArriveTogetherAndInOrder_data()
{
    // `during` names what happens while rows are held: the hold simply ends, the first device
    // passes its bound, the window is hidden, or the filter changes.
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<QString>("during");
    QTest::addRow("released, all devices") << 0 << QStringLiteral("release");
    QTest::addRow("released, one device") << 1 << QStringLiteral("release");
    QTest::addRow("a device's fiftieth row") << 0 << QStringLiteral("fiftieth");
    QTest::addRow("a device's fiftieth row, one device") << 1 << QStringLiteral("fiftieth");
    QTest::addRow("hidden") << 0 << QStringLiteral("hide");
    QTest::addRow("filter changed") << 0 << QStringLiteral("filter");
    QTest::addRow("filter removed") << 2 << QStringLiteral("filter");
}

// A shown window collects the rows of one hold of repaints and inserts them at its end; the table
// is then what a hidden window, which inserts every message at once, holds. Hiding the window or
// changing the filter meanwhile inserts them at once.
void tst_StatusWindow::heldRowsArriveTogetherAndInOrder()
{
    QFETCH(int, comboIndex);
    QFETCH(QString, during);
    // Is never shown, so it takes each message at once. It is connected to the same devices and
    // gets the same filter, which makes its model the expected result at each step.
    cStatusWindow reference;
    reference.deviceListUpdated(list);
    for (SIP_Device *device : std::as_const(list))
        connect(device, &SIP_Device::statusUpdate, &reference, &cStatusWindow::statusUpdate);
    auto *referenceCombo = reference.findChild<QComboBox *>(QStringLiteral("cb_device"));
    const QAbstractItemModel *expected = reference.findChild<QTableView *>(QStringLiteral("tv_status"))->model();
    combo()->setCurrentIndex(comboIndex);
    referenceCombo->setCurrentIndex(comboIndex);
    // The first device one row short of its fifty, or a few rows of each.
    for (int n = 0; n < (during == QLatin1String("fiftieth") ? 49 : 3); ++n) {
        // For "fiftieth" the first device ends at 49 rows, so of its three messages below one
        // fills the bound and two trim.
        post(list.at(0), n);
        post(list.at(n % 2 ? 1 : 2), 100 + n);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QTRY_VERIFY(view()->viewport()->updatesEnabled());
    // Both windows must agree before the hold, or a later difference could not be blamed on it.
    QCOMPARE(shownRows(shown()), shownRows(expected));
    const int rowsBefore = shown()->rowCount();
    QSignalSpy inserted(shown(), &QAbstractItemModel::rowsInserted);

    // One event loop pass: all of it within the hold the first message starts.
    const int devices[] = {0, 1, 2, 0, 1, 0};
    // The array above shadows the member of the same name and holds positions in `list`. The six
    // messages get numbers 200 to 205: the first device sends 200, 203 and 205, the second 201 and
    // 204, the third 202.
    int n = 200;
    for (const int device : devices)
        post(list.at(device), n++);
    // Disabled updates on the viewport are the sign that a hold is running. Without this check the
    // cases below might pass without any row having been held.
    QVERIFY(!view()->viewport()->updatesEnabled());
    if (during == QLatin1String("hide")) {
        window->hide();
        // Read right after hide(), with no event loop in between, so the six held rows must have
        // been inserted by hiding itself.
        QCOMPARE(shown()->rowCount(), rowsBefore + 6);
        QCOMPARE(shownRows(shown()), shownRows(expected));
    } else if (during == QLatin1String("filter")) {
        // Goes from all devices to the second one, or from the second one back to all.
        const int other = comboIndex == 0 ? 2 : 0;
        combo()->setCurrentIndex(other);
        referenceCombo->setCurrentIndex(other);
        QCOMPARE(shownRows(shown()), shownRows(expected));
    } else {
        QTRY_VERIFY(view()->viewport()->updatesEnabled());
        QCOMPARE(shownRows(shown()), shownRows(expected));
        QCOMPARE(shownRows(shown()).first(), QStringLiteral("10.0.0.1#205"));
        if (during == QLatin1String("release")) {
            // One insertion on top: the view lays itself out once for all of them.
            const int own = comboIndex == 0 ? 6 : 3;
            // Arguments 1 and 2 of rowsInserted are the first and last new row: 0 to 5 for all six
            // messages, or 0 to 2 for the first device's three.
            QCOMPARE(inserted.count(), 1);
            QCOMPARE(inserted.at(0).at(1).toInt(), 0);
            QCOMPARE(inserted.at(0).at(2).toInt(), own - 1);
            QCOMPARE(shown()->rowCount(), rowsBefore + own);
        } else {
            // 49 rows and three new ones would be 52; the number of insertions is left open here
            // because trimming takes part.
            QCOMPARE(rowsOf(list.at(0)->ip()), 50);
        }
    }
}

void tst_StatusWindow::scrollBarPaintedOnlyWhenItsLookChanges_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("scrolledTo");
    // 0 means that the bar must not be painted, a positive number that it must be painted at least
    // once, and -1 that either is fine.
    QTest::addColumn<int>("paints");
    // Whether the painted area spans the entire bar. It is looked at only if there was a paint at
    // all.
    QTest::addColumn<bool>("whole");
    // With some 2000 rows the handle is at its smallest length: more rows leave it where it was.
    QTest::addRow("long table, at the top") << 2000 << QStringLiteral("top") << 0 << false;
    // The handle moves up, the arrow down can be used again.
    QTest::addRow("long table, at the bottom") << 2000 << QStringLiteral("bottom") << 1 << true;
    QTest::addRow("long table, in the middle") << 2000 << QStringLiteral("middle") << -1 << false;
    // The handle gets shorter, the rest of the bar stays.
    QTest::addRow("short table") << 40 << QStringLiteral("top") << 1 << false;
    QTest::addRow("short table, in the middle") << 60 << QStringLiteral("middle") << 1 << false;
}

// New rows repaint the scroll bar only when it would look different; what the screen shows is always
// what a fresh rendering of it shows.
void tst_StatusWindow::scrollBarPaintedOnlyWhenItsLookChanges()
{
    QFETCH(int, rows);
    QFETCH(QString, scrolledTo);
    QFETCH(int, paints);
    QFETCH(bool, whole);
    // Checking the model at each of the thousands of rows below takes long and is not the point here.
    tester.reset();
    std::vector<std::unique_ptr<SIP_Device>> many;
    QList<SIP_Device *> manyList;
    // So many devices are needed because of the bound: 2000 rows spread over 44 of them make at
    // most 46 each, so nothing is trimmed. The last device stays without rows for now.
    for (int i = 0; i < 45; ++i) {
        many.push_back(std::make_unique<SIP_Device>(QStringLiteral("Door %1").arg(i),
                                                    QStringLiteral("10.0.1.%1").arg(i), quint16(5060),
                                                    QStringLiteral("1234"), QString(), QString(), QString()));
        manyList << many.back().get();
    }
    window->deviceListUpdated(manyList);
    // Calls the window directly instead of using post(), whose sequence numbers end at 255 and
    // whose devices would have to be connected first.
    for (int n = 0; n < rows; ++n) {
        const SIP_Device *device = manyList.at(n % 44);
        window->statusUpdate(device->name(), device->ip(), quint16(n), QStringLiteral("Dialing"), QString());
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QScrollBar *bar = view()->verticalScrollBar();
    QCOMPARE(shown()->rowCount(), rows);
    // Taken before the new rows arrive. At the bottom, three more rows raise the maximum while the
    // value stays, so the bar is then no longer at its end.
    const int value = scrolledTo == QLatin1String("top")      ? 0
                      : scrolledTo == QLatin1String("bottom") ? bar->maximum()
                                                              : bar->maximum() / 2;
    bar->setValue(value);
    QTest::qWait(cStatusWindow::repaintIntervalMs * 2);
    QTRY_VERIFY(view()->viewport()->updatesEnabled());

    PaintedRegion painted(bar);
    // The one device without rows: its three messages only add to the table, so the count must
    // grow by exactly three.
    const SIP_Device *last = manyList.at(44);
    for (int n = 0; n < 3; ++n)
        window->statusUpdate(last->name(), last->ip(), quint16(n), QStringLiteral("Dialing"), QString());
    QTRY_VERIFY(view()->viewport()->updatesEnabled());
    QCOMPARE(shown()->rowCount(), rows + 3);
    QCOMPARE(bar->value(), value);
    // Leaves time for a late paint of the bar, which would otherwise be missed in the cases that
    // expect none.
    QTest::qWait(cStatusWindow::repaintIntervalMs);
    if (paints == 0)
        QCOMPARE(painted.events, 0);
    else if (paints > 0)
        QVERIFY(painted.events > 0);
    // For the long table in the middle this allows no paint or a partial one, but not one of the
    // full bar.
    if (painted.events > 0)
        QCOMPARE(painted.region.boundingRect() == bar->rect(), whole);
    // What the whole window paints afresh there, the group box behind the bar included.
    const QImage screen = onScreen(bar);
    // Grabs that part of the window rather than the bar alone, so that both images contain the
    // same background.
    const QImage fresh = window->grab(QRect(bar->mapTo(window.get(), QPoint(0, 0)), bar->size()))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen, fresh);
}
