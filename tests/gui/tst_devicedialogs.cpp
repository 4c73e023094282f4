/*
 * Drives the dialogs that add, edit and manage SIP devices through their real widgets, and checks
 * what the user sees and what ends up in the device data. Most tests hand a dialog a pointer to
 * the fixture's device list, fill the fields, click the confirming button and then compare list,
 * fields, focus and message box. A modal dialog blocks the click that opens it, so a helper that
 * will answer it has to be armed before the click and its record read afterwards. The last tests
 * go through the main window instead and also compare the announced list and the ini file.
 */
#include "GuiTestSupport.h"

#include "admin/cAddDeviceDialog.h"
#include "admin/cEditDeviceDialog.h"
#include "admin/cManageDevicesDialog.h"
#include "app/Doorlinx.h"
#include "protocol/SIP_Device.h"
#include "widgets/DialogPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace TestSupport;

namespace {

// Compared with the box text character by character in the add and the edit tests, so a change of
// wording in the dialogs, even of a single word, has to be made here too.
const QString portText =
    QStringLiteral("The port entered is invalid. The port must be a integer value between 1025 and 65534.");
// Names the digits, '*' and '#', but not the letter F, which the dialogs use to pad short
// passcodes before storing them. Entering F is therefore refused with this same text.
const QString passcodeText = QStringLiteral(
    "The passcode entered is invalid. The passcode may only contain the numbers 0-9 and the characters '*' and '#'.");

// What a message box showed, filled in after answerBox() has returned. The members are shared
// pointers because the answering callback runs later, inside the box's own event loop, and writes
// through its copies of them.
struct BoxAnswer
{
    std::shared_ptr<ModalSeen> seen;
    std::shared_ptr<QMessageBox::Icon> icon;
    std::shared_ptr<QMessageBox::StandardButton> defaultButton;
};

// Answers the next message box with `press`, recording its icon and default button. With a
// timeout of 0 it only catches a box opened before the event loop next runs (see settle()).
BoxAnswer answerBox(QMessageBox::StandardButton press = QMessageBox::Ok, int timeoutMs = 5000)
{
    // NoIcon and NoButton are the values that remain when no message box was met or the box had no
    // default button. A test that expects NoIcon therefore has to compare the title or text as
    // well, to know that there was a box.
    BoxAnswer answer{{},
                     std::make_shared<QMessageBox::Icon>(QMessageBox::NoIcon),
                     std::make_shared<QMessageBox::StandardButton>(QMessageBox::NoButton)};
    // Everything is captured by value. The callback runs after this function has returned, so
    // references to its locals would dangle by then.
    answer.seen = answerModal(
        [icon = answer.icon, defaultButton = answer.defaultButton, press](QWidget *modal) {
            // Some other modal may turn up instead of a message box. It is closed so that the
            // click which opened it can return and the test fails on its comparisons instead of
            // hanging.
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                return;
            }
            *icon = box->icon();
            // defaultButton() is null when the box has none, and the recorded value then stays
            // NoButton.
            if (box->defaultButton())
                *defaultButton = box->standardButton(box->defaultButton());
            // A box without the wanted button is rejected, because a box left open would keep the
            // caller's click() from returning.
            if (QAbstractButton *pressed = box->button(press))
                pressed->click();
            else
                box->reject();
        },
        timeoutMs);
    return answer;
}

// Keeps the order of the list, so one comparison checks both which devices are present and how
// they are sorted.
QStringList names(const QList<SIP_Device *> &list)
{
    QStringList result;
    for (const SIP_Device *device : list)
        result << device->name();
    return result;
}

// Takes a plain QWidget so that it serves both dialogs made by a test and the modal handed to an
// answerModal callback.
void fillDevice(QWidget *dialog, const QString &name, const QString &ip, const QString &port, const QString &passcode)
{
    // setText() replaces the whole content and is not held back by a validator, although a maximum
    // length still cuts it. That is how the tables bring in values that could not be typed, such
    // as a passcode with a letter.
    field(dialog, QStringLiteral("le_name"))->setText(name);
    field(dialog, QStringLiteral("le_ip"))->setText(ip);
    field(dialog, QStringLiteral("le_port"))->setText(port);
    field(dialog, QStringLiteral("le_passcode"))->setText(passcode);
}

// Lets a short-lived answerModal end, so it cannot answer a later test's dialog.
void settle()
{
    QCoreApplication::processEvents();
}

// The title of the first modal widget other than `own` (itself modal and shown) that opens within
// `timeoutMs`; that one is closed.
std::shared_ptr<QString> closeOtherModal(QWidget *own, int timeoutMs)
{
    // Stays empty when nothing else opens in time, so a caller can expect either a certain title
    // or an empty string for "no dialog came".
    auto title = std::make_shared<QString>();
    TestSupport::pollUntil(
        [own, title] {
            // The modal under test is itself the active modal widget until something opens above
            // it, so it has to be skipped or the helper would close the dialog being tested. The
            // pointer is compared and not dereferenced.
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == own)
                return false;
            *title = modal->windowTitle();
            // Rejecting gives the code that opened the dialog a cancelled result. For the question
            // about removing a device this means that nothing is removed.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return true;
        },
        timeoutMs);
    return title;
}

// The timer is recognised by its interval of 100 ms among the direct children of the window.
// Changing that interval in the window makes this return null, which the caller has to check
// before using it.
QTimer *displayTimerOf(QWidget *window)
{
    for (QTimer *timer : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 100)
            return timer;
    }
    return nullptr;
}

} // namespace

// Qt runs init() and cleanup() around each test function and, for functions with a data table,
// around each row. Every row thus starts with empty device lists and a new WorkDir, and no test
// may count on what another one left behind.
class tst_DeviceDialogs final : public QObject
{
    Q_OBJECT

private slots:
    // The form tables give the geometry at the font the forms were drawn for.
    void initTestCase() { QVERIFY(TestSupport::useDrawnFont()); }

    void init();
    void cleanup();

    void addChecks_data();
    void addChecks();
    void addDuplicate();
    void addNameOrder();
    void addDialogForm();
    void placement_data();
    void placement();

    void emptyPortRefusedInPlace_data();
    void emptyPortRefusedInPlace();
    void editChecks_data();
    void editChecks();
    void editApplies();
    void editRefusesHarmfulName();

    void manageEmptyList();
    void manageKeys_data();
    void manageKeys();
    void manageAddRefills();
    void manageEditMovesDevice();
    void manageEditCancelKeepsSelection();
    void manageRemove();
    void manageRemoveAnsweredNo();

