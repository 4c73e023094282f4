// The main window's form, actions, menus, access states and window handling.
#include "DoorlinxRig.h"
#include "GuiTestSupport.h"

#include "app/Doorlinx.h"
#include "expert/cAdvancedControls.h"
#include "monitor/cStatusWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

using TestSupport::WorkDir;

namespace {

// Entries that open a menu are passed over, because "&Login" is both the title of a menu and the
// text of an entry in it. The text is compared with its '&' and in English. Returns null if
// nothing matches.
QAction *action(Doorlinx &w, const QString &text)
{
    for (QAction *a : w.findChildren<QAction *>()) {
        if (a->text() == text && !a->menu())
            return a;
    }
    return nullptr;
}

// Looks only at the titles in the menu bar itself, so for "&Login" it gives the menu where
// action() gives the entry. An unknown title yields null, which the callers do not test for.
QMenu *menu(Doorlinx &w, const QString &title)
{
    for (QAction *a : w.menuBar()->actions()) {
        if (a->text() == title)
            return a->menu();
    }
    return nullptr;
}

// Matches both "Logged In " and "Logged Out ", so the label is found in either state. Other labels
// in the status bar are told apart by their text alone.
QLabel *loginLabel(Doorlinx &w)
{
    for (QLabel *l : w.statusBar()->findChildren<QLabel *>()) {
        if (l->text().startsWith(QLatin1String("Logged")))
            return l;
    }
    return nullptr;
}

} // namespace

