/*
 * Drives the advanced controls window through its widgets and checks the UDP frames that leave it.
 * Most tests build a Rig, in which a click makes the window emit sendDatagram, a real cUdpHandler
 * sends it, and a Peer socket receives the bytes to be compared. The window, its device and the
 * tests share the device's send sequence number, so a test expects it to advance with the frames
 * sent. A click also locks the send buttons for 500 ms, so a test that clicks again must first
 * wait with unlocked().
 */
#include "GuiTestSupport.h"
#include "base/Ini.h"
#include "expert/cAdvancedControls.h"
#include "expert/cAlphabetSpinBox.h"
#include "expert/cHexSpinBox.h"
#include "net/cUdpHandler.h"
#include "protocol/SIP_Device.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

using TestSupport::Peer;
using TestSupport::WorkDir;

namespace {

// The frames carry the ip given here, not the loopback address the handler is created with, which
// is why localHex matches this text. The two relay names are the captions expected on the relay
// buttons.
const QByteArray defaultIni = "[Client]\nip=192.168.1.20\nport=8112\n"
                              "[MainWindow]\nrelay1=Door\nrelay2=Gate\n";
// ipToHex of 192.168.1.20, spelled out so the test does not lean on the codec for it.
const QByteArray localHex = "C0A80114";
// The buttons that send a frame and are locked together after a click. allButtons() and the lock
// test walk this list, so a new send button has to be added here to be covered.
const QStringList sendButtons = {"pb_relay1", "pb_relay2", "pb_io1", "pb_io2", "pb_remSend", "pb_cmdSend"};

// The checksum computed here on its own: the byte sum modulo 256 as two upper-case hex digits.
QByteArray withChecksum(const QByteArray &body)
{
    // Only the low eight bits count in the end, so the sum may grow freely. For
    // KSREMC0A801140011EAB12 it is 1313, and 1313 - 5 * 256 = 33, which gives the digits 21.
    unsigned sum = 0;
    for (const char c : body)
        sum += uchar(c);
    // The padding keeps the checksum at two digits when the remainder is below 16: a remainder of
    // 5 becomes 05, not 5.
    return body + QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

// One device played by a peer socket on 127.0.0.2, reached through a real UDP handler.
struct Rig
{
    // The settings file has to exist before the window is built, because the window takes its
    // captions and position from it. The peer is already a finished member here, so its port can
    // be given to the device.
    explicit Rig(const QByteArray &ini = defaultIni)
    {
        dir.writeIni(ini);
        handler = std::make_unique<cUdpHandler>(QStringLiteral("127.0.0.1"), 0);
        device = std::make_unique<SIP_Device>(QStringLiteral("Front"), QStringLiteral("127.0.0.2"), peer.port(),
                                              QStringLiteral("AB12"), QString(), QString(), QString());
        window = std::make_unique<cAdvancedControls>();
        // Only the window's signal is wired to the handler. Frames the device object emits itself
        // do not reach the peer and have to be caught with a signal spy, as sequenceNumbers()
        // does.
        QObject::connect(window.get(), &cAdvancedControls::sendDatagram, handler.get(), &cUdpHandler::sendDatagram);
        window->deviceListUpdated({device.get()});
        window->show();
    }

    // The lookup is by object name and by type, so a widget of another class under the right name
    // also gives null. The warning names the missing widget before a caller uses the result.
    template<typename T = QWidget> T *child(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    QPushButton *button(const QString &name) const { return child<QPushButton>(name); }
    QSpinBox *spinBox(const QString &name) const { return child<QSpinBox>(name); }

    // Sends a real mouse click, so a disabled button ignores it. The lock test relies on this, and
    // the two expert buttons need expertMode(true) first.
    void click(const QString &name) const { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Asks whether all six buttons are in the given state. With a mixed state both
    // allButtons(true) and allButtons(false) return false, so one is not the negation of the
    // other.
    bool allButtons(bool enabled) const
    {
        for (const QString &name : sendButtons) {
            // The button's own state: in normal mode the disabled expert frame also disables its two.
            QPushButton *push = button(name);
            if (push->isEnabledTo(push->parentWidget()) != enabled)
                return false;
        }
        return true;
    }

    // Waits for the click lock to end so the next click counts.
    bool unlocked() const
    {
        // Polls with qWait(), which runs the event loop; without it the lock timer could not fire.
        // After 3000 ms the loop gives up, and the last check then reports false if a button is
        // still disabled.
        QElapsedTimer waited;
        waited.start();
        while (!allButtons(true) && waited.elapsed() < 3000)
            QTest::qWait(10);
        return allButtons(true);
    }

    // Members are destroyed in reverse order. The window goes first, while the device it points to
    // and the directory holding its settings file still exist.
    WorkDir dir;
    Peer peer;
    std::unique_ptr<cUdpHandler> handler;
    std::unique_ptr<SIP_Device> device;
    std::unique_ptr<cAdvancedControls> window;
};

} // namespace

// Qt Test runs the private slots one after another and calls a slot once per row where a function
// with the same name plus _data supplies rows. A new test has to be declared here as a private
// slot to run at all.
class tst_AdvancedControls final : public QObject
{
    Q_OBJECT

private slots:
    // The form tables give the geometry at the font the forms were drawn for.
    void initTestCase() { QVERIFY(TestSupport::useDrawnFont()); }

    // Runs after each test function and each data row, so a dialog left open is reported against
    // the row that opened it.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void formGeometry_data();
    void formGeometry();
    void formSettings();
    void expertModeHeightsAndVisibility();
    void relayCaptionsFromSettings();
    void relayFrames_data();
    void relayFrames();
    void relayFrameLiterallyAndOnce();
    void remoteFrame();
    void commandFrameKeepsLetterCase_data();
    void commandFrameKeepsLetterCase();
    void sequenceNumbers_data();
    void sequenceNumbers();
    void clickLocksButtonsFor500ms();
    void sameAddressGoesToFirstDevice();
    void deviceListUpdate();
    void positionAndClosing();
};

// Positions are relative to the parent widget, so the parent's name is part of each row. An empty
// caption marks a widget that is neither a group box nor a push button; formGeometry() does not
// compare it.
void tst_AdvancedControls::formGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::addRow("gb_device") << "gb_device"
                               << "cAdvancedControls" << QRect(10, 10, 281, 341) << "Device";
    QTest::addRow("cb_device") << "cb_device"
                               << "gb_device" << QRect(10, 20, 261, 20) << "";
    QTest::addRow("gb_relays") << "gb_relays"
                               << "gb_device" << QRect(10, 50, 261, 131) << "Relays / IOs";
    QTest::addRow("pb_relay1") << "pb_relay1"
                               << "gb_relays" << QRect(10, 19, 115, 23) << "Door";
    QTest::addRow("pb_relay2") << "pb_relay2"
                               << "gb_relays" << QRect(136, 19, 115, 23) << "Gate";
    QTest::addRow("pb_io1") << "pb_io1"
                            << "gb_relays" << QRect(10, 50, 115, 23) << "I/O 1";
    QTest::addRow("pb_io2") << "pb_io2"
                            << "gb_relays" << QRect(136, 50, 115, 23) << "I/O 2";
    QTest::addRow("sb_duration") << "sb_duration"
                                 << "gb_relays" << QRect(80, 90, 100, 22) << "";
    QTest::addRow("fr_expertMode") << "fr_expertMode"
                                   << "gb_device" << QRect(0, 180, 281, 161) << "";
    QTest::addRow("gb_remote") << "gb_remote"
                               << "fr_expertMode" << QRect(10, 10, 261, 51) << "Remote";
    QTest::addRow("sb_remSel") << "sb_remSel"
                               << "gb_remote" << QRect(10, 20, 49, 20) << "";
    QTest::addRow("sb_remParam1") << "sb_remParam1"
                                  << "gb_remote" << QRect(58, 20, 49, 20) << "";
    QTest::addRow("sb_remParam2") << "sb_remParam2"
                                  << "gb_remote" << QRect(106, 20, 49, 20) << "";
    QTest::addRow("pb_remSend") << "pb_remSend"
                                << "gb_remote" << QRect(172, 20, 80, 23) << "Send";
    QTest::addRow("gb_command") << "gb_command"
                                << "fr_expertMode" << QRect(10, 70, 261, 81) << "Command";
    QTest::addRow("sb_cmdCmd") << "sb_cmdCmd"
                               << "gb_command" << QRect(10, 20, 49, 20) << "";
    QTest::addRow("sb_cmdParam1") << "sb_cmdParam1"
                                  << "gb_command" << QRect(58, 20, 49, 20) << "";
    QTest::addRow("sb_cmdParam2") << "sb_cmdParam2"
                                  << "gb_command" << QRect(106, 20, 49, 20) << "";
    QTest::addRow("sb_cmdParam3") << "sb_cmdParam3"
                                  << "gb_command" << QRect(154, 20, 49, 20) << "";
    QTest::addRow("sb_cmdParam4") << "sb_cmdParam4"
                                  << "gb_command" << QRect(202, 20, 49, 20) << "";
    QTest::addRow("pb_cmdSend") << "pb_cmdSend"
                                << "gb_command" << QRect(9, 50, 243, 23) << "Send";
}

void tst_AdvancedControls::formGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    Rig rig;
    // The table holds the expert layout: gb_device is 341 high there, but only 191 in normal mode.
    rig.window->expertMode(true);
    QWidget *widget = rig.child(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    // The casts choose the caption getter: title() for group boxes, text() for push buttons. Door
    // and Gate come from the default settings, the other captions from the form.
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(box->title(), caption);
    if (auto *push = qobject_cast<QPushButton *>(widget))
        QCOMPARE(push->text(), caption);
}

void tst_AdvancedControls::formSettings()
{
    Rig rig;
    QCOMPARE(rig.window->objectName(), QStringLiteral("cAdvancedControls"));
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Advanced Controls"));

    QSpinBox *duration = rig.spinBox("sb_duration");
    QCOMPARE(duration->minimum(), 0);
    QCOMPARE(duration->maximum(), 255);
    QCOMPARE(duration->value(), 0);
    QVERIFY(duration->wrapping());
    QCOMPARE(duration->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(duration->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    QCOMPARE(duration->suffix(), QStringLiteral("  OFF"));
    // Wrapping turns one step down from 0 into 255, and one step up leads back to 0. The suffix
    // has to follow both times, since text() includes it together with its two leading spaces.
    duration->stepBy(-1);
    QCOMPARE(duration->text(), QStringLiteral("255  seconds"));
    duration->stepBy(1);
    QCOMPARE(duration->text(), QStringLiteral("0  OFF"));

    for (const char *name : {"pb_relay1", "pb_relay2", "pb_io1", "pb_io2"}) {
        QCOMPARE(rig.button(name)->minimumSize(), QSize(115, 23));
        QCOMPARE(rig.button(name)->maximumSize(), QSize(115, 23));
    }

    // Looking it up as cHexSpinBox also proves the class of the widget; rig.spinBox() would accept
    // any QSpinBox. The selector starts at 1, while the parameter digits below start at 0.
    auto *selector = rig.window->findChild<cHexSpinBox *>("sb_remSel");
    QVERIFY(selector);
    QCOMPARE(selector->minimum(), 1);
    QCOMPARE(selector->maximum(), 15);
    QCOMPARE(selector->text(), QStringLiteral("1"));
    for (const char *name :
         {"sb_remParam1", "sb_remParam2", "sb_cmdParam1", "sb_cmdParam2", "sb_cmdParam3", "sb_cmdParam4"}) {
        auto *digit = rig.window->findChild<cHexSpinBox *>(name);
        QVERIFY2(digit, name);
        QCOMPARE(digit->minimum(), 0);
        QCOMPARE(digit->maximum(), 15);
        QVERIFY(digit->wrapping());
    }
    auto *letter = rig.window->findChild<cAlphabetSpinBox *>("sb_cmdCmd");
    QVERIFY(letter);
    QCOMPARE(letter->correctionMode(), QAbstractSpinBox::CorrectToPreviousValue);
    QCOMPARE(letter->text(), QStringLiteral("A"));

    auto *frame = rig.child<QFrame>("fr_expertMode");
    QCOMPARE(frame->frameShape(), QFrame::NoFrame);
    QCOMPARE(frame->frameShadow(), QFrame::Plain);
}

void tst_AdvancedControls::expertModeHeightsAndVisibility()
{
    Rig rig;
    QWidget *window = rig.window.get();
    QWidget *expertFrame = rig.child("fr_expertMode");
    QWidget *deviceBox = rig.child("gb_device");
    // Equal minimum and maximum sizes mean the user cannot resize the window. Its height is that
    // of the device box plus a margin of 10 above and below: 341 + 20 = 361 in expert mode, 191 +
    // 20 = 211 otherwise. A failed check leaves only the lambda, so the later modes are still
    // checked.
    const auto checkMode = [&](bool expert) {
        QCOMPARE(window->minimumSize(), QSize(301, expert ? 361 : 211));
        QCOMPARE(window->maximumSize(), window->minimumSize());
        QCOMPARE(window->size(), window->minimumSize());
        QCOMPARE(deviceBox->height(), expert ? 341 : 191);
        QCOMPARE(expertFrame->isEnabled(), expert);
        QCOMPARE(expertFrame->isVisible(), expert);
        QCOMPARE(rig.child("gb_remote")->isVisible(), expert);
        QCOMPARE(rig.child("pb_cmdSend")->isVisible(), expert);
        QVERIFY(rig.child("pb_io2")->isVisible());
    };
    // Normal mode is checked before any call to expertMode(), so it is also the state in which a
    // new window starts. The last round shows that leaving expert mode restores the same sizes.
    checkMode(false);
    rig.window->expertMode(true);
    checkMode(true);
    rig.window->expertMode(false);
    checkMode(false);
}

void tst_AdvancedControls::relayCaptionsFromSettings()
{
    // Keys in another spelling than the program's own are still found.
    Rig rig("[Client]\nip=192.168.1.20\n[mainwindow]\nRelay1=Door\nRELAY2=Gate\n");
    QCOMPARE(rig.button("pb_relay1")->text(), QStringLiteral("Door"));
    QCOMPARE(rig.button("pb_relay2")->text(), QStringLiteral("Gate"));

    // The main window stores new captions before it tells the window.
    {
        // A second settings object plays the main window. The new values must win although the
        // file began with the same keys in another spelling.
        QSettings other(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
        Ini::setValue(other, QStringLiteral("MainWindow/relay1"), QStringLiteral("Front door"));
        Ini::setValue(other, QStringLiteral("MainWindow/relay2"), QStringLiteral("Garage"));
        Ini::sync(other);
    }
    // The old caption is still expected here, because the window reads the settings again only
    // when settingsChanged() is called.
    QCOMPARE(rig.button("pb_relay1")->text(), QStringLiteral("Door"));
    rig.window->settingsChanged();
    QCOMPARE(rig.button("pb_relay1")->text(), QStringLiteral("Front door"));
    QCOMPARE(rig.button("pb_relay2")->text(), QStringLiteral("Garage"));
    QCOMPARE(rig.button("pb_io1")->text(), QStringLiteral("I/O 1"));
    QCOMPARE(rig.button("pb_io2")->text(), QStringLiteral("I/O 2"));
}

// The selector digit stands for the button, 1 to 4 in the order relay 1, relay 2, I/O 1, I/O 2.
// The action is the duration as two upper-case hex digits: 171 = 10 * 16 + 11 gives AB. The suffix
// is OFF at 0, ON at 1 and seconds from 2 on.
void tst_AdvancedControls::relayFrames_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("selector");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QString>("shown");

    QTest::addRow("relay 1 off") << "pb_relay1" << QByteArray("1") << 0 << QByteArray("00") << "0  OFF";
    QTest::addRow("relay 1 on") << "pb_relay1" << QByteArray("1") << 1 << QByteArray("01") << "1  ON";
    QTest::addRow("relay 1 30 s") << "pb_relay1" << QByteArray("1") << 30 << QByteArray("1E") << "30  seconds";
    QTest::addRow("relay 1 255 s") << "pb_relay1" << QByteArray("1") << 255 << QByteArray("FF") << "255  seconds";
    QTest::addRow("relay 2 2 s") << "pb_relay2" << QByteArray("2") << 2 << QByteArray("02") << "2  seconds";
    QTest::addRow("I/O 1 on") << "pb_io1" << QByteArray("3") << 1 << QByteArray("01") << "1  ON";
    QTest::addRow("I/O 2 off") << "pb_io2" << QByteArray("4") << 0 << QByteArray("00") << "0  OFF";
    QTest::addRow("I/O 2 171 s") << "pb_io2" << QByteArray("4") << 171 << QByteArray("AB") << "171  seconds";
}

void tst_AdvancedControls::relayFrames()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, selector);
    QFETCH(int, duration);
    QFETCH(QByteArray, action);
    QFETCH(QString, shown);
    Rig rig;
    QSpinBox *box = rig.spinBox("sb_duration");
    // Reach the value by stepping from the far side, so the suffix has changed at least once.
    box->setValue(duration == 0 ? 1 : 0);
    box->setValue(duration);
    QCOMPARE(box->text(), shown);

    rig.click(button);
    // The frame is the prefix, the local address, two digits of sequence number, the selector, the
    // action, the device code and the checksum. A new device starts at number 00.
    const QByteArray expected = withChecksum("KSREM" + localHex + "00" + selector + action + "AB12");
    QCOMPARE(rig.peer.receive(), expected);
    QCOMPARE(rig.peer.drain(), QList<QByteArray>());
    // The frame carries the number as it was before the click, and the counter then moves on by
    // one: 00 was sent, so 1 is next.
    QCOMPARE(rig.device->sendSeqNr(), quint16(1));
}

void tst_AdvancedControls::relayFrameLiterallyAndOnce()
{
    Rig rig;
    rig.spinBox("sb_duration")->setValue(30);
    rig.click("pb_relay1");
    // Written out in full so that this one frame does not depend on withChecksum() or localHex.
    // Behind the sequence number 00 come selector 1 and action 1E, which is 30 seconds.
    QCOMPARE(rig.peer.receive(), QByteArray("KSREMC0A801140011EAB1221"));
    // Raw frames are neither repeated nor awaited: nothing follows after the device's 1000 ms repetition time.
    QCOMPARE(rig.peer.drain(1300), QList<QByteArray>());
}

void tst_AdvancedControls::remoteFrame()
{
    Rig rig;
    // The remote group sits in the expert frame, which is disabled in normal mode, so without this
    // the click on pb_remSend would have no effect.
    rig.window->expertMode(true);
    rig.spinBox("sb_remSel")->setValue(0xA);
    rig.spinBox("sb_remParam1")->setValue(0x0);
    rig.spinBox("sb_remParam2")->setValue(0xF);
    rig.click("pb_remSend");
    // Selector A and the parameters 0 and F appear as the three digits A0F, in the places where a
    // relay frame has its selector and action.
    QCOMPARE(rig.peer.receive(), QByteArray("KSREMC0A8011400A0FAB1231"));

    // With a selector of 1 to 4 it is the relay frame whose action digits are the two parameters.
    QVERIFY(rig.unlocked());
    rig.spinBox("sb_remSel")->setValue(1);
    rig.spinBox("sb_remParam1")->setValue(0x1);
    rig.spinBox("sb_remParam2")->setValue(0xE);
    rig.click("pb_remSend");
    const QByteArray viaRemote = rig.peer.receive();
    QVERIFY(rig.unlocked());
    rig.spinBox("sb_duration")->setValue(30);
    rig.click("pb_relay1");
    const QByteArray viaRelay = rig.peer.receive();
    // Both frames carry 11E: once from selector 1 with the parameters 1 and E, once from relay 1
    // with 30 seconds. They differ only in the sequence numbers 01 and 02 and so in the checksum.
    QCOMPARE(viaRemote, withChecksum("KSREM" + localHex + "01" + "11E" + "AB12"));
    QCOMPARE(viaRelay, withChecksum("KSREM" + localHex + "02" + "11E" + "AB12"));
}

void tst_AdvancedControls::commandFrameKeepsLetterCase_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QList<int>>("params");
    QTest::addColumn<QByteArray>("expected");

    // The first two rows differ only in the case of the letter. Its code is 97 for a and 65 for A,
    // so the checksum drops by 32, from E0 to C0. Here the device code stands before the command,
    // not after it as in the KSREM frames.
    QTest::addRow("lower a") << "a" << QList<int>{1, 2, 0, 0} << QByteArray("KSRCMDC0A8011400AB12a1200E0");
    QTest::addRow("upper A") << "A" << QList<int>{1, 2, 0, 0} << QByteArray("KSRCMDC0A8011400AB12A1200C0");
    QTest::addRow("lower z, high digits")
        << "z" << QList<int>{15, 11, 0, 9} << withChecksum("KSRCMD" + localHex + "00" + "AB12" + "zFB09");
}

void tst_AdvancedControls::commandFrameKeepsLetterCase()
{
    QFETCH(QString, letter);
    QFETCH(QList<int>, params);
    QFETCH(QByteArray, expected);
    Rig rig;
    rig.window->expertMode(true);
    QSpinBox *letterBox = rig.spinBox("sb_cmdCmd");
    // The box already shows A. Selecting the text makes the typed letter replace it, and typing
    // takes the keyboard path, where the case of the letter could get lost.
    letterBox->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(letterBox, letter);
    for (int i = 0; i < 4; ++i)
        rig.spinBox(QStringLiteral("sb_cmdParam%1").arg(i + 1))->setValue(params.at(i));
    rig.click("pb_cmdSend");
    const QByteArray frame = rig.peer.receive();
    QCOMPARE(frame, expected);
    // The length is fixed: 6 for the prefix, 8 for the address, 2 for the sequence number, 4 for
    // the device code, 5 for the command and 2 for the checksum.
    QCOMPARE(frame.size(), 27);
}

void tst_AdvancedControls::sequenceNumbers_data()
{
    QTest::addColumn<int>("advanceFirst");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("next");

    QTest::addRow("fresh device") << 0 << QByteArray("00") << QByteArray("01") << 2;
    // Starting from 0, 254 steps lead to FE. The two clicks use FE and FF, and the counter then
    // goes on at 1, so 00 appears only before the first wrap.
    QTest::addRow("across FF") << 254 << QByteArray("FE") << QByteArray("FF") << 1;
}

void tst_AdvancedControls::sequenceNumbers()
{
    QFETCH(int, advanceFirst);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, next);
    Rig rig;
    for (int i = 0; i < advanceFirst; ++i)
        rig.device->incSendSeqNr();