    void slotAddWritesIni();
    void slotRemoveDeletesAfterAnnouncement();
    void slotCloseRewritesList();

private:
    // Makes a device that cleanup() will delete. It does not put the device into the list the
    // dialogs see; a test that wants that appends the result to devices itself.
    SIP_Device *device(const QString &name, const QString &ip, quint16 port = 5060, const QString &passcode = "1234");
    // Writes the settings that a Doorlinx window reads, so it has to be called before the window
    // is constructed.
    void writeWindowIni(const QByteArray &extra = QByteArray());

    std::unique_ptr<WorkDir> work;
    // The list whose address is given to the dialogs. They insert, reorder and remove entries in
    // it directly, so tests see the outcome here without asking the dialog.
    QList<SIP_Device *> devices;
    // The devices made by device(), to be deleted in cleanup() even when a dialog has taken them
    // out of the other list in the meantime.
    QList<SIP_Device *> created;
};

SIP_Device *tst_DeviceDialogs::device(const QString &name, const QString &ip, quint16 port, const QString &passcode)
{
    auto *d = new SIP_Device(name, ip, port, passcode, QString(), QString(), QString());
    created << d;
    return d;
}

void tst_DeviceDialogs::writeWindowIni(const QByteArray &extra)
{
    // The extra text comes after the [Client] entries, so it has to begin with a section header of
    // its own, or its keys would be read as part of [Client]. The port is asked for anew on each
    // call instead of being a fixed number.
    work->writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + "\n" + extra);
}

void tst_DeviceDialogs::init()
{
    work = std::make_unique<WorkDir>();
}

void tst_DeviceDialogs::cleanup()
{
    QVERIFY(noModalLeft());
    // The dialogs create devices into the list; the test owns all of them.
    for (SIP_Device *d : std::as_const(devices)) {
        // A device can be in both lists, and deleting it twice would crash. A device the Add
        // dialog made is found here and joins the others; one made by device() is already present
        // and is not added again.
        if (!created.contains(d))
            created << d;
    }
    // This also reaches devices that a test removed through the dialog. In manageRemove both Alpha
    // and Beta have left the device list by now, but they are still recorded here.
    qDeleteAll(created);
    // Both lists are emptied along with the deletion, since the same test object serves the next
    // row and would otherwise start with pointers to deleted devices.
    created.clear();
    devices.clear();
    work.reset();
}

// A row with an empty title expects the device to be accepted, and its last column is the passcode
// as stored. The other rows expect a refusal with the given title, text and focused field. Rows
// with several wrong fields fix the order of the checks: name, address, port, passcode.
void tst_DeviceDialogs::addChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("passcode");
    QTest::addColumn<QString>("title"); // empty: accepted
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("stored"); // passcode as stored

    const QString name = QStringLiteral("Invalid Name");
    const QString nameText = QStringLiteral("A name is required to add the device.");
    const QString ip = QStringLiteral("IP error");
    const QString ipText = QStringLiteral("The IP entered is not a valid IPv4 address.");
    const QString port = QStringLiteral("Port error");
    const QString passcode = QStringLiteral("Passcode error");

    QTest::addRow("empty name") << ""
                                << "192.168.1.10"
                                << "5060"
                                << "1234" << name << nameText << "le_name"
                                << "";
    // All four fields are wrong here, and the name has to be the one reported.
    QTest::addRow("empty name first of all") << ""
                                             << "::1"
                                             << "1"
                                             << "A" << name << nameText << "le_name"
                                             << "";
    // What a name may not hold, found before the address is looked at.
    const QString control = QStringLiteral("The name holds the control character %1 at position %2. A name cannot "
                                           "hold line breaks, tabs or other control characters.");
    const QString direction = QStringLiteral("The name holds the text direction character %1 at position %2, which "
                                             "makes it read differently on screen.");
    // The position is counted from 1: "Multi" has five characters, so the line break is the 6th.
    // The address is wrong as well, which shows that the name is judged first.
    QTest::addRow("line break in name") << "Multi\nLine Door"
                                        << "::1"
                                        << "5060"
                                        << "1234" << name << control.arg("U+000A").arg(6) << "le_name"
                                        << "";
    QTest::addRow("ESC in name") << "Door\x1b"
                                 << "192.168.1.10"
                                 << "5060"
                                 << "1234" << name << control.arg("U+001B").arg(5) << "le_name"
                                 << "";
    // "RTL " takes up positions 1 to 4, which puts the override character at 5.
    QTest::addRow("override in name") << QStringLiteral("RTL \u202Egnp.exe") << "192.168.1.10"
                                      << "5060"
                                      << "1234" << name << direction.arg("U+202E").arg(5) << "le_name"
                                      << "";
    // The name holds two direction characters, U+2068 at position 6 and U+2069 at position 8. The
    // first one is the one reported.
    QTest::addRow("isolate in name") << QStringLiteral("Door \u2068A\u2069") << "192.168.1.10"
                                     << "5060"
                                     << "1234" << name << direction.arg("U+2068").arg(6) << "le_name"
                                     << "";
    // Letters that are themselves written from right to left are fine. What is refused are the
    // invisible characters that change the direction of the text around them.
    QTest::addRow("right-to-left name") << QStringLiteral("\u05E9\u05E2\u05E8 1") << "192.168.1.10"
                                        << "5060"
                                        << "1234"
                                        << ""
                                        << ""
                                        << ""
                                        << "1234";
    QTest::addRow("IPv6") << "Door"
                          << "::1"
                          << "5060"
                          << "1234" << ip << ipText << "le_ip"
                          << "";
    QTest::addRow("three parts") << "Door"
                                 << "192.168.1"
                                 << "5060"
                                 << "1234" << ip << ipText << "le_ip"
                                 << "";
    QTest::addRow("part 256") << "Door"
                              << "192.168.1.256"
                              << "5060"
                              << "1234" << ip << ipText << "le_ip"
                              << "";
    // Some address parsers read 0x1 as the number 1. Here a part has to be written in decimal.
    QTest::addRow("hex part") << "Door"
                              << "0x1.2.3.4"
                              << "5060"
                              << "1234" << ip << ipText << "le_ip"
                              << "";
    // A pasted address with its line end would be stored and never match a reply.
    QTest::addRow("IP with line end") << "Door"
                                      << "192.168.1.10\n"
                                      << "5060"
                                      << "1234" << ip << ipText << "le_ip"
                                      << "";
    // The last part is written in Arabic-Indic digits. Unicode counts them as digits, so a check
    // that asks merely for "a digit" would let them pass.
    QTest::addRow("IP with other digits") << "Door" << QString::fromUtf8("192.168.1.١٠") << "5060"
                                          << "1234" << ip << ipText << "le_ip"
                                          << "";
    QTest::addRow("empty IP") << "Door"
                              << ""
                              << "5060"
                              << "1234" << ip << ipText << "le_ip"
                              << "";
    // Address, port and passcode are all wrong, and the address is reported first.
    QTest::addRow("IP before port") << "Door"
                                    << "1.2.3"
                                    << "99"
                                    << "A" << ip << ipText << "le_ip"
                                    << "";
    // The limits are tested from both sides: 1024 and 65535 are the nearest values outside the
    // range, while 1025 and 65534 in rows further down are the outermost ones accepted.
    QTest::addRow("port 1024") << "Door"
                               << "192.168.1.10"
                               << "1024"
                               << "1234" << port << portText << "le_port"
                               << "";
    QTest::addRow("port 65535") << "Door"
                                << "192.168.1.10"
                                << "65535"
                                << "1234" << port << portText << "le_port"
                                << "";
    QTest::addRow("port before passcode") << "Door"
                                          << "192.168.1.10"
                                          << "99"
                                          << "12A" << port << portText << "le_port"
                                          << "";
    QTest::addRow("passcode 12A") << "Door"
                                  << "192.168.1.10"
                                  << "5060"
                                  << "12A" << passcode << passcodeText << "le_passcode"
                                  << "";
    // Three characters fit into the field, so the line end is not cut off by the maximum length
    // and has to be caught by the check. A pattern that ends in $ would also match before a final
    // line break.
    QTest::addRow("passcode with line end") << "Door"
                                            << "192.168.1.10"
                                            << "5060"
                                            << "12\n"
                                            << passcode << passcodeText << "le_passcode"
                                            << "";
    // 12FF is how the passcode 12 is stored, but it cannot be entered in that form: F is the fill
    // letter and not a key the operator may use.
    QTest::addRow("passcode F") << "Door"
                                << "192.168.1.10"
                                << "5060"
                                << "12FF" << passcode << passcodeText << "le_passcode"
                                << "";

    // Shorter passcodes are filled up with F to four characters, so 12 is stored as 12FF. The port
    // is the lowest one accepted.
    QTest::addRow("port 1025, passcode 12") << "Door"
                                            << "192.168.1.10"
                                            << "1025"
                                            << "12"
                                            << ""
                                            << ""
                                            << ""
                                            << "12FF";
    // An empty passcode is allowed and consists of nothing but fill letters once stored, FFFF. The
    // port is the highest one accepted.
    QTest::addRow("port 65534, empty passcode") << "Door"
                                                << "192.168.1.10"
                                                << "65534"
                                                << ""
                                                << ""
                                                << ""
                                                << ""
                                                << "FFFF";
    // Four characters leave nothing to fill, so the passcode is stored as typed.
    QTest::addRow("passcode 12*#") << "Door"
                                   << "192.168.1.10"
                                   << "5060"
                                   << "12*#"
                                   << ""
                                   << ""
                                   << ""
                                   << "12*#";
    // Devices are told apart by the text of their address, so a second spelling such as 001 for 1
    // would pass as another device. Some parsers also read a part with a leading zero as octal,
    // 010 as 8.
    QTest::addRow("leading zeros") << "Door"
                                   << "192.168.001.010"
                                   << "5060"
                                   << "0000" << ip << ipText << "le_ip"
                                   << "";
    QTest::addRow("leading zero in the first part") << "Door"
                                                    << "010.0.0.1"
                                                    << "5060"
                                                    << "0000" << ip << ipText << "le_ip"
                                                    << "";
    // A part that is just 0 has no leading zero in this sense and is accepted, as is a passcode
    // made of zeros.
    QTest::addRow("zero parts") << "Door"
                                << "10.0.0.0"
                                << "5060"
                                << "0000"
                                << ""
                                << ""
                                << ""
                                << "0000";
}

