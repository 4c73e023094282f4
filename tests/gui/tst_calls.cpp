// Call control from the main window: the phone book, the call index field and the command of each button.
#include "DoorlinxRig.h"

#include "widgets/DialogPlacement.h"
#include "widgets/cPressGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

using TestSupport::DoorlinxRig;

// Drives the window the way a user would, with clicks, keys and list choices, and checks the
// frames that the simulated device A gets in answer. Every test builds its own DoorlinxRig, so no
// phone book choice, call state or queued frame passes from one test or data row to the next.
// Status codes sent through the rig bring a device into a state; the test waits for that state,
// empties the device's queue, then acts and reads the next frame. The order matters: a frame left
// over from before the action would be taken for its result.
class tst_Calls : public QObject
{
    Q_OBJECT

private:
    // Looks the guard up by object name on each call. If there is no such child the answer is
    // false, the same as for a button that is not held.
    static bool held(const DoorlinxRig &rig, const QPushButton *button)
    {
        const auto *guard = rig.window->findChild<cPressGuard *>(QStringLiteral("callButtonGuard"));
        return guard && guard->holds(button);
    }

    // The command of a command frame, or "remote" and the payload of a remote frame.
    static QString sent(const QByteArray &frame)
    {
        QString text = QString::fromLatin1(frame);
        const ClientFrameFields fields = parseClientFrame(text);
        switch (fields.kind) {
        case ClientFrameFields::Command:
            return fields.body.toString();
        case ClientFrameFields::Remote:
            return QStringLiteral("remote ") + fields.body.toString();
        case ClientFrameFields::None:
            break;
        }
        // A frame that is neither kind comes back as raw text, so a failing comparison shows what
        // arrived. An empty frame, the result of a receive that timed out, takes this way too and
        // matches no expected command.
        return text;
    }

    // Whether device A receives `expected` within two seconds, among whatever else it receives.
    static bool receives(DoorlinxRig &rig, const QString &expected)
    {
        // One deadline covers the whole loop, and each receive gets just the time that is left. If
        // an unwanted frame arrives after 1500 ms, the next wait lasts at most 500 ms, so a stream
        // of repetitions cannot prolong the search.
        const QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            if (sent(rig.a.receive(int(deadline.remainingTime()))) == expected)
                return true;
        }
        return false;
    }

    // Clicks `button` and returns the command of the frame device A receives; later repetitions are ignored.
    static QString commandAfterClick(DoorlinxRig &rig, const char *button)
    {
        // Empties the queue first, so that the frame read below was sent after the click. If the
        // click sends nothing, the receive uses up its two seconds and the result is an empty
        // string, which the data tables use for "no command".
        rig.a.drain(50);
        rig.widget<QPushButton>(button)->click();
        return DoorlinxRig::commandOf(rig.a.receive(2000));
    }