    rig.click("pb_relay2");
    // The tail 200AB12 is selector 2, action 00 for the untouched duration of 0, and the device
    // code AB12.
    QCOMPARE(rig.peer.receive(), withChecksum("KSREM" + localHex + first + "200AB12"));
    QVERIFY(rig.unlocked());
    rig.click("pb_io1");
    QCOMPARE(rig.peer.receive(), withChecksum("KSREM" + localHex + second + "300AB12"));
    QCOMPARE(rig.device->sendSeqNr(), quint16(next));

    // The device's own next frame carries the number after them.
    QSignalSpy own(rig.device.get(), &SIP_Device::sendDatagram);
    rig.device->sendCommand(QStringLiteral("r2000"));
    if (own.isEmpty())
        QSKIP("the device object does not send commands in this build");
    const QByteArray nextSeq = QByteArray::number(next, 16).toUpper().rightJustified(2, '0');
    // The third signal argument holds the datagram text. It is read right after sendCommand(),
    // without running the event loop, so the device has to emit it during that call.
    QCOMPARE(own.first().at(2).toString().toLatin1(), withChecksum("KSRCMD" + localHex + nextSeq + "AB12" + "r2000"));
}

void tst_AdvancedControls::clickLocksButtonsFor500ms()
{
    Rig rig;
    rig.window->expertMode(true);
    QElapsedTimer sinceClick;
    rig.click("pb_io2");
    // Started only after the click has returned, when the lock is already running. The measured
    // time can therefore be a little under 500 ms, which the limit of 495 below allows for.
    sinceClick.start();
    QVERIFY(rig.allButtons(false));
    // A precise timer: a coarse one may end the lock 5 % early.
    const auto *lock = rig.window->findChild<QTimer *>(QStringLiteral("buttonLockTimer"));
    QVERIFY(lock && lock->isActive() && lock->isSingleShot());
    QCOMPARE(lock->timerType(), Qt::PreciseTimer);
    QCOMPARE(lock->interval(), 500);
    // These clicks all fall within the lock and must be lost. The checks after the wait prove it:
    // one frame arrived, none followed, and the sequence number moved by one only.
    for (const QString &name : sendButtons)
        rig.click(name);
    QVERIFY(!rig.peer.receive().isEmpty());
    QVERIFY(rig.unlocked());
    QVERIFY2(sinceClick.elapsed() >= 495, qPrintable(QString::number(sinceClick.elapsed())));
    QCOMPARE(rig.peer.drain(), QList<QByteArray>());
    QCOMPARE(rig.device->sendSeqNr(), quint16(1));

    rig.click("pb_relay1");
    QCOMPARE(rig.peer.receive(), withChecksum("KSREM" + localHex + "01" + "100AB12"));
}