void tst_DeviceDialogs::addChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, passcode);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    QFETCH(QString, stored);

    cAddDeviceDialog dialog(&devices);
    dialog.show();
    fillDevice(&dialog, name, ip, port, passcode);
    // A box opens and ends inside click(); when none is expected the answer must not outlive it.
    const BoxAnswer box = answerBox(QMessageBox::Ok, title.isEmpty() ? 0 : 5000);
    button(&dialog, QStringLiteral("Add"))->click();
    settle();

    // On acceptance the dialog closes and the list holds exactly one device. Name and address are
    // stored as entered, and the passcode may differ from the input by its padding.
    if (title.isEmpty()) {
        QVERIFY(!box.seen->seen);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first()->name(), name);
        QCOMPARE(devices.first()->ip(), ip);
        // Compared as text because the table holds the port as the user would type it.
        QCOMPARE(QString::number(devices.first()->port()), port);
        QCOMPARE(devices.first()->passcode(), stored);
        QVERIFY(devices.first()->software().isEmpty());
        return;
    }
    QVERIFY(box.seen->seen);
    QCOMPARE(box.seen->title, title);
    QCOMPARE(box.seen->text, text);
    QCOMPARE(*box.icon, QMessageBox::Critical);
    // A refusal must cost the user nothing: the dialog stays open, the list is untouched, the
    // focus is on the field to mend and all four fields still hold what was entered.
    QVERIFY(dialog.isVisible());
    QVERIFY(devices.isEmpty());
    // focusWidget() gives the child that has the focus within this dialog and does not need the
    // dialog to be the active window, unlike asking the application.
    QCOMPARE(dialog.focusWidget(), field(&dialog, focus));
    QCOMPARE(field(&dialog, QStringLiteral("le_name"))->text(), name);
    QCOMPARE(field(&dialog, QStringLiteral("le_ip"))->text(), ip);
    QCOMPARE(field(&dialog, QStringLiteral("le_port"))->text(), port);
    QCOMPARE(field(&dialog, QStringLiteral("le_passcode"))->text(), passcode);
}

void tst_DeviceDialogs::placement_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("variant");
    // The placement is carried as an int, since that needs no meta type registration for the
    // column, and is cast back in the test.
    QTest::newRow("Add Device: left-aligned, vertically centred") << "add" << int(Placement::LeftVerticallyCentred);
    QTest::newRow("Edit Device: top-left") << "edit" << int(Placement::TopLeft);
    QTest::newRow("Manage Devices: centred, upper quarter") << "manage" << int(Placement::CentredUpperQuarter);
}

