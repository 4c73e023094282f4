// Every window and dialog as a screen reader reads it through the accessibility tree: each control
// the keyboard reaches has a name of its own (its label's, not its value and not its group's), each
// window the role of one, and the relay LEDs say what they show.
#include "DoorlinxRig.h"
#include "GuiTestSupport.h"

#include "admin/DeviceCsv.h"
#include "admin/cAddDeviceDialog.h"
#include "admin/cDeviceImportDialog.h"
#include "admin/cEditDeviceDialog.h"
#include "admin/cExpertPassDialog.h"
#include "alerts/cDeviceOverview.h"
#include "app/Doorlinx.h"
#include "expert/cAdvancedControls.h"
#include "history/cHistoryWindow.h"
#include "monitor/cStatusWindow.h"
#include "widgets/Accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using TestSupport::answerModal;
using TestSupport::DoorlinxRig;

namespace {

// Identifies a widget in a fault message by object name, class and window title. A widget without
// an object name shows its class in both places.
QString describe(const QWidget *w)
{
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return QStringLiteral("%1 (%2) in \"%3\"")
        .arg(name, QString::fromLatin1(w->metaObject()->className()), w->window()->windowTitle());
}

// The names a control must not be known by: empty, its own value, or the title of the group around it.
QString faultOf(QWidget *w)
{
    // The checks run from the most basic fault to the most specific and the first hit is returned,
    // so each control adds at most one fault to a walk.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        return QStringLiteral("no accessible interface");
    // Trimmed, so a name made only of blanks counts as none.
    const QString name = iface->text(QAccessible::Name).trimmed();
    if (name.isEmpty())
        return QStringLiteral("no name");
    if (auto *combo = qobject_cast<QComboBox *>(w);
        combo && !combo->currentText().isEmpty() && name == combo->currentText())
        return QStringLiteral("named by its value \"%1\"").arg(name);
    // Looks only at the direct parent, so a group box further up is not compared.
    if (auto *group = qobject_cast<QGroupBox *>(w->parentWidget()); group && name == group->title())
        return QStringLiteral("named by its group \"%1\"").arg(name);
    // An empty string means no fault; Walk::window() relies on that.
    return QString();
}

// The order matters: a QMessageBox is also a QDialog, so testing for QDialog first would expect
// the wrong role for every message box.
QAccessible::Role expectedRole(const QWidget *window)
{
    if (qobject_cast<const QMessageBox *>(window))
        return QAccessible::AlertMessage;
    if (qobject_cast<const QDialog *>(window))
        return QAccessible::Dialog;
    return QAccessible::Window;
}

// Collects what a screen reader could not tell apart or not name.
struct Walk
{
    QStringList faults;
    // Adds up over all windows given to the same Walk, and a control walked twice counts twice.
    // Tests compare it with a minimum, so a walk that skipped everything does not pass merely for
    // having no faults.
    int checked = 0;

