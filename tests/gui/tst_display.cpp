// The selected device's live state on the main window, driven by real status frames over loopback.
#include "DoorlinxRig.h"

#include "protocol/SIP_Device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>

using TestSupport::DoorlinxRig;

namespace {

// The relay checks compare this whole string with styleSheet(), so one changed space or colour
// stop, here or in the window, makes them fail. The adjacent literals join into one string without
// any separator.
const QString ledOn = QStringLiteral(
    "background-color: qradialgradient(spread:pad, cx:0.5, cy:0.5,radius:0.5, fx:0.2, fy:0.2, stop:0 rgba(191, 255, "
    "187, 255),stop:0.443182 rgba(109, 255, 104, 255), stop:1 rgba(0, 214, 0, 255));border: 1px solid "
    "black;border-radius: 8px;");
const QString ledOff = QStringLiteral(
    "background-color: qradialgradient(spread:pad, cx:0.5, cy:0.5,radius:0.5, fx:0.2, fy:0.2, stop:0 rgba(255, 193, "
    "187, 255),stop:0.426136 rgba(255, 86, 86, 255), stop:1 rgba(237, 0, 0, 255));border: 1px solid "
    "black;border-radius: 8px;");

// The names come back in the order of the list below, so an expected list has to use that order
// too: pb_accept before pb_refuse, pb_openDoor before pb_hangUp2. isVisible() is false for a child
// of a hidden window, which means the window must be shown before this is called.
QStringList visibleCallButtons(const DoorlinxRig &rig)
{
    QStringList shown;
    for (const char *name : {"pb_call", "pb_hangUp", "pb_accept", "pb_refuse", "pb_openDoor", "pb_hangUp2"}) {
        if (rig.widget(name)->isVisible())
            shown << QString::fromLatin1(name);
    }
    return shown;
}

// Reads the pointer out of the argument of deviceListUpdated instead of asking the window for it.
// spy.first() needs a recorded emission, so the slot has to emit before invokeMethod() returns. An
// index outside the list gives a null pointer. The caller does not own the device.
SIP_Device *deviceAt(DoorlinxRig &rig, int index)
{
    // The spy has to be connected before the slot runs, or the emission would be missed.
    QSignalSpy spy(rig.window.get(), &Doorlinx::deviceListUpdated);
    // The list is announced again without changing it; the display selects the first device after it.
    QMetaObject::invokeMethod(rig.window.get(), "updateDeviceList");
    return spy.first().first().value<QList<SIP_Device *>>().value(index);
}

} // namespace