void tst_DeviceDialogs::placement()
{
    QFETCH(QString, dialog);
    QFETCH(int, variant);
    // An opener well inside the screen, so no clamping hides the variant.
    QWidget opener;
    opener.setGeometry(200, 150, 600, 500);
    opener.show();
    // The window system adds the frame while showing the window. Before the opener is exposed, its
    // frame geometry could still equal its inner geometry and the margins below would come out as
    // zero.
    QVERIFY(QTest::qWaitForWindowExposed(&opener));
    // The Edit dialog needs a device to work on; the other two dialogs are given the list itself.
    devices << device(QStringLiteral("Front"), QStringLiteral("10.0.0.1"));
    std::unique_ptr<QDialog> shown;
    if (dialog == QLatin1String("add"))
        shown = std::make_unique<cAddDeviceDialog>(&devices, &opener);
    else if (dialog == QLatin1String("edit"))
        shown = std::make_unique<cEditDeviceDialog>(devices.first(), &opener);
    else
        shown = std::make_unique<cManageDevicesDialog>(&devices, &opener);
    const QRect available = opener.screen()->availableGeometry();
    // Not framed yet, the dialog counts the frame its opener has (title bar included).
    const QRect frame = opener.frameGeometry();
    const QRect inner = opener.geometry();
    // The frame's thickness on each side. With a title bar 30 pixels high the top margin is 30.
    // QRect's right() and bottom() lie one pixel inside the true edge, but they do so for both
    // rectangles, so the differences are exact.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    // The dialog is not shown in this test, so its position has to be set by the time the
    // constructor returns. Its size is grown by the margins on both sides before the position is
    // worked out; a frame 30 high at the top and 1 elsewhere makes a 400 by 200 dialog count as
    // 402 by 231.
    QCOMPARE(shown->pos(), dialogPosition(Placement(variant), frame, shown->size().grownBy(margins), available));
}

void tst_DeviceDialogs::addDuplicate()
{
    // The name differs and the address is the same, so the refusal can come from the address
    // alone.
    devices << device(QStringLiteral("Front"), QStringLiteral("192.168.1.10"));
    cAddDeviceDialog dialog(&devices);
    dialog.show();
    fillDevice(&dialog, QStringLiteral("Back"), QStringLiteral("192.168.1.10"), QStringLiteral("5060"), QString());
    const BoxAnswer box = answerBox();
    button(&dialog, QStringLiteral("Add"))->click();
    QCOMPARE(box.seen->title, QStringLiteral("Duplicate Device"));
    QCOMPARE(box.seen->text, QStringLiteral("Couldn't add device. A device with this IP address already exists."));
    QCOMPARE(*box.icon, QMessageBox::Critical);
    QCOMPARE(dialog.focusWidget(), field(&dialog, QStringLiteral("le_ip")));
    QVERIFY(dialog.isVisible());
    QCOMPARE(names(devices), QStringList{QStringLiteral("Front")});

    // Identity is the address text: the same host spelt differently in a file is another device.
    devices << device(QStringLiteral("Old"), QStringLiteral("192.168.001.020"));
    // The dialog is still open from the refused attempt with name, port and passcode in place, so
    // replacing the address is enough for a second try.
    field(&dialog, QStringLiteral("le_ip"))->setText(QStringLiteral("192.168.1.20"));
    button(&dialog, QStringLiteral("Add"))->click();
    QVERIFY(!dialog.isVisible());
    // The new device goes in before Front although it was added last, which shows that the dialog
    // inserts by name instead of appending.
    QCOMPARE(names(devices), (QStringList{QStringLiteral("Back"), QStringLiteral("Front"), QStringLiteral("Old")}));
}

// Names are ordered without regard to case, and a name equal to an existing one in that sense goes
// behind it. Comparing character codes instead would put "beta" after "Gamma", because lower-case
// letters have higher codes, and "ALPHA" before "Alpha".
void tst_DeviceDialogs::addNameOrder()
{
    devices << device(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"))
            << device(QStringLiteral("Gamma"), QStringLiteral("10.0.0.3"));
    // Each device gets a dialog of its own, as adding one closes the dialog.
    const auto add = [this](const QString &name, const QString &ip) {
        cAddDeviceDialog dialog(&devices);
        dialog.show();
        fillDevice(&dialog, name, ip, QStringLiteral("5060"), QString());
        button(&dialog, QStringLiteral("Add"))->click();
        QVERIFY(!dialog.isVisible());
    };
    add(QStringLiteral("beta"), QStringLiteral("10.0.0.2"));
    QCOMPARE(names(devices), (QStringList{"Alpha", "beta", "Gamma"}));
    add(QStringLiteral("ALPHA"), QStringLiteral("10.0.0.4"));
    QCOMPARE(names(devices), (QStringList{"Alpha", "ALPHA", "beta", "Gamma"}));
    add(QStringLiteral("alpha"), QStringLiteral("10.0.0.5"));
    QCOMPARE(names(devices), (QStringList{"Alpha", "ALPHA", "alpha", "beta", "Gamma"}));
    add(QStringLiteral("zeta"), QStringLiteral("10.0.0.6"));
    QCOMPARE(names(devices).last(), QStringLiteral("zeta"));
    // Ties the second entry to the device added as "ALPHA", so the order is checked on the devices
    // and not just on their names.
    QCOMPARE(devices.at(1)->ip(), QStringLiteral("10.0.0.4"));
}

void tst_DeviceDialogs::addDialogForm()
{
    cAddDeviceDialog dialog(&devices);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Device"));
    QVERIFY(dialog.isModal());
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.focusWidget(), field(&dialog, QStringLiteral("le_name")));
    QLineEdit *name = field(&dialog, QStringLiteral("le_name"));
    QLineEdit *port = field(&dialog, QStringLiteral("le_port"));
    QLineEdit *passcode = field(&dialog, QStringLiteral("le_passcode"));
    QCOMPARE(name->maxLength(), 256);
    QCOMPARE(name->width(), 300);
    QCOMPARE(field(&dialog, QStringLiteral("le_ip"))->width(), 100);
    QCOMPARE(port->width(), 60);
    QCOMPARE(passcode->width(), 80);
    // Four is also the length to which shorter passcodes are padded, so a stored passcode fits the
    // field exactly.
    QCOMPARE(passcode->maxLength(), 4);
    QCOMPARE(passcode->echoMode(), QLineEdit::Password);
    // It starts at the devices' usual port.
    QCOMPARE(port->text(), QStringLiteral("8111"));
    port->clear();
    // The validator stops non-digits while typing; the range is the check's.
    QTest::keyClicks(port, QStringLiteral("6x5535"));
    QCOMPARE(port->text(), QStringLiteral("65535"));
    QVERIFY(button(&dialog, QStringLiteral("Cancel")));
    button(&dialog, QStringLiteral("Cancel"))->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(devices.isEmpty());
}

// The same behaviour is asked of both dialogs; what differs is the label of the button that
// confirms.
void tst_DeviceDialogs::emptyPortRefusedInPlace_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("confirm");
    QTest::addRow("add") << false << "Add";
    QTest::addRow("edit") << true << "Apply";
}