void tst_AdvancedControls::sameAddressGoesToFirstDevice()
{
    Rig rig;
    Peer otherPort; // the same address, another port
    SIP_Device twin(QStringLiteral("Twin"), QStringLiteral("127.0.0.2"), otherPort.port(), QStringLiteral("TW99"),
                    QString(), QString(), QString());
    // The twin gets its own sequence number and code, so a frame shows which device it was built
    // for: 00 with AB12 or 05 with TW99.
    for (int i = 0; i < 5; ++i)
        twin.incSendSeqNr();

    auto *combo = rig.child<QComboBox>("cb_device");
    rig.window->deviceListUpdated({rig.device.get(), &twin});
    combo->setCurrentIndex(1); // choosing the twin still reaches the first of the two
    rig.click("pb_relay1");
    QCOMPARE(rig.peer.receive(), withChecksum("KSREM" + localHex + "00" + "100" + "AB12"));
    QCOMPARE(otherPort.drain(), QList<QByteArray>());
    QCOMPARE(rig.device->sendSeqNr(), quint16(1));
    QCOMPARE(twin.sendSeqNr(), quint16(5));

    QVERIFY(rig.unlocked());
    // With the order reversed, the same address now leads to the twin. Port, code and sequence
    // number all come from it, and the first device's counter stays at 1.
    rig.window->deviceListUpdated({&twin, rig.device.get()});
    rig.click("pb_relay1");
    QCOMPARE(otherPort.receive(), withChecksum("KSREM" + localHex + "05" + "100" + "TW99"));
    QCOMPARE(rig.peer.drain(), QList<QByteArray>());
    QCOMPARE(twin.sendSeqNr(), quint16(6));
    QCOMPARE(rig.device->sendSeqNr(), quint16(1));
}

