// Call control from the main window: the phone book, the call index field and the command of each button.
#include "DoorlinxRig.h"

#include "widgets/DialogPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

using TestSupport::DoorlinxRig;

class tst_Calls : public QObject
{
    Q_OBJECT

private:
    // Clicks `button` and returns the command of the frame device A receives; later repetitions are ignored.
    static QString commandAfterClick(DoorlinxRig &rig, const char *button)
    {
        rig.a.drain(50);
        rig.widget<QPushButton>(button)->click();
        return DoorlinxRig::commandOf(rig.a.receive(2000));
    }

private slots:
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void phoneBook()
    {
        DoorlinxRig rig;
        auto *book = rig.widget<QComboBox>("cb_phoneBook");
        QCOMPARE(book->count(), 17);
        QCOMPARE(book->itemText(0), QStringLiteral("Central Call"));
        QCOMPARE(book->itemData(0).toInt(), 116);
        QCOMPARE(book->itemText(1), QStringLiteral("Call Button  1"));
        QCOMPARE(book->itemData(1).toInt(), 101);
        QCOMPARE(book->itemText(15), QStringLiteral("Call Button 15"));
        QCOMPARE(book->itemData(15).toInt(), 115);
        QCOMPARE(book->itemText(16), QStringLiteral("Enter Index"));
        QVERIFY(!book->itemData(16).isValid());
        QCOMPARE(book->currentIndex(), 0);

        auto *field = rig.widget<QLineEdit>("le_callIndex");
        QVERIFY(!field->isEnabled());
        book->setCurrentIndex(16);
        QVERIFY(field->isEnabled());
        field->setText(QStringLiteral("42"));
        book->setCurrentIndex(3);
        QVERIFY(!field->isEnabled());
        QCOMPARE(field->text(), QString());

        book->setCurrentIndex(16);
        field->setText(QStringLiteral("42"));
        rig.widget<QComboBox>("cb_device")->setCurrentIndex(1);
        QCOMPARE(book->currentIndex(), 0);
        QCOMPARE(field->text(), QString());
        QVERIFY(!field->isEnabled());
    }

    void callFromPhoneBook_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("command");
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
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "";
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
        rig.widget<QComboBox>("cb_phoneBook")->setCurrentIndex(16);
        auto *field = rig.widget<QLineEdit>("le_callIndex");
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
        std::shared_ptr<TestSupport::ModalSeen> box;
        if (command.isEmpty())
            box = TestSupport::answerModal();
        QCOMPARE(commandAfterClick(rig, "pb_call"), command);
        if (command.isEmpty()) {
            QVERIFY(box->seen);
            QCOMPARE(box->title, QStringLiteral("Index error"));
            QCOMPARE(box->text, QStringLiteral("The Call Index must be a number from 1 to 116."));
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
        int icon = -1;
        TestSupport::answerModal([&](QWidget *modal) {
            at = modal->pos();
            size = modal->frameGeometry().size();
            icon = static_cast<QMessageBox *>(modal)->icon();
            QCOMPARE(static_cast<QMessageBox *>(modal)->standardButtons(), QMessageBox::Ok);
            static_cast<QMessageBox *>(modal)->accept();
        });
        rig.widget<QPushButton>("pb_call")->click();
        QCOMPARE(icon, int(QMessageBox::Critical));
        const QRect frame = rig.window->frameGeometry();
        const QRect available = rig.window->screen()->availableGeometry();
        QCOMPARE(at, dialogPosition(Placement::CentredUpperQuarter, frame, size, available, -4));
        QCOMPARE(at.y(), frame.y() + frame.height() / 4);
    }