// Each test function builds its own DoorlinxRig, feeds it frames as a status code plus text, and
// reads the result back from the widgets. A frame travels through a socket and the event loop, so
// the first look after it waits with QTRY_COMPARE; the plain comparisons that follow rely on that
// wait.
class tst_Display : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, when the rig local to the test is already
    // destroyed.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void emptyList()
    {
        DoorlinxRig rig(0);
        auto *phoneBook = rig.widget<QComboBox>("cb_phoneBook");
        // Phone book, call index and check box are changed first, so the values expected below
        // prove that updateGUI resets them and not merely that they started out that way.
        phoneBook->setCurrentIndex(16);
        rig.widget<QLineEdit>("le_callIndex")->setText(QStringLiteral("12"));
        rig.widget<QCheckBox>("check_blockRemote")->click();
        QMetaObject::invokeMethod(rig.window.get(), "updateGUI");
        for (const char *name : {"le_ip", "le_sw", "le_hw", "le_remoteConnection", "le_deviceStatus", "le_callIndex"})
            QCOMPARE(rig.text(name), QString());
        QCOMPARE(rig.widget("cb_device")->toolTip(), QString());
        QCOMPARE(rig.widget("pb_relay1")->styleSheet(), ledOff);
        QCOMPARE(rig.widget("pb_relay2")->styleSheet(), ledOff);
        QVERIFY(!rig.widget<QCheckBox>("check_blockRemote")->isChecked());
        QCOMPARE(phoneBook->currentText(), QStringLiteral("Central Call"));
        QVERIFY(!rig.widget("pb_call")->isEnabled());
    }

    void nothingReceivedYet()
    {
        DoorlinxRig rig;
        QTRY_COMPARE(rig.text("le_remoteConnection"), QStringLiteral("Offline"));
        QCOMPARE(rig.text("le_ip"), QStringLiteral("127.0.0.2"));
        QCOMPARE(rig.widget("cb_device")->toolTip(), QStringLiteral("A"));
        QCOMPARE(rig.text("le_deviceStatus"), QStringLiteral("SIP unregistered"));
        QCOMPARE(rig.text("le_callNumber"), QStringLiteral("-"));
        QCOMPARE(rig.text("le_ioCallIndex"), QStringLiteral("-"));
        QCOMPARE(rig.widget("pb_relay1")->styleSheet(), ledOff);
        QCOMPARE(rig.widget("pb_relay2")->styleSheet(), ledOff);
        // An unregistered device still offers the call button, and it is enabled; with an empty
        // list the same button is disabled.
        QCOMPARE(visibleCallButtons(rig), QStringList{"pb_call"});
        QVERIFY(rig.widget("pb_call")->isEnabled());
    }

    void connectionText_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("timeouts");
        QTest::addColumn<int>("resets");
        QTest::addColumn<QString>("shown");
        QTest::newRow("online") << "" << 0 << 0 << "Online";
        QTest::newRow("online with id") << "ABC" << 0 << 0 << "Online (ABC)";
        // One reset alone leaves the text bare. The counters appear from the first timeout or the
        // second reset, timeouts in front: 1 timeout and 0 resets give "1-0", 0 timeouts and 2
        // resets give "0-2".
        QTest::newRow("one reset") << "" << 0 << 1 << "Online";
        QTest::newRow("one timeout") << "" << 1 << 0 << "Online 1-0";
        QTest::newRow("two resets") << "" << 0 << 2 << "Online 0-2";
        QTest::newRow("id and counters") << "ABC" << 2 << 3 << "Online (ABC) 2-3";
        // The ID is the device's text: markers in it are shown as they are, never filled.
        QTest::newRow("id with markers") << "%1%2" << 2 << 3 << "Online (%1%2) 2-3";
        // A "%1" that is already in the text would be filled by a later QString::arg() call; this
        // row covers the shorter text, which has no counters after the ID.
        QTest::newRow("id with marker, no counters") << "%1" << 0 << 0 << "Online (%1)";
    }

    void connectionText()
    {
        QFETCH(QString, id);
        QFETCH(int, timeouts);
        QFETCH(int, resets);
        QFETCH(QString, shown);
        DoorlinxRig rig;
        SIP_Device *device = deviceAt(rig, 0);
        for (int i = 0; i < resets; ++i)
            rig.status(QStringLiteral("52"));
        // The reset frames must have been counted before the timeouts start, since one arriving
        // later could change the connection text again. The cast is there because QCOMPARE wants
        // the same type on both sides.
        QTRY_COMPARE(device->resets(), quint16(resets));
        for (int i = 0; i < timeouts; ++i) {
            // The watchdog's expiry; waiting 30 s per round would add nothing.
            QMetaObject::invokeMethod(device, "timedOut");
            QTRY_COMPARE(rig.text("le_remoteConnection"), QStringLiteral("Timeout"));
        }
        // This frame carries the ID and ends the "Timeout" text, so it goes last. With ABC, 2
        // timeouts and 3 resets the field must then read "Online (ABC) 2-3".
        rig.status(QStringLiteral("14"), id);
        QTRY_COMPARE(rig.text("le_remoteConnection"), shown);
    }

    // A window hidden in the tray follows the state too: shown again, it offers only the buttons of
    // the state it is in.
    void buttonsFollowWhileHidden()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("4C"), QStringLiteral("1"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("SIP registered"));
        rig.window->hide();
        rig.status(QStringLiteral("01"), QStringLiteral("Courier"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Ringing"));
        rig.window->show();
        // No waiting here: the buttons must have been switched while the window was hidden, and a
        // leftover pb_call would turn up in the list.
        QCOMPARE(visibleCallButtons(rig), (QStringList{"pb_accept", "pb_refuse"}));
    }

    // Takes one device through registered, calling, connected, registered again and ringing. After
    // each frame the status text is awaited, then the buttons or the call number are compared at
    // once, so they have to be up to date by the time the text is.
    void deviceStatusAndButtons()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("4C"), QStringLiteral("1"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("SIP registered"));
        QCOMPARE(visibleCallButtons(rig), QStringList{"pb_call"});

        rig.status(QStringLiteral("07"), QStringLiteral("Flat 12"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Calling"));
        QCOMPARE(visibleCallButtons(rig), QStringList{"pb_hangUp"});
        QCOMPARE(rig.text("le_callNumber"), QStringLiteral("Flat 12"));

        rig.status(QStringLiteral("05"), QStringLiteral("Flat 12"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Connected"));
        QCOMPARE(visibleCallButtons(rig), (QStringList{"pb_openDoor", "pb_hangUp2"}));

        rig.status(QStringLiteral("02"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("SIP registered"));
        QCOMPARE(rig.text("le_callNumber"), QStringLiteral("-"));

        rig.status(QStringLiteral("01"), QStringLiteral("Visitor"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Ringing"));
        QCOMPARE(visibleCallButtons(rig), (QStringList{"pb_accept", "pb_refuse"}));
        QCOMPARE(rig.text("le_callNumber"), QStringLiteral("Visitor"));
        // Side by side on one line.
        QCOMPARE(rig.widget("pb_accept")->y(), rig.widget("pb_refuse")->y());
        // right() is the last pixel column inside the button, so the strict comparison lets the
        // two touch but not overlap.
        QVERIFY(rig.widget("pb_accept")->geometry().right() < rig.widget("pb_refuse")->x());
    }

    void versionsAndRelays()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("0A"), QStringLiteral("V2.10"));
        QTRY_COMPARE(rig.text("le_sw"), QStringLiteral("V2.10"));

        // The device's acknowledgement of a relay frame carries the whole frame: relay 1 on, relay 2 on.
        const auto relayFrame = [](char relay) -> QString {
            // The checksum covers everything before it. For relay '1' the body is
            // "KSREM7F00000101", "1" and "011234" joined, with the checksum of that text appended.
            const QString body = QStringLiteral("KSREM7F00000101") + QLatin1Char(relay) + QStringLiteral("011234");
            return body + checksum(body);
        };
        rig.status(QStringLiteral("1E"), relayFrame('1'));
        QTRY_COMPARE(rig.widget("pb_relay1")->styleSheet(), ledOn);
        QCOMPARE(rig.widget("pb_relay2")->styleSheet(), ledOff);
        // The second acknowledgement must light relay 2 and leave relay 1 as it was: a frame
        // changes the relay it names and no other.
        rig.status(QStringLiteral("1E"), relayFrame('2'));
        QTRY_COMPARE(rig.widget("pb_relay2")->styleSheet(), ledOn);
        QCOMPARE(rig.widget("pb_relay1")->styleSheet(), ledOn);
    }

    void blockingAndSelection()
    {
        DoorlinxRig rig;
        auto *block = rig.widget<QCheckBox>("check_blockRemote");
        auto *combo = rig.widget<QComboBox>("cb_device");
        // QTRY_VERIFY calls this anew on each try, so it reads the current state. isEnabled() is
        // also false when a parent is disabled.
        const auto areasEnabled = [&] {
            return rig.widget("fr_deviceStatus")->isEnabled() && rig.widget("fr_phoneBook")->isEnabled() &&
                   rig.widget("pb_call")->isEnabled();
        };
        QTRY_VERIFY(areasEnabled());
        // mouseClick() aims at the centre by default, which can lie beyond the label, where a
        // check box takes no click. Eight pixels from the left edge hits the indicator.
        QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(8, block->height() / 2));
        QVERIFY(block->isChecked());
        QTRY_VERIFY(!rig.widget("fr_deviceStatus")->isEnabled());
        QVERIFY(!rig.widget("fr_phoneBook")->isEnabled());
        QVERIFY(!rig.widget("pb_call")->isEnabled());

        // A blocked device ignores its frames.
        rig.status(QStringLiteral("0A"), QStringLiteral("V9"));
        // That nothing happens cannot be awaited, so a fixed pause gives the frame time to arrive.
        // Without it the field would be empty simply because the frame had not been read yet.
        QTest::qWait(300);
        QCOMPARE(rig.text("le_sw"), QString());

        // Blocking belongs to the device, not to the window: the second device is free, and going
        // back to the first brings the check mark and the disabled areas back.
        combo->setCurrentIndex(1);
        QTRY_VERIFY(areasEnabled());
        QVERIFY(!block->isChecked());
        QCOMPARE(rig.text("le_ip"), QStringLiteral("127.0.0.3"));
        combo->setCurrentIndex(0);
        QTRY_VERIFY(!rig.widget("fr_deviceStatus")->isEnabled());
        QVERIFY(block->isChecked());
    }

    void blockingWithEmptyList()
    {
        DoorlinxRig rig(0);
        auto *block = rig.widget<QCheckBox>("check_blockRemote");
        block->click();
        QVERIFY(block->isChecked());
        // The box takes the click first and is cleared later through the event loop, with no call
        // of updateGUI from here; hence one immediate check and one that waits.
        QTRY_VERIFY(!block->isChecked());
    }
};

QTEST_MAIN(tst_Display)
#include "tst_display.moc"