private slots:
    // Qt Test runs this after each test function and each data row, so a message box that was left
    // open fails the row that caused it and not a later one.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void phoneBook()
    {
        DoorlinxRig rig;
        auto *book = rig.widget<QComboBox>("cb_phoneBook");
        // The count is the central call, fifteen call buttons and the entry for a typed index: 1 +
        // 15 + 1 = 17.
        QCOMPARE(book->count(), 17);
        QCOMPARE(book->itemText(0), QStringLiteral("Central Call"));
        // The item data is the call index to be sent, not the row: row 0 carries 116, and rows 1
        // and 15 carry 101 and 115, which is 100 plus the button number.
        QCOMPARE(book->itemData(0).toInt(), 116);
        QCOMPARE(book->itemText(1), QStringLiteral("Call Button  1"));
        QCOMPARE(book->itemData(1).toInt(), 101);
        QCOMPARE(book->itemText(15), QStringLiteral("Call Button 15"));
        QCOMPARE(book->itemData(15).toInt(), 115);
        QCOMPARE(book->itemText(16), QStringLiteral("Enter Index"));
        // The last entry has no index of its own. The number comes from the text field, which is
        // why the field is enabled for this entry and disabled for the others tried here.
        QVERIFY(!book->itemData(16).isValid());
        QCOMPARE(book->currentIndex(), 0);

        auto *field = rig.widget<QLineEdit>("le_callIndex");
        QVERIFY(!field->isEnabled());
        book->setCurrentIndex(16);
        QVERIFY(field->isEnabled());
        field->setText(QStringLiteral("42"));
        // Leaving the last entry must both disable the field and clear it, so that the 42 does not
        // reappear when the entry is chosen again.
        book->setCurrentIndex(3);
        QVERIFY(!field->isEnabled());
        QCOMPARE(field->text(), QString());

        book->setCurrentIndex(16);
        field->setText(QStringLiteral("42"));
        // Choosing another device has the same effect as choosing another entry and also puts the
        // book back to the central call, so a number typed for one device is not kept for the
        // next.
        rig.widget<QComboBox>("cb_device")->setCurrentIndex(1);
        QCOMPARE(book->currentIndex(), 0);
        QCOMPARE(field->text(), QString());
        QVERIFY(!field->isEnabled());
    }

    void callFromPhoneBook_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("command");
        // The command is "r1", the call index as two lowercase hexadecimal digits, then "0".
        // Central is 116 = 0x74, giving r1740; button 1 is 101 = 0x65, giving r1650; button 10 is
        // 110 = 0x6e, which covers a letter digit.
        QTest::newRow("central") << 0 << "r1740";
        QTest::newRow("button 1") << 1 << "r1650";
        QTest::newRow("button 10") << 10 << "r16e0";
        QTest::newRow("button 15") << 15 << "r1730";
    }

    void callFromPhoneBook()
    {
        QFETCH(int, entry);
        QFETCH(QString, command);
        DoorlinxRig rig;
        rig.widget<QComboBox>("cb_phoneBook")->setCurrentIndex(entry);
        QCOMPARE(commandAfterClick(rig, "pb_call"), command);
    }

    void callIndex_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("command");
        // An empty command means that the call is refused with an error box and nothing is sent.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // The field accepts a zero while typing, so the range check at the time of the call has to
        // refuse it.
        QTest::newRow("zero") << "0"
                              << "0"
                              << "";
        // Small indexes keep their leading zero: 1 becomes 01 and the command r1010, 10 becomes 0a
        // and the command r10a0.
        QTest::newRow("1") << "1"
                           << "1"
                           << "r1010";
        QTest::newRow("5") << "5"
                           << "5"
                           << "r1050";
        QTest::newRow("10") << "10"
                            << "10"
                            << "r10a0";
        QTest::newRow("116") << "116"
                             << "116"
                             << "r1740";
        // The third key is refused because 117 is above 116. The field keeps 11, and the call goes
        // to 11 = 0x0b, hence r10b0.
        QTest::newRow("117 refused") << "117"
                                     << "11"
                                     << "r10b0";
        QTest::newRow("letters refused") << "1x2"
                                         << "12"
                                         << "r10c0";
    }

    void callIndex()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, command);
        DoorlinxRig rig;
        // The field takes keys only while the last entry is chosen, so this must come before the
        // typing.
        rig.widget<QComboBox>("cb_phoneBook")->setCurrentIndex(16);
        auto *field = rig.widget<QLineEdit>("le_callIndex");
        // Typed key by key, because setText would bypass a validator and the refused characters
        // would not be tested.
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
        // Stays null in the rows that send a command, so it may be dereferenced only where the
        // command is empty. The answer is set up before the click, as it must be ready when the
        // box opens.
        std::shared_ptr<TestSupport::ModalSeen> box;
        if (command.isEmpty())
            box = TestSupport::answerModal();
        QCOMPARE(commandAfterClick(rig, "pb_call"), command);
        if (command.isEmpty()) {
            QVERIFY(box->seen);
            QCOMPARE(box->title, QStringLiteral("Index error"));
            QCOMPARE(box->text, QStringLiteral("The Call Index must be a number from 1 to 116."));
            // The refused text stays in place and the field gets the focus back, so the user can
            // correct it at once. The focus may return a little later than the box closes, hence
            // the retrying check.
            QCOMPARE(field->text(), shown);
            QTRY_COMPARE(rig.window->focusWidget(), field);
        }
    }

    void errorBoxPlacement()
    {
        DoorlinxRig rig;
        rig.window->move(200, 150);
        rig.widget<QComboBox>("cb_phoneBook")->setCurrentIndex(16);
        QPoint at;
        QSize size;
        // No icon has the value -1, so the check after the click also fails if the box never
        // appeared and the callback never ran.
        int icon = -1;
        // The box is measured inside the callback, while it is still open. The captured locals
        // must outlive the click below, which is what makes the box appear.
        TestSupport::answerModal([&](QWidget *modal) {
            at = modal->pos();
            size = modal->frameGeometry().size();
            icon = static_cast<QMessageBox *>(modal)->icon();
            QCOMPARE(static_cast<QMessageBox *>(modal)->standardButtons(), QMessageBox::Ok);
            static_cast<QMessageBox *>(modal)->accept();
        });
        rig.widget<QPushButton>("pb_call")->click();
        QCOMPARE(icon, int(QMessageBox::Critical));
        // The expected place is worked out from the frame the window really has, not from the
        // numbers passed to move(), as a window manager may shift it.
        const QRect frame = rig.window->frameGeometry();
        const QRect available = rig.window->screen()->availableGeometry();
        QCOMPARE(at, dialogPosition(Placement::CentredUpperQuarter, frame, size, available, -4));
        // Checks the height without the help of dialogPosition: for a frame at y = 150 that is 600
        // high, the box belongs at 150 + 600 / 4 = 300.
        QCOMPARE(at.y(), frame.y() + frame.height() / 4);
    }

    void buttonsSendTheirCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("codes"); // the frames that bring the device into its state
        QTest::addColumn<int>("devStat");
        QTest::addColumn<QString>("command"); // empty: the state does not offer the button
        // The codes are sent in this order. A connected call is reached through ringing, so it
        // takes two frames.
        const QStringList ringing{"01"}, calling{"07"}, connected{"01", "05"};
        QTest::newRow("accept") << "pb_accept" << ringing << int(SIP_Device::Ringing) << "r2000";
        QTest::newRow("refuse") << "pb_refuse" << ringing << int(SIP_Device::Ringing) << "r3000";
        QTest::newRow("hang up") << "pb_hangUp" << calling << int(SIP_Device::Calling) << "r3000";
        QTest::newRow("hang up 2") << "pb_hangUp2" << connected << int(SIP_Device::Connected) << "r3000";
        // The state check every view gets: a button the display tick has not hidden yet sends nothing.
        QTest::newRow("accept while idle")
            << "pb_accept" << QStringList{"0A"} << int(SIP_Device::SipUnregistered) << "";
        QTest::newRow("hang up while ringing") << "pb_hangUp" << ringing << int(SIP_Device::Ringing) << "";
    }

    void buttonsSendTheirCommands()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, codes);
        QFETCH(int, devStat);
        QFETCH(QString, command);
        DoorlinxRig rig;
        for (const QString &code : codes)
            rig.status(code, QStringLiteral("17"));
        // The status frames are handled in the event loop, so the state has to be waited for. This
        // waits for the engine and not for the display: click() also works on a hidden button,
        // which lets the rows with an empty command press one that does not fit the state.
        QTRY_COMPARE(rig.window->engine()->devices().first()->devStat(), devStat);
        QCOMPARE(commandAfterClick(rig, qPrintable(button)), command);
    }

    void openDoorSendsRemoteFrame()
    {
        DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("17"));
        rig.status(QStringLiteral("05"), QStringLiteral("17"));
        QTRY_COMPARE(rig.window->engine()->devices().first()->devStat(), int(SIP_Device::Connected));
        rig.a.drain(50);
        rig.widget<QPushButton>("pb_openDoor")->click();
        const QByteArray frame = rig.a.receive(2000);
        QCOMPARE(frame.left(13), QByteArray("KSREM7F000001"));
        // The two characters before this part and the two after it are not compared; the total of
        // 24 = 13 + 2 + 7 + 2 just fixes their number.
        QCOMPARE(frame.mid(15, 7), QByteArray("1021234"));
        QCOMPARE(frame.size(), 24);
    }

    void doublePress_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("replacement");
        // In the table below, 05 makes the call connected, 02 ends it and 07 starts an outgoing
        // one. In every row the replacement differs from the first command, so a late repetition
        // of that command cannot pass for the new button's own.
        const QStringList idle{"4C"};
        const QStringList ringing{"4C", "01"};
        const QStringList calling{"4C", "07"};
        const QStringList connected{"4C", "01", "05"};
        // What the device does next, and what the button now in the pressed one's place sends once
        // it takes input.
        QTest::addRow("accept by key, connected") << ringing << "pb_accept" << false << "r2000"
                                                  << "05"
                                                  << "remote 102";
        QTest::addRow("accept by mouse, connected") << ringing << "pb_accept" << true << "r2000"
                                                    << "05"
                                                    << "remote 102";
        // After the call ends the call button stands in this place. The phone book is untouched
        // and still on the central call, hence r1740.
        QTest::addRow("accept by key, ring ends") << ringing << "pb_accept" << false << "r2000"
                                                  << "02"
                                                  << "r1740";
        QTest::addRow("refuse by key") << ringing << "pb_refuse" << false << "r3000"
                                       << "02"
                                       << "r1740";
        QTest::addRow("refuse by mouse") << ringing << "pb_refuse" << true << "r3000"
                                         << "02"
                                         << "r1740";
        QTest::addRow("hang up by key") << connected << "pb_hangUp2" << false << "r3000"
                                        << "02"
                                        << "r1740";
        QTest::addRow("hang up by mouse") << connected << "pb_hangUp2" << true << "r3000"
                                          << "02"
                                          << "r1740";
        QTest::addRow("call by key, calling") << idle << "pb_call" << false << "r1740"
                                              << "07"
                                              << "r3000";
        QTest::addRow("calling, answered") << calling << "pb_hangUp" << true << "r3000"
                                           << "05"
                                           << "remote 102";
        QTest::addRow("calling, hung up") << calling << "pb_hangUp" << false << "r3000"
                                          << "02"
                                          << "r1740";
    }

    // A call button pressed twice, by a repeated Space 0.4 s later and by the second click of a
    // double-click where it stood, must not press the button that took its place: that would end
    // the call just taken, or open the door. The focus goes to a field that does nothing with a key,
    // never to another call button or "Disable Remote Connection".
    void doublePress()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, pressed);
        QFETCH(bool, byMouse);
        QFETCH(QString, command);
        QFETCH(QString, next);
        QFETCH(QString, replacement);
        DoorlinxRig rig;
        // Without an active window QApplication::focusWidget() is null, and the key steps below
        // would have no target.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        auto *button = rig.widget<QPushButton>(qPrintable(pressed));
        for (const QString &code : codes)
            rig.status(code, QStringLiteral("1"));
        QTRY_VERIFY(button->isVisible());
        // A button that has just appeared may still be held by the guard, and the first press
        // would then be swallowed. This wait makes sure that the first press counts.
        QTRY_VERIFY(!held(rig, button));
        // Taken before the press, while the button is still shown. The point is later looked up in
        // the central widget's coordinates, so geometry() has to be relative to the same origin. A
        // button at (100, 300) of 80 x 24 gives (120, 312).
        const QPoint place = button->geometry().topLeft() + QPoint(button->width() / 4, button->height() / 2);
        if (!byMouse) {
            // Reaches the button by Tab, as a keyboard user does, which also tests that it is in
            // the tab order. The limit of ten ends the loop if it is not, and the comparison below
            // then fails.
            rig.widget("cb_device")->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 10 && QApplication::focusWidget() != button; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), button);
        }
        rig.a.drain(50);
        QElapsedTimer sincePress;
        // Started before the press, so that the repeated key is timed from the press itself and
        // not from the arrival of the frame.
        sincePress.start();
        if (byMouse)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(sent(rig.a.receive(2000)), command);

        rig.status(next, QStringLiteral("1"));
        QTRY_VERIFY(!button->isVisible());
        // Hiding the focused button makes Qt move the focus. The name is noted now, before the
        // second press, because that press could move the focus again.
        QVERIFY(QApplication::focusWidget());
        const QString focusAfter = QApplication::focusWidget()->objectName();

        // Waits for what is left of the 400 ms. If the frame and the change of state took 150 ms,
        // 250 remain; if they took longer than 400, the key follows at once.
        QTest::qWait(std::max(0, 400 - int(sincePress.elapsed())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // childAt passes over hidden widgets, so it finds the button now shown at the old place.
        QWidget *inPlace = rig.widget("centralWidget")->childAt(place);
        QVERIFY(inPlace);
        // The single click and the double-click both go to the new button, so it is tried with
        // ordinary presses as well as with a double-click event.
        QTest::mouseClick(inPlace, Qt::LeftButton);
        QTest::mouseDClick(inPlace, Qt::LeftButton);
        // Only the repetitions of the first command, which nobody acknowledges here.
        for (const QByteArray &frame : rig.a.drain(600))
            QCOMPARE(sent(frame), command);
        // A Space on this box would have ticked it, and no frame would necessarily show that, so
        // its state is checked directly.
        QVERIFY(!rig.widget<QCheckBox>("check_blockRemote")->isChecked());
        QCOMPARE(focusAfter, QStringLiteral("le_deviceStatus"));
        // Nor did the click held back leave the focus on the new button, for a later Space.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("le_deviceStatus"));

        // A moment later the new button works as ever.
        auto *now = qobject_cast<QPushButton *>(inPlace);
        QVERIFY(now);
        // The hold must end by itself. The click comes after that, and its command is searched for
        // among repetitions of the first one that may still arrive.
        QTRY_VERIFY(!held(rig, now));
        QTest::mouseClick(now, Qt::LeftButton);
        QVERIFY(receives(rig, replacement));
    }

    void callShortcuts_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("key");
        // Empty means that the key must send nothing, KSREM stands for a remote frame whose start
        // and payload are checked, and anything else is compared as a command.
        QTest::addColumn<QByteArray>("sent");
        const QStringList idle{"4C"};
        const QStringList ringing{"4C", "01"};
        const QStringList calling{"4C", "07"};
        const QStringList connected{"4C", "01", "05"};
        QTest::addRow("ringing, Accept") << ringing << int(Qt::Key_A) << QByteArray("r2000");
        QTest::addRow("ringing, Refuse") << ringing << int(Qt::Key_R) << QByteArray("r3000");
        QTest::addRow("ringing, no Hang Up") << ringing << int(Qt::Key_H) << QByteArray();
        QTest::addRow("ringing, no Open Door") << ringing << int(Qt::Key_O) << QByteArray();
        QTest::addRow("connected, Hang Up") << connected << int(Qt::Key_H) << QByteArray("r3000");
        QTest::addRow("connected, Open Door") << connected << int(Qt::Key_O) << QByteArray("KSREM");
        QTest::addRow("connected, no Accept") << connected << int(Qt::Key_A) << QByteArray();
        QTest::addRow("calling, Hang Up") << calling << int(Qt::Key_H) << QByteArray("r3000");
        QTest::addRow("idle, no Accept") << idle << int(Qt::Key_A) << QByteArray();
        QTest::addRow("idle, no Hang Up") << idle << int(Qt::Key_H) << QByteArray();
    }

    // Ctrl+Shift+A/R/O/H do what the visible button of the selected device does, and nothing in a
    // state without that button.
    void callShortcuts()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, key);
        // This local hides the helper of the same name within the function, which is why the frame
        // is read with commandOf below.
        QFETCH(QByteArray, sent);
        DoorlinxRig rig;
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        for (const QString &code : codes)
            rig.status(code, QStringLiteral("1"));
        const QString texts[] = {QStringLiteral("SIP registered"), QStringLiteral("Ringing"),
                                 QStringLiteral("Connected")};
        // Picks the text by the number of codes: one gives "SIP registered", two "Ringing", three
        // "Connected". Calling also takes two codes, so it is recognised by its last one. A new
        // row with another sequence needs a change here.
        const QString expected =
            codes.last() == QLatin1String("07") ? QStringLiteral("Calling") : texts[codes.size() - 1];
        QTRY_COMPARE(rig.text("le_deviceStatus"), expected);
        QTest::qWait(150);
        rig.a.drain(50);
        // Device B's queue is emptied as well, or an earlier frame would fail the last check, that
        // B got nothing.
        rig.b.drain(0);
        // The keys go to the window and not to a button, as the shortcut must work wherever the
        // focus is.
        QTest::keyClick(rig.window.get(), Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        // Rows that expect silence have to wait out the whole time, so they get 400 ms instead of
        // two seconds.
        const QByteArray frame = rig.a.receive(sent.isEmpty() ? 400 : 2000);
        if (sent.isEmpty())
            QCOMPARE(frame, QByteArray());
        else if (sent.startsWith("KSREM"))
            QVERIFY2(frame.startsWith("KSREM") && frame.contains("102"), frame.constData());
        else
            QCOMPARE(DoorlinxRig::commandOf(frame), QString::fromLatin1(sent));
        // Only the selected device is meant.
        QVERIFY(rig.b.drain(100).isEmpty());
    }

    void callShortcutsInToolTips()
    {
        DoorlinxRig rig;
        // Both hang-up buttons carry the same keys. One is used while calling and the other while
        // connected, so they do not compete.
        const std::pair<const char *, const char *> keys[] = {{"pb_accept", "Ctrl+Shift+A"},
                                                              {"pb_refuse", "Ctrl+Shift+R"},
                                                              {"pb_openDoor", "Ctrl+Shift+O"},
                                                              {"pb_hangUp", "Ctrl+Shift+H"},
                                                              {"pb_hangUp2", "Ctrl+Shift+H"}};
        for (const auto &[name, key] : keys) {
            const QString tip = rig.widget<QPushButton>(name)->toolTip();
            // The tip is compared in the platform's own spelling of the keys, because macOS, for
            // one, shows symbols in place of "Ctrl+Shift".
            QVERIFY2(tip.contains(QKeySequence(QString::fromLatin1(key)).toString(QKeySequence::NativeText)),
                     qPrintable(tip));
        }
    }

    void nothingWithoutDevice()
    {
        DoorlinxRig rig(0);
        TestSupport::Peer listener(QHostAddress(QStringLiteral("127.0.0.2")));
        // click() reaches the buttons whether or not they are shown, so each handler has to cope
        // with there being no selected device.
        for (const char *name : {"pb_call", "pb_accept", "pb_refuse", "pb_hangUp", "pb_hangUp2", "pb_openDoor"})
            rig.widget<QPushButton>(name)->click();
        QVERIFY(rig.a.drain(200).isEmpty());
    }
};

// Provides main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in a .cpp file, so its generated .moc must be included after it, or the program does not link.
QTEST_MAIN(tst_Calls)
#include "tst_calls.moc"