    void buttonsSendTheirCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("codes"); // the frames that bring the device into its state
        QTest::addColumn<int>("devStat");
        QTest::addColumn<QString>("command"); // empty: the state does not offer the button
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
        QCOMPARE(frame.mid(15, 7), QByteArray("1021234"));
        QCOMPARE(frame.size(), 24);
    }

    void focusAfterCallButton_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("focus");
        const QStringList idle{"4C"};
        const QStringList ringing{"4C", "01"};
        const QStringList calling{"4C", "07"};
        const QStringList connected{"4C", "01", "05"};
        QTest::addRow("accept, connected") << ringing << "pb_accept"
                                           << "r2000"
                                           << "05"
                                           << "pb_hangUp2";
        QTest::addRow("accept, ring ends") << ringing << "pb_accept"
                                           << "r2000"
                                           << "02"
                                           << "cb_device";
        QTest::addRow("refuse, idle") << ringing << "pb_refuse"
                                      << "r3000"
                                      << "02"
                                      << "cb_device";
        QTest::addRow("hang up, idle") << connected << "pb_hangUp2"
                                       << "r3000"
                                       << "02"
                                       << "cb_device";
        QTest::addRow("call, calling") << idle << "pb_call"
                                       << "r1740"
                                       << "07"
                                       << "pb_hangUp";
        QTest::addRow("calling, answered") << calling << "pb_hangUp"
                                           << "r3000"
                                           << "05"
                                           << "pb_hangUp2";
        QTest::addRow("calling, hung up") << calling << "pb_hangUp"
                                          << "r3000"
                                          << "02"
                                          << "cb_device";
    }

    // A button pressed with Space hides when the state changes: the focus goes to the button that
    // replaces it, or to the device selector, never to "Disable Remote Connection", where the next
    // Space would cut the door off.
    void focusAfterCallButton()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, pressed);
        QFETCH(QString, command);
        QFETCH(QString, next);
        QFETCH(QString, focus);
        DoorlinxRig rig;
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        auto *button = rig.widget<QPushButton>(qPrintable(pressed));
        for (const QString &code : codes)
            rig.status(code, QStringLiteral("1"));
        QTRY_VERIFY(button->isVisible());
        QTest::qWait(150);
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        rig.a.drain(50);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(DoorlinxRig::commandOf(rig.a.receive(2000)), command);

        rig.status(next, QStringLiteral("1"));
        QTRY_VERIFY(!button->isVisible());
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);

        // The next Space presses the focused button (not the combo box: that would open its list).
        if (qobject_cast<QPushButton *>(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::qWait(150);
        QVERIFY(!rig.widget<QCheckBox>("check_blockRemote")->isChecked());
    }

    void callShortcuts_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("key");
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
        QFETCH(QByteArray, sent);
        DoorlinxRig rig;
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        for (const QString &code : codes)
            rig.status(code, QStringLiteral("1"));
        const QString texts[] = {QStringLiteral("SIP registered"), QStringLiteral("Ringing"),
                                 QStringLiteral("Connected")};
        const QString expected =
            codes.last() == QLatin1String("07") ? QStringLiteral("Calling") : texts[codes.size() - 1];
        QTRY_COMPARE(rig.text("le_deviceStatus"), expected);
        QTest::qWait(150);
        rig.a.drain(50);
        rig.b.drain(0);
        QTest::keyClick(rig.window.get(), Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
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
        const std::pair<const char *, const char *> keys[] = {{"pb_accept", "Ctrl+Shift+A"},
                                                              {"pb_refuse", "Ctrl+Shift+R"},
                                                              {"pb_openDoor", "Ctrl+Shift+O"},
                                                              {"pb_hangUp", "Ctrl+Shift+H"},
                                                              {"pb_hangUp2", "Ctrl+Shift+H"}};
        for (const auto &[name, key] : keys) {
            const QString tip = rig.widget<QPushButton>(name)->toolTip();
            QVERIFY2(tip.contains(QKeySequence(QString::fromLatin1(key)).toString(QKeySequence::NativeText)),
                     qPrintable(tip));
        }
    }

    void nothingWithoutDevice()
    {
        DoorlinxRig rig(0);
        TestSupport::Peer listener(QHostAddress(QStringLiteral("127.0.0.2")));
        for (const char *name : {"pb_call", "pb_accept", "pb_refuse", "pb_hangUp", "pb_hangUp2", "pb_openDoor"})
            rig.widget<QPushButton>(name)->click();
        QVERIFY(rig.a.drain(200).isEmpty());
    }
};

QTEST_MAIN(tst_Calls)
#include "tst_calls.moc"