// An empty port holds the dialog's confirm button back as soon as it is empty: no error box later.
void tst_DeviceDialogs::emptyPortRefusedInPlace()
{
    QFETCH(bool, edit);
    QFETCH(QString, confirm);
    // The Edit dialog works on this device through a pointer. It is declared before the dialog so
    // that it outlives it, and as a local object it must not get into the fixture's lists, whose
    // devices are deleted.
    SIP_Device device(QStringLiteral("Door"), QStringLiteral("192.168.1.10"), 5060, QStringLiteral("1234"), QString(),
                      QString(), QString());
    std::unique_ptr<QDialog> dialog;
    if (edit)
        dialog = std::make_unique<cEditDeviceDialog>(&device);
    else
        dialog = std::make_unique<cAddDeviceDialog>(&devices);
    dialog->show();
    // The port is cleared after the dialog has been shown with a port already in it, so the button
    // has to follow changes to the text and not just the state at opening.
    fillDevice(dialog.get(), QStringLiteral("Door"), QStringLiteral("192.168.1.10"), QString(), QStringLiteral("1234"));
    QPushButton *ok = button(dialog.get(), confirm);
    QLineEdit *port = field(dialog.get(), QStringLiteral("le_port"));
    QVERIFY(!ok->isEnabled());
    QVERIFY(!port->toolTip().isEmpty());
    // Armed before the click, since an error box would block the click. It gives up after 300 ms.
    const auto box = closeOtherModal(dialog.get(), 300);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Waits longer than the 300 ms above, so the helper has finished before its result is read and
    // cannot close a dialog that opens later.
    QTest::qWait(400);
    QCOMPARE(*box, QString());
    QVERIFY(dialog->isVisible());
    QVERIFY(devices.isEmpty());

    // Typing a port has to enable the button again and take away the tool tip that explained why
    // it was disabled.
    QTest::keyClicks(port, QStringLiteral("8111"));
    QVERIFY(ok->isEnabled());
    QVERIFY(port->toolTip().isEmpty());
    ok->click();
    settle();
    QVERIFY(!dialog->isVisible());
    // The edit row reads the edited device, the add row the new one in the list. If nothing was
    // added the value is 0, so the comparison fails instead of following a null pointer.
    QCOMPARE(edit ? int(device.port()) : int(devices.value(0) ? devices.first()->port() : 0), 8111);
}

// The message text has no column here because the title decides it: "Port error" goes with the
// port text, anything else with the passcode text.
void tst_DeviceDialogs::editChecks_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("passcode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("focus");

    QTest::addRow("port 1024") << "1024"
                               << "1234"
                               << "Port error"
                               << "le_port";
    QTest::addRow("port 65535") << "65535"
                                << "1234"
                                << "Port error"
                                << "le_port";
    QTest::addRow("passcode 12A") << "5060"
                                  << "12A"
                                  << "Passcode error"
                                  << "le_passcode";
    QTest::addRow("passcode with line end") << "5060"
                                            << "1*\n"
                                            << "Passcode error"
                                            << "le_passcode";
    // A padded passcode shown unchanged holds the fill letter: the operator types it again.
    QTest::addRow("pre-filled padded passcode") << "5060"
                                                << "12FF"
                                                << "Passcode error"
                                                << "le_passcode";
}

void tst_DeviceDialogs::editChecks()
{
    QFETCH(QString, port);
    QFETCH(QString, passcode);
    QFETCH(QString, title);
    QFETCH(QString, focus);

    // The device starts with a padded passcode, 12FF, so any change to it by a refused edit would
    // show at the end.
    SIP_Device *d = device(QStringLiteral("Front"), QStringLiteral("10.0.0.1"), 5060, QStringLiteral("12FF"));
    cEditDeviceDialog dialog(d);
    dialog.show();
    // The new name is valid by itself. It must still not reach the device when another field is
    // refused, so the checks have to be finished before anything is written.
    field(&dialog, QStringLiteral("le_name"))->setText(QStringLiteral("Renamed"));
    field(&dialog, QStringLiteral("le_port"))->setText(port);
    field(&dialog, QStringLiteral("le_passcode"))->setText(passcode);
    const BoxAnswer box = answerBox();
    button(&dialog, QStringLiteral("Apply"))->click();

    QCOMPARE(box.seen->title, title);
    QCOMPARE(box.seen->text, title == QLatin1String("Port error") ? portText : passcodeText);
    QCOMPARE(*box.icon, QMessageBox::Critical);
    QCOMPARE(dialog.focusWidget(), field(&dialog, focus));
    QVERIFY(dialog.isVisible());
    // Rejected is also the value a QDialog starts with, so this shows that the dialog has not been
    // accepted.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(d->name(), QStringLiteral("Front"));
    QCOMPARE(d->port(), quint16(5060));
    QCOMPARE(d->passcode(), QStringLiteral("12FF"));
}

