// Call control from the main window: the phone book, the call index field and the command of each button.
#include "DoorlinxRig.h"

#include "widgets/DialogPlacement.h"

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
        QTest::addColumn<QString>("command");
        QTest::newRow("accept") << "pb_accept"
                                << "r2000";
        QTest::newRow("refuse") << "pb_refuse"
                                << "r3000";
        QTest::newRow("hang up") << "pb_hangUp"
                                 << "r3000";
        QTest::newRow("hang up 2") << "pb_hangUp2"
                                   << "r3000";
    }

    void buttonsSendTheirCommands()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        DoorlinxRig rig;
        QCOMPARE(commandAfterClick(rig, qPrintable(button)), command);
    }

    void openDoorSendsRemoteFrame()
    {
        DoorlinxRig rig;
        rig.a.drain(50);
        rig.widget<QPushButton>("pb_openDoor")->click();
        const QByteArray frame = rig.a.receive(2000);
        QCOMPARE(frame.left(13), QByteArray("KSREM7F000001"));
        QCOMPARE(frame.mid(15, 7), QByteArray("1021234"));
        QCOMPARE(frame.size(), 24);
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