// Tests make their own window, mostly in a WorkDir declared before it. That order matters: the
// window writes its positions to Doorlinx.ini when it is destroyed, so the directory has to
// outlive it. Tests that need device states use DoorlinxRig instead. Slots of the window are
// called by name through the meta-object.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The form tables give the geometry at the font the forms were drawn for.
    void initTestCase() { QVERIFY(TestSupport::useDrawnFont()); }

    // Runs after each row as well, so a message box left open is blamed on the row that opened it.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void form_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // The braces in the rows are x, y, width and height. `text` defaults to empty for widgets
        // that have no caption to compare.
        const auto row = [](const char *name, const char *cls, const char *parent, QRect g, const char *text = "") {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << QString::fromLatin1(parent)
                                << g << QString::fromLatin1(text);
        };
        // Geometries are relative to the parent named in the row. le_ip at (70, 10) lies in
        // fr_deviceStatus at (0, 40), which lies in gb_device at (10, 10), so within centralWidget
        // it is at (80, 60).
        row("gb_device", "QGroupBox", "centralWidget", {10, 10, 281, 391});
        row("lbl_device", "QLabel", "gb_device", {10, 20, 50, 20}, "Device:");
        row("cb_device", "QComboBox", "gb_device", {70, 20, 200, 20});
        row("check_blockRemote", "QCheckBox", "gb_device", {70, 362, 150, 20}, "Disable Remote Connection");
        row("fr_deviceStatus", "QFrame", "gb_device", {0, 40, 281, 321});
        row("lbl_ip", "QLabel", "fr_deviceStatus", {10, 10, 50, 20}, "IP:");
        row("le_ip", "QLineEdit", "fr_deviceStatus", {70, 10, 200, 20});
        row("lbl_sw", "QLabel", "fr_deviceStatus", {10, 40, 50, 20}, "Software:");
        row("le_sw", "QLineEdit", "fr_deviceStatus", {70, 40, 200, 20});
        row("lbl_hw", "QLabel", "fr_deviceStatus", {10, 70, 50, 20}, "Hardware:");
        row("le_hw", "QLineEdit", "fr_deviceStatus", {70, 70, 200, 20});
        row("gb_status", "QGroupBox", "fr_deviceStatus", {10, 110, 261, 141}, "Status");
        row("lbl_remoteConnection", "QLabel", "gb_status", {20, 20, 100, 20}, "Connection:");
        row("le_remoteConnection", "QLineEdit", "gb_status", {100, 20, 150, 20});
        row("lbl_deviceStatus", "QLabel", "gb_status", {20, 50, 100, 20}, "Device Status:");
        row("le_deviceStatus", "QLineEdit", "gb_status", {100, 50, 150, 20});
        row("lbl_callNumber", "QLabel", "gb_status", {20, 80, 100, 20}, "Call Number:");
        row("le_callNumber", "QLineEdit", "gb_status", {100, 80, 150, 20});
        row("lbl_callIndex", "QLabel", "gb_status", {20, 110, 100, 20}, "I/O Call Index:");
        row("le_ioCallIndex", "QLineEdit", "gb_status", {100, 110, 150, 20});
        row("gb_relays", "QGroupBox", "fr_deviceStatus", {10, 260, 261, 51}, "Relays");
        row("pb_relay1", "QPushButton", "gb_relays", {32, 22, 16, 16});
        row("lbl_relay1", "QLabel", "gb_relays", {62, 20, 50, 20}, "Relay 1");
        row("pb_relay2", "QPushButton", "gb_relays", {162, 22, 16, 16});
        row("lbl_relay2", "QLabel", "gb_relays", {192, 20, 50, 20}, "Relay 2");
        row("fr_phoneBook", "QFrame", "centralWidget", {10, 410, 281, 41});
        row("lbl_phoneBook", "QLabel", "fr_phoneBook", {10, 10, 60, 20}, "Phone Book:");
        row("cb_phoneBook", "QComboBox", "fr_phoneBook", {80, 10, 130, 20});
        row("le_callIndex", "QLineEdit", "fr_phoneBook", {220, 10, 50, 20});
        // The six call buttons share one strip. Two of them fill it from 14 to 284; the others
        // form pairs of 130 wide with a gap of 10, since 14 + 130 = 144 and the right half starts
        // at 154 and also ends at 284. Overlapping rows are therefore intended.
        row("pb_call", "QPushButton", "centralWidget", {14, 470, 270, 40}, "Call");
        row("pb_hangUp", "QPushButton", "centralWidget", {14, 470, 270, 40}, "Hang Up");
        row("pb_accept", "QPushButton", "centralWidget", {14, 470, 130, 40}, "Accept");
        row("pb_openDoor", "QPushButton", "centralWidget", {14, 470, 130, 40}, "Open Door");
        row("pb_refuse", "QPushButton", "centralWidget", {154, 470, 130, 40}, "Refuse");
        row("pb_hangUp2", "QPushButton", "centralWidget", {154, 470, 130, 40}, "Hang Up");
        row("line", "QFrame", "centralWidget", {0, 530, 301, 3});
    }

    void form()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        WorkDir dir;
        Doorlinx w;
        // A fresh window is built for each row, and the widget is found by its object name at
        // whatever depth. The parent's name is compared separately below.
        auto *widget = w.findChild<QWidget *>(name);
        QVERIFY(widget);
        // Compares the exact class name, so replacing a widget by a subclass with its own
        // meta-object makes the row fail.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        // Stays empty for types without a caption, such as frames, combo boxes and line edits,
        // which matches the default in their rows. The content of a line edit is not compared.
        QString shown;
        if (auto *l = qobject_cast<QLabel *>(widget))
            shown = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(widget))
            shown = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(widget))
            shown = g->title();
        QCOMPARE(shown, text);
    }

    void formProperties()
    {
        WorkDir dir;
        Doorlinx w;
        QCOMPARE(w.objectName(), QStringLiteral("Doorlinx"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Doorlinx"));
        // The read-only background, with the text colour that keeps it legible on a dark desktop.
        QVERIFY(w.styleSheet().startsWith(
            QStringLiteral("QLineEdit[readOnly=true] { background-color: rgb(241, 239, 226); color: rgb(0, 0, 0) }")));
        // Equal minimum and maximum sizes pin these three fields to 200x20. ClickFocus lets the
        // operator click into them, while the Tab key passes them by.
        for (const char *name : {"le_ip", "le_sw", "le_hw"}) {
            auto *e = w.findChild<QLineEdit *>(QLatin1String(name));
            QVERIFY(e->isReadOnly());
            QCOMPARE(e->focusPolicy(), Qt::ClickFocus);
            QCOMPARE(e->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
            QCOMPARE(e->minimumSize(), QSize(200, 20));
            QCOMPARE(e->maximumSize(), QSize(200, 20));
        }
        // The four status fields differ from the three above in their centred text, and their size
        // limits are not tested here; form() compares their geometry.
        for (const char *name : {"le_remoteConnection", "le_deviceStatus", "le_callNumber", "le_ioCallIndex"}) {
            auto *e = w.findChild<QLineEdit *>(QLatin1String(name));
            QVERIFY(e->isReadOnly());
            QCOMPARE(e->focusPolicy(), Qt::ClickFocus);
            QCOMPARE(e->alignment(), Qt::AlignCenter);
        }
        auto *callIndex = w.findChild<QLineEdit *>(QStringLiteral("le_callIndex"));
        QVERIFY(!callIndex->isReadOnly());
        QCOMPARE(callIndex->maxLength(), 3);
        QCOMPARE(callIndex->alignment(), Qt::AlignCenter);
        // Without a focus policy these buttons are reached neither by Tab nor by a click's focus
        // change, so the keyboard focus stays where it was.
        for (const char *name : {"pb_relay1", "pb_relay2"}) {
            auto *b = w.findChild<QPushButton *>(QLatin1String(name));
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            QVERIFY(!b->isFlat());
        }
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("cb_phoneBook"))->maxVisibleItems(), 17);
        auto *line = w.findChild<QFrame *>(QStringLiteral("line"));
        QCOMPARE(line->frameShape(), QFrame::HLine);
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
        QCOMPARE(w.menuBar()->objectName(), QStringLiteral("menuBar"));
        QCOMPARE(w.statusBar()->objectName(), QStringLiteral("statusBar"));
        QVERIFY(!w.statusBar()->isSizeGripEnabled());
    }

    void tabOrder()
    {
        WorkDir dir;
        Doorlinx w;
        // Top to bottom as the form shows them; the read-only fields are in the chain but take the
        // focus only by a click.
        const QStringList expected = {QStringLiteral("cb_device"),
                                      QStringLiteral("le_ip"),
                                      QStringLiteral("le_sw"),
                                      QStringLiteral("le_hw"),
                                      QStringLiteral("le_remoteConnection"),
                                      QStringLiteral("le_deviceStatus"),
                                      QStringLiteral("le_callNumber"),
                                      QStringLiteral("le_ioCallIndex"),
                                      QStringLiteral("check_blockRemote"),
                                      QStringLiteral("cb_phoneBook"),
                                      QStringLiteral("le_callIndex"),
                                      QStringLiteral("pb_call"),
                                      QStringLiteral("pb_hangUp"),
                                      QStringLiteral("pb_accept"),
                                      QStringLiteral("pb_refuse"),
                                      QStringLiteral("pb_openDoor"),
                                      QStringLiteral("pb_hangUp2")};
        QStringList chain;
        QWidget *start = w.findChild<QWidget *>(expected.first());
        QWidget *current = start;
        // The focus chain runs through the window's widgets whatever their focus policy, so names
        // not in the list are passed over. The walk ends when the expected number is found or the
        // chain is back at its start; 500 steps are an upper limit in case neither happens.
        for (int i = 0; i < 500 && chain.size() < expected.size(); ++i) {
            if (expected.contains(current->objectName()))
                chain << current->objectName();
            current = current->nextInFocusChain();
            if (current == start)
                break;
        }
        QCOMPARE(chain, expected);
        // Each step down the form is below (or, on one line, right of) the one before, up to the
        // call buttons, of which one row shows at a time.
        QPoint previous(-1, -1);
        // pb_call has index 11, so mid() returns the first 12 names including it. The buttons
        // after it share its strip and could not pass the position test.
        for (const QString &name : expected.mid(0, expected.indexOf(QStringLiteral("pb_call")) + 1)) {
            const QWidget *widget = w.findChild<QWidget *>(name);
            // Mapped to the window because the widgets have different parents. cb_phoneBook and
            // le_callIndex come out with the same y, and there the x decides.
            const QPoint at = widget->mapTo(&w, QPoint(0, 0));
            QVERIFY2(at.y() > previous.y() || (at.y() == previous.y() && at.x() >= previous.x()), qPrintable(name));
            previous = at;
        }
    }

    // `codes` are sent in order and must lead to `state`. `answer` is the button to press, stored
    // as int, `asked` tells whether a question has to appear, and `closed` whether the window must
    // be gone afterwards.
    void closeDuringCall_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        const QStringList ringing{"4C", "01"};
        const QStringList connected{"4C", "01", "05"};
        // With nothing going on there is no question, so no button is named and the window has to
        // close directly.
        QTest::addRow("idle: no question")
            << QStringList{"4C"} << "SIP registered" << int(QMessageBox::NoButton) << false << true;
        QTest::addRow("ringing, No") << ringing << "Ringing" << int(QMessageBox::No) << true << false;
        QTest::addRow("ringing, Yes") << ringing << "Ringing" << int(QMessageBox::Yes) << true << true;
        QTest::addRow("ringing, Esc") << ringing << "Ringing" << int(QMessageBox::Escape) << true << false;
        QTest::addRow("connected, No") << connected << "Connected" << int(QMessageBox::No) << true << false;
        QTest::addRow("connected, Yes") << connected << "Connected" << int(QMessageBox::Yes) << true << true;
    }

    // "&Close" (Ctrl+C) while a door rings or a call is connected asks first; No is the default.
    void closeDuringCall()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, state);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        TestSupport::DoorlinxRig rig(1);
        Doorlinx &w = *rig.window;
        for (const QString &code : codes)
            rig.status(code, QStringLiteral("1"));
        // The state has to be waited for, since the display follows the codes with a delay.
        // Closing earlier might find the window still idle and skip the question.
        QTRY_COMPARE(rig.text("le_deviceStatus"), state);
        // Shared with the handler, which keeps its own reference. The number stays valid even if
        // the test returns early and the handler runs later.
        auto defaultButton = std::make_shared<int>(0);
        const auto seen = TestSupport::answerModal(
            [answer, defaultButton](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                *defaultButton = box && box->defaultButton() ? int(box->standardButton(box->defaultButton())) : 0;
                // Escape is sent as a key press and not as a click, because it stands for leaving
                // the box without choosing a button. The rows expect it to keep the window open,
                // just like No.
                if (answer == int(QMessageBox::Escape))
                    QTest::keyClick(modal, Qt::Key_Escape);
                else if (box && box->button(QMessageBox::StandardButton(answer)))
                    box->button(QMessageBox::StandardButton(answer))->click();
                else
                    modal->close();
            },
            asked ? 5000 : 200);
        // Triggered after the handler is set up, because the question blocks inside this call
        // until it is answered.
        action(w, "&Close")->trigger();
        // When no question is expected this passes at once, as `seen` starts out false. That is
        // why the other branch below waits 300 ms more and looks again.
        QTRY_COMPARE(seen->seen, asked);
        if (asked) {
            // The same words are expected for a connected call, although they speak of ringing.
            QCOMPARE(seen->text, QStringLiteral("A door is ringing. Quit anyway?"));
            QCOMPARE(*defaultButton, int(QMessageBox::No));
        } else {
            QTest::qWait(300);
            QVERIFY(!seen->seen);
        }
        QCOMPARE(w.isVisible(), !closed);
    }

    // A shutdown request (a signal, the session ending) has nobody to ask and closes at once.
    void shutdownDuringRingDoesNotAsk()
    {
        TestSupport::DoorlinxRig rig(1);
        rig.status(QStringLiteral("01"), QStringLiteral("Visitor"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Ringing"));
        // Set up with no action, just to notice a box that should not appear. The wait further
        // down, 400 ms, is longer than the 300 given here, so a late question is still noticed.
        const auto seen = TestSupport::answerModal({}, 300);
        rig.window->shutDown();
        // Tested directly after the call without waiting: shutDown() has to hide the window before
        // it returns.
        QVERIFY(!rig.window->isVisible());
        QTest::qWait(400);
        QVERIFY(!seen->seen);
    }

    void fixedSize()
    {
        WorkDir dir;
        Doorlinx w;
        w.show();
        QCOMPARE(w.size(), QSize(301, 570));
        QCOMPARE(w.minimumSize(), QSize(301, 570));
        QCOMPARE(w.maximumSize(), QSize(301, 570));
        // Equal minimum and maximum make Qt cut the request for 500x700 back to 301x570.
        w.resize(500, 700);
        QCOMPARE(w.size(), QSize(301, 570));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("statusTip");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("close") << "&Close"
                               << "Ctrl+C"
                               << "Closes the application" << false << true;
        // Enabled although nobody is logged in: what is closed to a logged-out operator is the
        // menu around the entry. Its shortcut is empty for now and becomes Ctrl+S with the login,
        // as accessStates() tests.
        QTest::newRow("status") << "&Status Window"
                                << ""
                                << "Show/Hide the Status Data window" << true << true;
        QTest::newRow("advanced") << "&Advanced Controls"
                                  << ""
                                  << "Show/Hide the Advanced Controls window" << true << true;
        QTest::newRow("manage") << "&Manage Devices"
                                << ""
                                << "Opens the Manage Devices window" << false << true;
        QTest::newRow("global") << "&Global Settings"
                                << ""
                                << "Opens the Global Settings window" << false << true;
        QTest::newRow("home automation") << "&Home Automation..."
                                         << ""
                                         << "Connects the devices to the building's automation over MQTT" << false
                                         << true;
        QTest::newRow("login") << "&Login"
                               << "Ctrl+L"
                               << "Login to gain access to View and Settings menu" << false << true;
        // The one row that starts disabled, because a new window is logged out.
        QTest::newRow("logout") << "Log&out"
                                << "Ctrl+O"
                                << "Logout" << false << false;
        QTest::newRow("password") << "Change &Password"
                                  << "Ctrl+P"
                                  << "Change the User Password" << false << true;
        QTest::newRow("about") << "About"
                               << ""
                               << "" << false << true;
    }

    void actions()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(QString, statusTip);
        QFETCH(bool, checkable);
        QFETCH(bool, enabled);
        WorkDir dir;
        Doorlinx w;
        // Found by its text, so a changed caption fails at the next line and needs no comparison
        // of its own.
        QAction *a = action(w, text);
        QVERIFY(a);
        QCOMPARE(a->parent(), &w);
        // An empty string gives an empty key sequence, which equals that of an action without a
        // shortcut.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
        QCOMPARE(a->statusTip(), statusTip);
        QCOMPARE(a->isCheckable(), checkable);
        QVERIFY(!a->isChecked());
        QCOMPARE(a->isEnabled(), enabled);
    }

    void menus()
    {
        WorkDir dir;
        Doorlinx w;
        QStringList titles;
        for (QAction *a : w.menuBar()->actions())
            titles << a->text();
        // The extra parentheses are needed because the macro would split the list at its commas.
        // Comparing whole lists also fixes the order of the entries, and a separator would show up
        // as an empty text.
        QCOMPARE(titles, (QStringList{"&File", "&View", "&Settings", "&Login", "&Info"}));
        // Uses the menu without a null test; the comparison of the titles just above has already
        // ended the test if one is missing.
        const auto entries = [&](const QString &title) {
            QStringList texts;
            for (QAction *a : menu(w, title)->actions())
                texts << a->text();
            return texts;
        };
        QCOMPARE(entries("&File"), QStringList{"&Close"});
        QCOMPARE(entries("&View"),
                 (QStringList{"&Status Window", "&Advanced Controls", "&History", "&Device Overview"}));
        QCOMPARE(entries("&Settings"),
                 (QStringList{"&Manage Devices", "&Global Settings", "&Home Automation...", "S&ite..."}));
        QCOMPARE(entries("&Login"), (QStringList{"&Login", "Log&out", "Change &Password"}));
        QCOMPARE(entries("&Info"), QStringList{"About"});
    }

    void accessStates()
    {
        WorkDir dir;
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Describes the whole state for logged in or out, so it can be repeated after each change.
        // A failing comparison leaves only the lambda; the failure is recorded and the test goes
        // on.
        const auto checkState = [&](bool in) {
            QCOMPARE(menu(w, "&View")->isEnabled(), in);
            QCOMPARE(menu(w, "&Settings")->isEnabled(), in);
            QCOMPARE(menu(w, "&File")->isEnabled(), true);
            QCOMPARE(menu(w, "&Login")->isEnabled(), true);
            QCOMPARE(menu(w, "&Info")->isEnabled(), true);
            QCOMPARE(action(w, "&Login")->isEnabled(), !in);
            QCOMPARE(action(w, "Log&out")->isEnabled(), in);
            // Logged out, the shortcuts are empty while the entries themselves stay enabled, as
            // the loop below confirms. A test of isEnabled() alone would miss an entry that still
            // answers to its keys.
            QCOMPARE(action(w, "&Status Window")->shortcut(), QKeySequence(in ? "Ctrl+S" : ""));
            QCOMPARE(action(w, "&Advanced Controls")->shortcut(), QKeySequence(in ? "Ctrl+A" : ""));
            QCOMPARE(action(w, "&Manage Devices")->shortcut(), QKeySequence(in ? "Ctrl+M" : ""));
            QCOMPARE(action(w, "&Global Settings")->shortcut(), QKeySequence(in ? "Ctrl+G" : ""));
            QCOMPARE(action(w, "&History")->shortcut(), QKeySequence(in ? "Ctrl+H" : ""));
            for (const char *text : {"&Status Window", "&Advanced Controls", "&Manage Devices", "&Global Settings",
                                     "Change &Password", "About", "&Close"})
                QVERIFY(action(w, text)->isEnabled());
            // The blank at the end belongs to both texts.
            QCOMPARE(loginLabel(w)->text(), QString::fromLatin1(in ? "Logged In " : "Logged Out "));
        };
        checkState(false);

        // Logged out, Ctrl+S does nothing. The status window is made after the first paint.
        const auto findStatusWindow = [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<cStatusWindow *>(top))
                    return found;
            }
            return static_cast<cStatusWindow *>(nullptr);
        };
        // Polled, since right after the window is exposed the status window may not exist yet.
        // Reading the pointer without this wait could give null.
        QTRY_VERIFY(findStatusWindow());
        cStatusWindow *statusWindow = findStatusWindow();
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(statusWindow->isHidden());

        // invokeMethod() returns false if no slot of that name can be called, so a renamed slot
        // fails here and not in a later comparison.
        QVERIFY(QMetaObject::invokeMethod(&w, "loggedIn"));
        checkState(true);
        // The same key shows the window and hides it again, and the check mark has to follow both
        // times. The History goes through the same pair below.
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(statusWindow->isVisible());
        QVERIFY(action(w, "&Status Window")->isChecked());
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(statusWindow->isHidden());
        QVERIFY(!action(w, "&Status Window")->isChecked());
        QTest::keyClick(&w, Qt::Key_H, Qt::ControlModifier);
        QVERIFY(action(w, "&History")->isChecked());
        QTest::keyClick(&w, Qt::Key_H, Qt::ControlModifier);
        QVERIFY(!action(w, "&History")->isChecked());

        // Both windows are left open on purpose, so that the logout has something to hide and two
        // check marks to remove.
        action(w, "&Status Window")->trigger();
        action(w, "&Advanced Controls")->trigger();
        QVERIFY(statusWindow->isVisible());
        QVERIFY(action(w, "&Advanced Controls")->isChecked());
        QVERIFY(QMetaObject::invokeMethod(&w, "logout"));
        checkState(false);
        QVERIFY(statusWindow->isHidden());
        QVERIFY(!action(w, "&Status Window")->isChecked());
        QVERIFY(!action(w, "&Advanced Controls")->isChecked());
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<cAdvancedControls *>(top))
                QVERIFY(top->isHidden());
        }
    }

    void secondaryWindows()
    {
        WorkDir dir;
        Doorlinx w;
        w.show();
        QVERIFY(QMetaObject::invokeMethod(&w, "loggedIn"));
        QList<QWidget *> windows;
        // Picks the two types out of the top-level widgets. The advanced controls are among them
        // because the login above has already been made.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<cStatusWindow *>(top) || qobject_cast<cAdvancedControls *>(top))
                windows << top;
        }
        QCOMPARE(windows.size(), 2);
        for (QWidget *window : windows) {
            QVERIFY(window->isHidden());
            // Having no parent, these windows are not hidden by Qt along with the main window. The
            // main window has to do that itself, which the end of this test looks at.
            QVERIFY(!window->parent());
        }
        // The order of Qt's list of top-level widgets is not defined, so the two are told apart by
        // type before titles and sizes are compared.
        QWidget *status = qobject_cast<cStatusWindow *>(windows[0]) ? windows[0] : windows[1];
        QWidget *advanced = status == windows[0] ? windows[1] : windows[0];
        QCOMPARE(status->windowTitle(), QStringLiteral("Status Window"));
        QCOMPARE(status->size(), QSize(1001, 570));
        QCOMPARE(advanced->windowTitle(), QStringLiteral("Advanced Controls"));
        QCOMPARE(advanced->width(), 301);

        // Its own close (Esc) removes the check mark; the menu shows it again.
        action(w, "&Status Window")->trigger();
        QVERIFY(status->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(status));
        status->activateWindow();
        QTest::keyClick(status, Qt::Key_Escape);
        QTRY_VERIFY(status->isHidden());
        QVERIFY(!action(w, "&Status Window")->isChecked());
        action(w, "&Status Window")->trigger();
        QVERIFY(status->isVisible());

        // Closing the main window closes both.
        action(w, "&Advanced Controls")->trigger();
        QVERIFY(advanced->isVisible());
        // Both must be hidden as soon as close() returns; there is no wait here.
        w.close();
        QVERIFY(status->isHidden());
        QVERIFY(advanced->isHidden());
    }

    // The advanced controls are made at the login, from the device list and the mode of then; a run
    // that never made them still writes their position at exit.
    void advancedControlsMadeAtLogin()
    {
        WorkDir dir;
        // Two devices are stored before a window is built, so the list made at the login can be
        // told from an empty or a default one.
        dir.writeIni(
            TestSupport::deviceListIni({{"Front", "10.0.0.1", "5060", "1234"}, {"Back", "10.0.0.2", "5060", "1"}}));
        const auto controls = [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (qobject_cast<cAdvancedControls *>(top))
                    return top;
            }
            return static_cast<QWidget *>(nullptr);
        };
        {
            Doorlinx w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Showing the window alone must not create the controls. The block then ends and
            // destroys the window, which writes the settings read next.
            QVERIFY(!controls());
        }
        {
            QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
            QVERIFY(ini.contains(QStringLiteral("AdvancedControls/xpos")));
            QVERIFY(ini.contains(QStringLiteral("AdvancedControls/ypos")));
        }
        // A second run in the same directory, starting from the settings the first one left,
        // including the positions.
        Doorlinx w;
        w.show();
        QVERIFY(QMetaObject::invokeMethod(
            &w, "applySettings", Qt::DirectConnection, Q_ARG(QString, QStringLiteral("127.0.0.1")),
            Q_ARG(QString, QStringLiteral("18112")), Q_ARG(QString, QStringLiteral("Relay 1")),
            Q_ARG(QString, QStringLiteral("Relay 2")), Q_ARG(bool, true)));
        // Changed settings alone must not create the controls either. They are applied before the
        // login so that the controls have to pick them up when they are made.
        QVERIFY(!controls());
        QVERIFY(QMetaObject::invokeMethod(&w, "loggedIn", Qt::DirectConnection));
        QWidget *made = controls();
        QVERIFY(made && made->isHidden());
        const auto *box = made->findChild<QComboBox *>(QStringLiteral("cb_device"));
        QCOMPARE(box->count(), 2);
        // Index 1 is the second device; its entry carries the address as data, apart from the name
        // that is shown.
        QCOMPARE(box->itemData(1).toString(), QStringLiteral("10.0.0.2"));
        // isHidden() tells whether the frame itself was hidden. isVisible() would be false here in
        // either mode, because the window around it has not been shown yet.
        QVERIFY(!made->findChild<QWidget *>(QStringLiteral("fr_expertMode"))->isHidden());
    }

    // Without a stored position a secondary window opens beside the main window; a stored one that
    // lies off every screen comes back onto one; a stored one on screen is kept.
    void secondaryWindowPlacement()
    {
        WorkDir dir;
        // One case for each window: the main window has a position on the screen, the status
        // window one far outside, and the advanced controls have a section without a position.
        dir.writeIni("[MainWindow]\nxpos=60\nypos=70\n[StatusWindow]\nxpos=9000\nypos=-5000\n"
                     "[AdvancedControls]\n");
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMetaObject::invokeMethod(&w, "loggedIn", Qt::DirectConnection);
        QWidget *advanced = nullptr;
        QWidget *status = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<cAdvancedControls *>(top))
                advanced = top;
            else if (qobject_cast<cStatusWindow *>(top))
                status = top;
        }
        QVERIFY(advanced && status);
        action(w, "&Advanced Controls")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(advanced));
        // right() is the last column of the frame, so the next free one is right() + 1: a frame
        // starting at x 60 and 301 wide ends at 360, and its neighbour starts at 361.
        QCOMPARE(advanced->frameGeometry().topLeft(), QPoint(w.frameGeometry().right() + 1, w.frameGeometry().top()));
        QVERIFY(!advanced->frameGeometry().intersects(w.frameGeometry()));

        action(w, "&Status Window")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(status));
        const QRect available = status->screen()->availableGeometry();
        QVERIFY2(available.intersects(status->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(status->x()).arg(status->y())));
        // The stored y of -5000 lies above the screen and has to be raised to the top of its
        // usable area, so that the title bar can be reached.
        QCOMPARE(status->y(), available.top());

        // The history window too opens inside the screen area, with its top level with the main window's.
        QMetaObject::invokeMethod(&w, "showHistory", Qt::DirectConnection);
        // Unlike the other two, this window is a child of the main window and is found by its
        // object name.
        QWidget *history = w.findChild<QWidget *>(QStringLiteral("HistoryWindow"));
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->frameGeometry().top(), w.frameGeometry().top());
        QVERIFY(available.contains(history->frameGeometry()));

        // Hidden and shown again, a window stays where the operator left it.
        advanced->move(20, 30);
        // The window was opened earlier in this test, so the first trigger hides it and the second
        // shows it. The place beside the main window must not be worked out again for the second
        // showing.
        action(w, "&Advanced Controls")->trigger();
        action(w, "&Advanced Controls")->trigger();
        QCOMPARE(advanced->pos(), QPoint(20, 30));
    }

    void positionsSurviveRestart()
    {
        WorkDir dir;
        {
            // The window is moved but not shown, and the end of the block destroys it. The file is
            // opened after that, because the positions are written by then.
            Doorlinx w;
            w.move(140, 90);
        }
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("MainWindow/xpos").toInt(), 140);
        QCOMPARE(ini.value("MainWindow/ypos").toInt(), 90);
        // Keys for both secondary windows are expected as well, although neither was opened in
        // this run.
        QVERIFY(ini.contains("StatusWindow/xpos"));
        QVERIFY(ini.contains("AdvancedControls/ypos"));
        Doorlinx again;
        QCOMPARE(again.pos(), QPoint(140, 90));
    }

    void relayCaptionsDefaulted()
    {
        WorkDir dir;
        // One caption is present but empty, the other is set, with its key in capitals. The empty
        // one has to be replaced by the default and the set one kept.
        dir.writeIni("[MainWindow]\nrelay1=\nRELAY2=Gate\n");
        {
            Doorlinx w;
            QCOMPARE(w.findChild<QLabel *>("lbl_relay1")->text(), QStringLiteral("Relay 1"));
            QCOMPARE(w.findChild<QLabel *>("lbl_relay2")->text(), QStringLiteral("Gate"));
        }
        // Read after the window is gone. The default has to be in the file too and not just on the
        // label, and the set caption must still be found under its key in capitals.
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("MainWindow/relay1").toString(), QStringLiteral("Relay 1"));
        QCOMPARE(ini.value("MainWindow/RELAY2").toString(), QStringLiteral("Gate"));
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