    // Checks the window's own role and name, then each descendant the keyboard can reach. Faults
    // are collected rather than failed on at once, so one run reports them all.
    void window(QWidget *top)
    {
        QAccessibleInterface *self = QAccessible::queryAccessibleInterface(top);
        // A failure here leaves only this function; the test is marked as failed, but its caller
        // carries on.
        QVERIFY(self);
        if (self->role() != expectedRole(top))
            faults << QStringLiteral("%1: role %2").arg(describe(top)).arg(int(self->role()));
        if (self->text(QAccessible::Name).isEmpty())
            faults << QStringLiteral("%1: window without a name").arg(describe(top));
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        for (QWidget *w : std::as_const(widgets)) {
            // findChildren() also returns the contents of child windows, which belong to a walk of
            // their own. isVisibleTo() asks whether the widget would show along with the window,
            // so pages of a tab widget that are not current are left out.
            if (w->window() != top || !w->isVisibleTo(top) || w->focusPolicy() == Qt::NoFocus)
                continue;
            // Parts of a control that the control itself speaks for.
            if (w->focusProxy() || qobject_cast<QComboBox *>(w->parentWidget()) ||
                qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue;
            // Counted after the filters, so this is the number of controls really examined.
            ++checked;
            const QString fault = faultOf(w);
            if (!fault.isEmpty())
                faults << QStringLiteral("%1: %2").arg(describe(w), fault);
        }
    }
};

// Arms the poll, then calls `trigger`, which may block in the dialog's own event loop; the poll
// runs from that loop, walks the dialog and closes it. `inside` runs while the dialog is still
// open and may call walkModal() again: the outer poll's timer is stopped during its step, so it
// cannot take the inner dialog.
void walkModal(Walk &walk, const std::function<void()> &trigger, const std::function<void(QWidget *)> &inside = {})
{
    const auto seen = answerModal([&walk, inside](QWidget *modal) {
        walk.window(modal);
        if (inside)
            inside(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    trigger();
    // Keeps the event loop running for a trigger that returned before its dialog was answered.
    QTRY_VERIFY(seen->seen);
}

// Searches the application's top-level widgets, hidden ones included, so a window can be found
// before it is first shown. Returns the first of type T, or null, which callers must check.
template<typename T> T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(w))
            return found;
    }
    return nullptr;
}

} // namespace

class tst_Accessibility final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any window is built, so that all of them are laid out with this font.
        QVERIFY(TestSupport::useDrawnFont());
        // As the program does at start, before any window is made.
        Accessibility::install();
        // Makes Qt build the tree as it does for a screen reader.
        QAccessible::setActive(true);
    }

    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    // The walk itself finds an unnamed field and a combo box named by its value; a combo box
    // labelled through the program's helper is known by its label, its entry as its value.
    void walkSeesFaults()
    {
        QDialog form;
        // The title serves as the window's accessible name; without it the walk would report a
        // third fault.
        form.setWindowTitle(QStringLiteral("form"));
        auto *layout = new QVBoxLayout(&form);
        layout->addWidget(new QLineEdit(&form));
        auto *bare = new QComboBox(&form);
        bare->addItem(QStringLiteral("Front Door"));
        layout->addWidget(bare);
        auto *labelled = new QComboBox(&form);
        labelled->addItem(QStringLiteral("Front Door"));
        layout->addWidget(Accessibility::labelFor(QStringLiteral("&Device:"), labelled, &form));
        layout->addWidget(labelled);
        form.show();
        Walk walk;
        walk.window(&form);
        // The line edit and both combo boxes are examined; only the line edit and the unlabelled
        // combo box are faulty, hence three and two.
        QCOMPARE(walk.checked, 3);
        QCOMPARE(walk.faults.size(), 2);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(labelled);
        // The ampersand that marks the shortcut letter in "&Device:" is not part of the name.
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Device:"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Front Door"));
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->childCount(), 1);
    }

    void mainWindow()
    {
        DoorlinxRig rig;
        Walk walk;
        walk.window(rig.window.get());
        // The window is walked before and after this slot with the same Walk, so faults of either
        // state fail the test.
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        walk.window(rig.window.get());
        QVERIFY(walk.checked > 10);
        QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
        // Named after their labels.
        const auto nameOf = [&rig](const char *object) {
            return QAccessible::queryAccessibleInterface(rig.widget(object))->text(QAccessible::Name);
        };
        QCOMPARE(nameOf("cb_device"), QStringLiteral("Device:"));
        QCOMPARE(nameOf("le_ip"), QStringLiteral("IP:"));
        QCOMPARE(nameOf("le_deviceStatus"), QStringLiteral("Device Status:"));
        QCOMPARE(nameOf("le_ioCallIndex"), QStringLiteral("I/O Call Index:"));
    }

    // At the first start, with no device yet, the status bar offers a gateway too.
    void firstStartWindow()
    {
        // Declared before the window, so it is destroyed after it. The ini has only a [Client]
        // section and lists no device.
        TestSupport::WorkDir dir;
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + '\n');
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *offer = w.findChild<QWidget *>(QStringLiteral("pb_firstStartGateway"));
        QVERIFY(offer);
        QTRY_VERIFY(offer->isVisible());
        Walk walk;
        walk.window(&w);
        QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
        QCOMPARE(QAccessible::queryAccessibleInterface(offer)->text(QAccessible::Name),
                 QStringLiteral("Or connect to a gateway..."));
    }

    void secondaryWindows()
    {
        DoorlinxRig rig;
        Walk walk;
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        // Both windows are looked up while possibly still hidden and then shown directly, whereas
        // the overview and the History below are opened through the main window's slots.
        auto *status = topLevel<cStatusWindow>();
        auto *advanced = topLevel<cAdvancedControls>();
        QVERIFY(status && advanced);
        status->show();
        walk.window(status);
        advanced->show();
        // Switched before the walk, so the window is read in the state this call leaves it in.
        advanced->expertMode(true);
        walk.window(advanced);
        QMetaObject::invokeMethod(rig.window.get(), "showDeviceOverview", Qt::DirectConnection);
        auto *overview = topLevel<cDeviceOverview>();
        QVERIFY(overview && overview->isVisible());
        walk.window(overview);
        QMetaObject::invokeMethod(rig.window.get(), "showHistory", Qt::DirectConnection);
        auto *history = rig.window->findChild<cHistoryWindow *>();
        QVERIFY(history && history->isVisible());
        walk.window(history);
        // A walk sees only the current page, so each page is brought to the front and the window
        // walked again. Controls outside the pages are counted again each time.
        if (auto *tabs = history->findChild<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                walk.window(history);
            }
        }
        QVERIFY(walk.checked > 30);
        QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
    }

    void dialogs()
    {
        DoorlinxRig rig;
        Doorlinx &w = *rig.window;
        Walk walk;
        QMetaObject::invokeMethod(&w, "loggedIn", Qt::DirectConnection);
        // Builds the callable walkModal() expects. The direct connection runs the slot within the
        // call, so a slot that executes a dialog returns only after the poll has closed it.
        const auto trigger = [&w](const char *slot) {
            return [&w, slot] { QMetaObject::invokeMethod(&w, slot, Qt::DirectConnection); };
        };
        // Only arms the poll and returns its record; the caller must open the box afterwards and
        // then check `seen`.
        const auto walkBox = [&walk] {
            return answerModal([&walk](QWidget *box) {
                walk.window(box);
                box->close();
            });
        };
        // Two modals deep: with the login dialog open, a wrong password is entered, a second poll
        // is armed and the dialog's "login" slot is invoked. That poll walks and closes the
        // message box, the slot returns, and walkModal() then rejects the login dialog.
        walkModal(walk, trigger("login"), [&walkBox](QWidget *login) {
            login->findChild<QLineEdit *>()->setText(QStringLiteral("wrong"));
            const auto box = walkBox();
            QMetaObject::invokeMethod(login, "login", Qt::DirectConnection);
            QVERIFY(box->seen);
        });
        walkModal(walk, trigger("changePassword"));
        walkModal(walk, trigger("about"));
        walkModal(walk, trigger("globalSettings"));
        walkModal(walk, trigger("homeAutomationSettings"));
        // The dialog that "removeDevice" opens is walked and rejected while the device manager is
        // still open; the manager is rejected after it.
        walkModal(walk, trigger("manageDevices"), [&walk](QWidget *manage) {
            walkModal(walk, [manage] { QMetaObject::invokeMethod(manage, "removeDevice", Qt::DirectConnection); });
        });

        QList<SIP_Device *> devices;
        // This dialog and the three after it are opened with show(), which returns at once, so
        // they are walked directly without a poll. The list, and the device further down, are
        // declared before the dialogs that point to them and so outlive them.
        cAddDeviceDialog add(&devices, &w);
        add.show();
        walk.window(&add);
        add.close();
        SIP_Device device(QStringLiteral("Front Door"), QStringLiteral("127.0.0.2"), 8111, QStringLiteral("1234"),
                          QString(), QString(), QString());
        cEditDeviceDialog edit(&device, &w);
        edit.show();
        walk.window(&edit);
        edit.close();
        cExpertPassDialog expert(&w);
        expert.show();
        walk.window(&expert);
        expert.close();
        QString error;
        cDeviceImportDialog preview(DeviceCsv::check("Door,10.0.0.5,8111,1\r\n", {}, &error), &w);
        preview.show();
        walk.window(&preview);
        preview.close();
        QVERIFY(walk.checked > 30);
        QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
    }

    // Tab moves on from each table of the History and the overview instead of from cell to cell.
    void tabLeavesTables()
    {
        DoorlinxRig rig;
        // A missed ring: a row in both tables of the History.
        rig.status(QStringLiteral("0A"));
        rig.status(QStringLiteral("01"), QStringLiteral("17"));
        rig.status(QStringLiteral("0A"));
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        QMetaObject::invokeMethod(rig.window.get(), "showHistory", Qt::DirectConnection);
        QMetaObject::invokeMethod(rig.window.get(), "showDeviceOverview", Qt::DirectConnection);
        auto *history = rig.window->findChild<cHistoryWindow *>();
        auto *overview = topLevel<cDeviceOverview>();
        QVERIFY(history && overview);
        auto *tabs = history->findChild<QTabWidget *>();
        for (QWidget *window : {static_cast<QWidget *>(history), static_cast<QWidget *>(overview)}) {
            for (QTableView *table : window->findChildren<QTableView *>()) {
                // A table on a hidden page cannot take the focus, so its page is made current
                // first. For the overview's table indexOf() gives -1 and the tabs stay as they
                // are.
                if (tabs && tabs->indexOf(table) >= 0)
                    tabs->setCurrentIndex(tabs->indexOf(table));
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window));
                // In the middle of the table, where Tab would otherwise move to the next cell.
                QTRY_VERIFY(table->model()->rowCount() > 0);
                // Needs the row awaited above: the status frames arrive through a socket and are
                // handled only when the event loop runs.
                table->setCurrentIndex(table->model()->index(0, 0));
                table->setFocus(Qt::TabFocusReason);
                // Confirms the starting point; if the table never had the focus, the check after
                // the Tab key would pass without proving anything.
                QTRY_VERIFY(table->hasFocus());
                QTest::keyClick(table, Qt::Key_Tab);
                QVERIFY2(!table->hasFocus(), qPrintable(table->objectName()));
            }
        }
    }

    // In the overview: Shift+F10 opens the row's menu, Ctrl+1 to Ctrl+8 sort by a column (again: the
    // other way round).
    void overviewKeys()
    {
        DoorlinxRig rig;
        QMetaObject::invokeMethod(rig.window.get(), "showDeviceOverview", Qt::DirectConnection);
        auto *overview = topLevel<cDeviceOverview>();
        QVERIFY(overview);
        overview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(overview));
        auto *table = overview->findChild<QTableView *>(QStringLiteral("tv_overview"));
        table->setFocus();
        // Gives the menu key a current row to act on.
        table->setCurrentIndex(table->model()->index(0, 0));
        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = nullptr;
        // The assignment sits inside the retried condition, so `menu` holds the popup found by the
        // last try.
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QVERIFY(!menu->actions().isEmpty());
        // Closed before the sort keys are sent, as an open popup comes first for keyboard input.
        menu->close();

        const QHeaderView *header = table->horizontalHeader();
        // Keys count from 1 and header sections from 0, so Ctrl+2 sorts section 1. The first press
        // sorts ascending and the second reverses it.
        QTest::keyClick(overview, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QTest::keyClick(overview, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // Changing to another column starts ascending again, although the previous column was left
        // descending.
        QTest::keyClick(overview, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // A shortcut that moves the focus shows the focus ring at once; a click hides it.
    void focusRingFollowsShortcuts()
    {
        DoorlinxRig rig;
        QMetaObject::invokeMethod(rig.window.get(), "showDeviceOverview", Qt::DirectConnection);
        auto *overview = topLevel<cDeviceOverview>();
        QVERIFY(overview);
        overview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(overview));
        auto *table = overview->findChild<QTableView *>(QStringLiteral("tv_overview"));
        auto *filter = overview->findChild<QLineEdit *>(QStringLiteral("le_overviewFilter"));
        // Clicks go to the viewport, the child that receives an item view's mouse events, while
        // the focus lands on the table itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton);
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(Accessibility::focusRingTarget(), nullptr);
        QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(filter->hasFocus());
        QTRY_COMPARE(Accessibility::focusRingTarget(), filter);
        // The ring is visible now, so this click shows that it is really hidden; the check after
        // the first click would also hold if no ring had ever been drawn.
        QTest::mouseClick(table->viewport(), Qt::LeftButton);
        QTRY_COMPARE(Accessibility::focusRingTarget(), nullptr);
    }

    // The relay LEDs are read as what they show, with the relay's caption.
    void relayLedsSayTheirState()
    {
        DoorlinxRig rig;
        QWidget *led = rig.widget("pb_relay1");
        QVERIFY(led);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(led);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Relay 1: off"));
        // The device's acknowledgement of a relay frame that switches relay 1 on.
        const QString body = QStringLiteral("KSREM7F000001011011234");
        // The checksum is computed over the whole body and appended to it, so any change to the
        // body must be made before this call.
        rig.status(QStringLiteral("1E"), body + checksum(body));
        // Asks the same interface again, so the name has to follow the LED's state rather than be
        // fixed when the interface was made. Retried because the frame arrives through the event
        // loop.
        QTRY_COMPARE(iface->text(QAccessible::Name), QStringLiteral("Relay 1: on"));
    }
};

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