void tst_AdvancedControls::deviceListUpdate()
{
    Rig rig;
    SIP_Device back(QStringLiteral("Back"), QStringLiteral("127.0.0.3"), 8112, QStringLiteral("BK01"), QString(),
                    QString(), QString());
    auto *combo = rig.child<QComboBox>("cb_device");
    rig.window->deviceListUpdated({rig.device.get(), &back});
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("Back"));
    // The entry shows the device name, and its user data holds the IP address.
    QCOMPARE(combo->itemData(1, Qt::UserRole).toString(), QStringLiteral("127.0.0.3"));
    combo->setCurrentIndex(1);
    // Back moves from entry 1 to entry 0 in the new list. The current index has to become 0 so
    // that the chosen name stays Back.
    rig.window->deviceListUpdated({&back, rig.device.get()});
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), QStringLiteral("Back"));
    QVERIFY(rig.allButtons(true));

    // Without devices the buttons are off, and a click that still arrives sends nothing.
    rig.window->deviceListUpdated({});
    QCOMPARE(combo->count(), 0);
    QVERIFY(rig.allButtons(false));
    // Calls the slot by name to switch the buttons on although there is no device. Otherwise the
    // disabled button would swallow the click and the window's own handling of an empty list would
    // not be reached.
    QVERIFY(QMetaObject::invokeMethod(rig.window.get(), "enableButtons"));
    QVERIFY(rig.allButtons(true));
    rig.click("pb_relay1");
    // The click switches the buttons off again even though there is no device to send to, and the
    // device that was removed from the list keeps its counter at 0.
    QVERIFY(rig.allButtons(false));
    QCOMPARE(rig.peer.drain(), QList<QByteArray>());
    QCOMPARE(rig.device->sendSeqNr(), quint16(0));
}

void tst_AdvancedControls::positionAndClosing()
{
    WorkDir dir;
    dir.writeIni("[AdvancedControls]\nxpos=40\nypos=50\n");
    {
        // The inner block ends the window's life before the file is read, so the moved position
        // has to be stored by the time the window is destroyed.
        cAdvancedControls window;
        QCOMPARE(window.pos(), QPoint(40, 50));
        window.move(70, 80);
    }
    QSettings stored(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    QCOMPARE(stored.value("AdvancedControls/xpos").toInt(), 70);
    QCOMPARE(stored.value("AdvancedControls/ypos").toInt(), 80);

    // Closing only hides the window; the main window learns of it through closed().
    cAdvancedControls window;
    window.show();
    QSignalSpy closed(&window, &cAdvancedControls::closed);
    // close() returns true because the window accepts the request. The object lives on and can be
    // shown again, as the next lines do.
    QVERIFY(window.close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(window.isHidden());
    window.show();
    QVERIFY(window.isVisible());
    // Esc closes it the same way.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    // The spy keeps counting across both closings, so 2 means exactly one more signal for Esc.
    QCOMPARE(closed.count(), 2);
    QVERIFY(window.isHidden());
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_AdvancedControls)
#include "tst_advancedcontrols.moc"