// A name stored with a character a name may not hold is shown harmlessly in the tool tip and cannot be
// applied until it is mended.
void tst_DeviceDialogs::editRefusesHarmfulName()
{
    SIP_Device *d = device(QStringLiteral("RTL \u202Egnp.exe"), QStringLiteral("10.0.0.1"), 5060);
    cEditDeviceDialog dialog(d);
    dialog.show();
    QLineEdit *name = field(&dialog, QStringLiteral("le_name"));
    // The tool tip shows U+FFFD, the replacement character, in place of the override, so the rest
    // of the name reads in its true order.
    QCOMPARE(name->toolTip(), QStringLiteral("RTL \ufffdgnp.exe"));
    field(&dialog, QStringLiteral("le_passcode"))->setText(QStringLiteral("1234"));
    {
        const BoxAnswer box = answerBox();
        button(&dialog, QStringLiteral("Apply"))->click();
        QCOMPARE(box.seen->title, QStringLiteral("Invalid Name"));
        // The box has to name the character by its code, because the character itself is invisible
        // in the field.
        QVERIFY2(box.seen->text.contains(QLatin1String("U+202E")), qPrintable(box.seen->text));
    }
    QCOMPARE(dialog.focusWidget(), name);
    QVERIFY(dialog.isVisible());
    // Differs from the stored name by the missing override character alone, and that is enough for
    // the name to be applied.
    name->setText(QStringLiteral("RTL gnp.exe"));
    button(&dialog, QStringLiteral("Apply"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(d->name(), QStringLiteral("RTL gnp.exe"));
}

void tst_DeviceDialogs::editApplies()
{
    SIP_Device *d = device(QStringLiteral("Front"), QStringLiteral("10.0.0.1"), 5060, QStringLiteral("12FF"));
    cEditDeviceDialog dialog(d);
    // Counts how often the dialog is accepted; one click on Apply has to give exactly one signal.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Device"));
    QLineEdit *name = field(&dialog, QStringLiteral("le_name"));
    QLineEdit *ip = field(&dialog, QStringLiteral("le_ip"));
    QCOMPARE(name->text(), QStringLiteral("Front"));
    QCOMPARE(name->toolTip(), QStringLiteral("Front"));
    QCOMPARE(ip->text(), QStringLiteral("10.0.0.1"));
    // The address identifies the device, so it can be seen here but not changed.
    QVERIFY(ip->isReadOnly());
    QCOMPARE(field(&dialog, QStringLiteral("le_port"))->text(), QStringLiteral("5060"));
    QCOMPARE(field(&dialog, QStringLiteral("le_passcode"))->text(), QStringLiteral("12FF"));
    QCOMPARE(dialog.focusWidget(), name);

    // An empty name is accepted here; only port and passcode are checked.
    name->clear();
    field(&dialog, QStringLiteral("le_port"))->setText(QStringLiteral("1025"));
    field(&dialog, QStringLiteral("le_passcode"))->setText(QStringLiteral("7#"));
    button(&dialog, QStringLiteral("Apply"))->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(d->name(), QString());
    QCOMPARE(d->ip(), QStringLiteral("10.0.0.1"));
    QCOMPARE(d->port(), quint16(1025));
    // The padding works as in the Add dialog: two characters entered, two fill letters added.
    QCOMPARE(d->passcode(), QStringLiteral("7#FF"));
}

void tst_DeviceDialogs::manageEmptyList()
{
    cManageDevicesDialog dialog(&devices);
    dialog.show();
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("cb_device"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Manage Devices"));
    QCOMPARE(selector->count(), 0);
    QCOMPARE(selector->width(), 300);
    QCOMPARE(dialog.focusWidget(), selector);
    QVERIFY(field(&dialog, QStringLiteral("le_ip"))->text().isEmpty());
    QVERIFY(field(&dialog, QStringLiteral("le_port"))->text().isEmpty());
    QVERIFY(field(&dialog, QStringLiteral("le_ip"))->isReadOnly());
    // Edit and Remove act on the selected device and are disabled when there is none, while adding
    // stays possible. The ampersand in the labels marks the underlined letter.
    QVERIFY(!button(&dialog, QStringLiteral("&Edit Device"))->isEnabled());
    QVERIFY(!button(&dialog, QStringLiteral("&Remove Device"))->isEnabled());
    QVERIFY(button(&dialog, QStringLiteral("&Add Device"))->isEnabled());
    // Setting a button text with an ampersand gives the button the shortcut Alt plus that letter
    // and replaces an earlier one. The Ctrl shortcut therefore lasts only if it is set after the
    // text.
    QCOMPARE(button(&dialog, QStringLiteral("&Add Device"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    QCOMPARE(button(&dialog, QStringLiteral("&Edit Device"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(button(&dialog, QStringLiteral("&Remove Device"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    button(&dialog, QStringLiteral("Close"))->click();
    QVERIFY(!dialog.isVisible());
}

// Keys and modifiers are kept as int so that the columns need no special types. The last column is
// the title of the dialog the key has to open.
void tst_DeviceDialogs::manageKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifier");
    QTest::addColumn<QString>("opens");
    const int alt = int(Qt::AltModifier);
    const int ctrl = int(Qt::ControlModifier);
    QTest::addRow("Alt+A") << int(Qt::Key_A) << alt << "Add Device";
    QTest::addRow("Alt+E") << int(Qt::Key_E) << alt << "Edit Device";
    QTest::addRow("Alt+R") << int(Qt::Key_R) << alt << "Remove Device";
    QTest::addRow("Alt+I") << int(Qt::Key_I) << alt << "Import Devices";
    QTest::addRow("Alt+X") << int(Qt::Key_X) << alt << "Export Devices";
    QTest::addRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "Add Device";
    QTest::addRow("Ctrl+E") << int(Qt::Key_E) << ctrl << "Edit Device";
    QTest::addRow("Ctrl+R") << int(Qt::Key_R) << ctrl << "Remove Device";
}

// The underlined letters of the buttons work beside their Ctrl shortcuts.
void tst_DeviceDialogs::manageKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifier);
    QFETCH(QString, opens);
    devices << device(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"));
    cManageDevicesDialog dialog(&devices);
    dialog.show();
    dialog.activateWindow();
    // Qt delivers shortcuts to the active window, so a key sent before the activation is complete
    // could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Armed before the key is sent, because the dialog that opens runs its own event loop and
    // keyClick() does not return until it is closed.
    const auto seen = closeOtherModal(&dialog, 3000);
    QTest::keyClick(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifier));
    QTRY_COMPARE(*seen, opens);
    // The opened dialog was rejected, so the list has to be unchanged, in the Remove rows as well.
    QCOMPARE(devices.size(), 1);
}

void tst_DeviceDialogs::manageAddRefills()
{
    devices << device(QStringLiteral("Beta"), QStringLiteral("10.0.0.2"), 5062);
    cManageDevicesDialog dialog(&devices);
    dialog.show();
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("cb_device"));
    // The first device is selected as soon as the dialog opens, and its details are on show
    // without any action by the user.
    QCOMPARE(selector->toolTip(), QStringLiteral("Beta"));
    QCOMPARE(field(&dialog, QStringLiteral("le_ip"))->text(), QStringLiteral("10.0.0.2"));
    QCOMPARE(field(&dialog, QStringLiteral("le_port"))->text(), QStringLiteral("5062"));

    // Cancelled: the list stays, the selector is refilled all the same.
    auto cancelled = answerModal([](QWidget *modal) { button(modal, QStringLiteral("Cancel"))->click(); });
    button(&dialog, QStringLiteral("&Add Device"))->click();
    QCOMPARE(cancelled->title, QStringLiteral("Add Device"));
    QCOMPARE(selector->count(), 1);

    auto added = answerModal([](QWidget *modal) {
        fillDevice(modal, QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"), QStringLiteral("5061"), QString());
        button(modal, QStringLiteral("Add"))->click();
    });
    button(&dialog, QStringLiteral("&Add Device"))->click();
    QVERIFY(added->seen);
    // Alpha sorts before Beta, so the new device takes index 0 and Beta moves to 1. The selector
    // goes to the first entry, which here is the device just added.
    QCOMPARE(selector->count(), 2);
    QCOMPARE(selector->itemText(0), QStringLiteral("Alpha"));
    // Each entry carries the address as its data. Names can occur twice, while the address is what
    // tells devices apart.
    QCOMPARE(selector->itemData(0).toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(selector->itemText(1), QStringLiteral("Beta"));
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(field(&dialog, QStringLiteral("le_port"))->text(), QStringLiteral("5061"));
    QCOMPARE(dialog.focusWidget(), selector);

    // Selecting Beta and then cancelling shows that the refill returns to the first entry even
    // when nothing was added. Cancelling an edit is different and keeps the selection, as
    // manageEditCancelKeepsSelection() checks.
    selector->setCurrentIndex(1);
    QCOMPARE(field(&dialog, QStringLiteral("le_ip"))->text(), QStringLiteral("10.0.0.2"));
    auto cancelledAgain = answerModal([](QWidget *modal) { button(modal, QStringLiteral("Cancel"))->click(); });
    button(&dialog, QStringLiteral("&Add Device"))->click();
    QVERIFY(cancelledAgain->seen);
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(field(&dialog, QStringLiteral("le_ip"))->text(), QStringLiteral("10.0.0.1"));
}

void tst_DeviceDialogs::manageEditMovesDevice()
{
    devices << device(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"))
            << device(QStringLiteral("Beta"), QStringLiteral("10.0.0.2"))
            << device(QStringLiteral("Gamma"), QStringLiteral("10.0.0.3"));
    // Kept as a pointer because the device's index changes when it is renamed.
    SIP_Device *alpha = devices.first();
    cManageDevicesDialog dialog(&devices);
    dialog.show();
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("cb_device"));

    auto edit = answerModal([](QWidget *modal) {
        field(modal, QStringLiteral("le_name"))->setText(QStringLiteral("Zulu"));
        field(modal, QStringLiteral("le_passcode"))->setText(QStringLiteral("99"));
        button(modal, QStringLiteral("Apply"))->click();
    });
    button(&dialog, QStringLiteral("&Edit Device"))->click();
    QCOMPARE(edit->title, QStringLiteral("Edit Device"));
    // Renaming Alpha to Zulu moves it from the first place to the last, so the list is in name
    // order again after an edit.
    QCOMPARE(names(devices), (QStringList{"Beta", "Gamma", "Zulu"}));
    // It is the same object in a new place, not a copy, so pointers to the device held elsewhere
    // stay valid.
    QCOMPARE(devices.last(), alpha);
    QCOMPARE(alpha->passcode(), QStringLiteral("99FF"));
    // The selection does not follow the renamed device: it is on index 0 after the refill, which
    // is now Beta.
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(selector->currentText(), QStringLiteral("Beta"));
    QCOMPARE(field(&dialog, QStringLiteral("le_ip"))->text(), QStringLiteral("10.0.0.2"));
    QCOMPARE(selector->itemData(2).toString(), QStringLiteral("10.0.0.1"));
}

// The typed name would sort before Alpha if it were applied, so names and order together show that
// it was dropped. The second entry is selected first, because a reset to index 0 could not be
// noticed otherwise.
void tst_DeviceDialogs::manageEditCancelKeepsSelection()
{
    devices << device(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"))
            << device(QStringLiteral("Beta"), QStringLiteral("10.0.0.2"));
    cManageDevicesDialog dialog(&devices);
    dialog.show();
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("cb_device"));
    selector->setCurrentIndex(1);
    auto edit = answerModal([](QWidget *modal) {
        field(modal, QStringLiteral("le_name"))->setText(QStringLiteral("Aardvark"));
        button(modal, QStringLiteral("Cancel"))->click();
    });
    button(&dialog, QStringLiteral("&Edit Device"))->click();
    QVERIFY(edit->seen);
    QCOMPARE(names(devices), (QStringList{"Alpha", "Beta"}));
    QCOMPARE(selector->currentIndex(), 1);
    QCOMPARE(field(&dialog, QStringLiteral("le_ip"))->text(), QStringLiteral("10.0.0.2"));
}

void tst_DeviceDialogs::manageRemove()
{
    devices << device(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"))
            << device(QStringLiteral("Beta"), QStringLiteral("10.0.0.2"));
    // The fixture still owns this device after the dialog has taken it off the list, so the
    // pointer can be used below.
    SIP_Device *beta = devices.last();
    int heard = 0;
    connect(beta, &SIP_Device::statusUpdate, this, [&heard] { ++heard; });

    cManageDevicesDialog dialog(&devices);
    dialog.show();
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("cb_device"));
    selector->setCurrentIndex(1);
    const BoxAnswer question = answerBox(QMessageBox::Yes);
    button(&dialog, QStringLiteral("&Remove Device"))->click();
    QCOMPARE(question.seen->title, QStringLiteral("Remove Device"));
    QCOMPARE(question.seen->text, QStringLiteral("Do you really want to remove the device?"));
    // The question is shown without an icon. Since NoIcon is also what the record starts with, the
    // title and text above are what prove that a box was there.
    QCOMPARE(*question.icon, QMessageBox::NoIcon);
    QCOMPARE(*question.defaultButton, QMessageBox::Yes);
    QCOMPARE(names(devices), QStringList{QStringLiteral("Alpha")});
    QCOMPARE(selector->count(), 1);
    QCOMPARE(selector->currentIndex(), 0);
    // Alpha is left and selected, so removing has to stay possible.
    QVERIFY(button(&dialog, QStringLiteral("&Remove Device"))->isEnabled());

    // Cut off from every receiver, but still a valid object: the main window releases it later.
    emit beta->statusUpdate(QString(), QString(), 0, QString(), QString());
    QCOMPARE(heard, 0);
    QCOMPARE(beta->name(), QStringLiteral("Beta"));

    const BoxAnswer last = answerBox(QMessageBox::Yes);
    button(&dialog, QStringLiteral("&Remove Device"))->click();
    QVERIFY(last.seen->seen);
    QVERIFY(devices.isEmpty());
    // With the last device gone the dialog has to be back in the state of an empty list: no
    // entries, no details, no tool tip, and Edit and Remove disabled.
    QCOMPARE(selector->count(), 0);
    QVERIFY(field(&dialog, QStringLiteral("le_ip"))->text().isEmpty());
    QVERIFY(field(&dialog, QStringLiteral("le_port"))->text().isEmpty());
    QVERIFY(selector->toolTip().isEmpty());
    QVERIFY(!button(&dialog, QStringLiteral("&Remove Device"))->isEnabled());
    QVERIFY(!button(&dialog, QStringLiteral("&Edit Device"))->isEnabled());
}

// The second device is selected so that a needless refill, which would go back to index 0, shows
// up as well as a removal.
void tst_DeviceDialogs::manageRemoveAnsweredNo()
{
    devices << device(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"))
            << device(QStringLiteral("Beta"), QStringLiteral("10.0.0.2"));
    cManageDevicesDialog dialog(&devices);
    dialog.show();
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("cb_device"));
    selector->setCurrentIndex(1);
    const BoxAnswer question = answerBox(QMessageBox::No);
    button(&dialog, QStringLiteral("&Remove Device"))->click();
    QVERIFY(question.seen->seen);
    QCOMPARE(names(devices), (QStringList{"Alpha", "Beta"}));
    QCOMPARE(selector->currentIndex(), 1);
}

void tst_DeviceDialogs::slotAddWritesIni()
{
    // Comes before the window, and without a [DeviceList] section, so the window starts with no
    // devices.
    writeWindowIni();
    Doorlinx window;
    QTimer *displayTimer = displayTimerOf(&window);
    QVERIFY(displayTimer && displayTimer->isActive());
    QSignalSpy announced(&window, &Doorlinx::deviceListUpdated);
    bool timerStoppedMeanwhile = false;
    // Capturing by reference works here because the callback runs while manageDevices is being
    // called below, when all these locals still exist.
    auto manage = answerModal([&](QWidget *modal) {
        // Read while the management dialog is open: the window's timer has to rest during that
        // time and run again once the dialog is closed.
        timerStoppedMeanwhile = !displayTimer->isActive();
        // The inner answer has to be armed before Add Device is clicked, as that click returns
        // only after the Add dialog has closed. Close is then clicked on the outer dialog, and
        // this ends the slot called by the test.
        auto add = answerModal([](QWidget *addDialog) {
            fillDevice(addDialog, QStringLiteral("Door"), QStringLiteral("127.0.0.5"), QStringLiteral("5070"),
                       QStringLiteral("12"));
            button(addDialog, QStringLiteral("Add"))->click();
        });
        button(modal, QStringLiteral("&Add Device"))->click();
        button(modal, QStringLiteral("Close"))->click();
    });
    // The slot is called by name through the meta-object. The window lives in this thread, so the
    // call is direct and returns once the dialog has been closed.
    QMetaObject::invokeMethod(&window, "manageDevices");
    QCOMPARE(manage->title, QStringLiteral("Manage Devices"));
    QVERIFY(timerStoppedMeanwhile);
    QVERIFY(displayTimer->isActive());
    QCOMPARE(displayTimer->interval(), 100);

    QCOMPARE(announced.count(), 1);
    // The first argument of the first announcement. The passcode in it is already padded, 12
    // having become 12FF.
    const auto list = announced.first().first().value<QList<SIP_Device *>>();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->passcode(), QStringLiteral("12FF"));
    QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("cb_device"))->count(), 1);

    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    // This is the layout of a QSettings array: a size entry and elements numbered from 1.
    QCOMPARE(ini.value(QStringLiteral("DeviceList/device/size")).toInt(), 1);
    QCOMPARE(ini.value(QStringLiteral("DeviceList/device/1/name")).toString(), QStringLiteral("Door"));
    QCOMPARE(ini.value(QStringLiteral("DeviceList/device/1/ip")).toString(), QStringLiteral("127.0.0.5"));
    QCOMPARE(ini.value(QStringLiteral("DeviceList/device/1/port")).toInt(), 5070);
}

void tst_DeviceDialogs::slotRemoveDeletesAfterAnnouncement()
{
    // The backslashes separate groups in an ini file, so device\1\name here is read as
    // DeviceList/device/1/name. The size entry has to agree with the number of elements, as a
    // QSettings array is read by it.
    writeWindowIni("[DeviceList]\ndevice\\1\\name=Alpha\ndevice\\1\\ip=127.0.0.2\ndevice\\1\\port=5060\n"
                   "device\\2\\name=Beta\ndevice\\2\\ip=127.0.0.3\ndevice\\2\\port=5060\ndevice\\size=2\n");
    // Declared before the window: its destructor announces the list once more to these lambdas.
    QList<SIP_Device *> current;
    // A QPointer becomes null when its object is deleted, so the test can ask whether the device
    // still exists without touching freed memory.
    QPointer<SIP_Device> alpha;
    bool aliveWhenAnnounced = false;
    Doorlinx window;
    connect(&window, &Doorlinx::deviceListUpdated, this, [&current](QList<SIP_Device *> list) { current = list; });
    // Makes the window announce the list it has loaded, which gives the test pointers to the
    // window's own devices.
    QMetaObject::invokeMethod(&window, "updateDeviceList");
    QCOMPARE(names(current), (QStringList{"Alpha", "Beta"}));
    alpha = current.first();

    // Connected after the first announcement, so the flag is set by the one that follows the
    // removal. At that moment Alpha has to be off the list and still readable, because receivers
    // may need to let go of their pointers to it.
    connect(&window, &Doorlinx::deviceListUpdated, this, [&](QList<SIP_Device *> list) {
        aliveWhenAnnounced = !alpha.isNull() && !list.contains(alpha.data()) && alpha->name() == QLatin1String("Alpha");
    });
    auto manage = answerModal([](QWidget *modal) {
        auto answer = answerBox(QMessageBox::Yes);
        button(modal, QStringLiteral("&Remove Device"))->click();
        button(modal, QStringLiteral("Close"))->click();
    });
    QMetaObject::invokeMethod(&window, "manageDevices");
    QVERIFY(manage->seen);
    QCOMPARE(names(current), QStringList{QStringLiteral("Beta")});
    QVERIFY(aliveWhenAnnounced);
    // The deletion may wait for the event loop, so the check keeps it running for up to two
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(alpha.isNull(), 2000);

    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("DeviceList/device/size")).toInt(), 1);
    // Beta was element 2 and is now element 1: the list is written anew with numbers that start
    // from 1, and the size shrinks to match.
    QCOMPARE(ini.value(QStringLiteral("DeviceList/device/1/name")).toString(), QStringLiteral("Beta"));
}

void tst_DeviceDialogs::slotCloseRewritesList()
{
    writeWindowIni("[DeviceList]\ndevice\\1\\name=Alpha\ndevice\\1\\ip=127.0.0.2\ndevice\\1\\port=5060\n"
                   "device\\size=1\n");
    Doorlinx window;
    {
        // The section is deleted from the file behind the window's back. From here on the window's
        // own list is the one place that still holds Alpha.
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        ini.remove(QStringLiteral("DeviceList"));
        ini.sync();
    }
    // Makes sure that the file really has lost the device, as the last comparison would otherwise
    // pass without anything having been written.
    QVERIFY(!work->readIni().contains("Alpha"));
    // Closes the dialog without any change. The list has to be written all the same, so Alpha is
    // in the file again afterwards.
    auto manage = answerModal([](QWidget *modal) { button(modal, QStringLiteral("Close"))->click(); });
    QMetaObject::invokeMethod(&window, "manageDevices");
    QVERIFY(manage->seen);
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("DeviceList/device/1/name")).toString(), QStringLiteral("Alpha"));
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_DeviceDialogs)
#include "tst_devicedialogs.moc"
