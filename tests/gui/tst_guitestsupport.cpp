// The helpers the window tests answer their modal dialogs with: an answer is given to the modal it
// waits for, and to no later one.
#include "GuiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using TestSupport::answerModal;

class tst_GuiTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void waitingAnswerEnds_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addRow("by the end of a test") << true;
        QTest::addRow("by its timeout") << false;
    }

    // An answer whose modal never came must not take a later one: its test function may have
    // returned, and the answer refers to that function's locals.
    void waitingAnswerEnds()
    {
        QFETCH(bool, stopped);
        const auto stale = answerModal({}, stopped ? 5000 : 0);
        if (stopped)
            QVERIFY(TestSupport::noModalLeft());
        else
            QCoreApplication::processEvents();
        QDialog later;
        QTimer::singleShot(300, &later, &QDialog::reject);
        later.exec();
        QVERIFY(!stale->seen);
    }

    // Nor does one that nothing stopped (this class has no cleanup() that would) take a modal of the
    // next data row or test function.
    void answerEndsWithItsTest_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addRow("arming row") << true;
        QTest::addRow("next row") << false;
    }

    void answerEndsWithItsTest()
    {
        QFETCH(bool, first);
        bool untouched = true;
        if (!first) {
            QVERIFY2(leftWaiting, "runs after its arming row");
            untouched = noModalTakenByTheLastTest();
        }
        // Armed again for the next test function.
        leftWaiting = answerModal({}, 5000);
        QVERIFY(untouched);
    }

    void answerEndsWithItsTestFunction()
    {
        QVERIFY2(leftWaiting, "runs after answerEndsWithItsTest");
        QVERIFY(noModalTakenByTheLastTest());
    }

    // An answer that opens the next modal runs a nested event loop; the answer armed for that one
    // gets it, and the outer modal is answered once only.
    void answersModalsInTurn()
    {
        QMessageBox outer(QMessageBox::Question, QStringLiteral("Door"), QStringLiteral("Open it?"),
                          QMessageBox::Yes | QMessageBox::No);
        int outerAnswers = 0;
        std::shared_ptr<TestSupport::ModalSeen> inner;
        const auto seen = answerModal([&](QWidget *modal) {
            ++outerAnswers;
            inner = answerModal();
            QDialog next;
            next.setWindowTitle(QStringLiteral("Next"));
            QTimer::singleShot(3000, &next, &QDialog::accept); // bound, should the answer not come
            QCOMPARE(next.exec(), int(QDialog::Rejected));
            qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
        });
        QCOMPARE(outer.exec(), int(QMessageBox::Yes));
        QCOMPARE(outerAnswers, 1);
        QVERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("Door"));
        QCOMPARE(seen->text, QStringLiteral("Open it?"));
        QCOMPARE(seen->className, QStringLiteral("QMessageBox"));
        QVERIFY(inner && inner->seen);
        QCOMPARE(inner->title, QStringLiteral("Next"));

        // Left waiting as the run ends: it goes with the application, LeakSanitizer finds it otherwise.
        const auto waiting = answerModal({}, 60000);
        QVERIFY(!waiting->seen);
    }

private:
    // Opens a modal that only its own timer closes; true when the answer the previous test left
    // waiting did not take it.
    bool noModalTakenByTheLastTest()
    {
        QDialog later;
        QTimer::singleShot(300, &later, &QDialog::reject);
        later.exec();
        const bool untouched = !leftWaiting->seen;
        leftWaiting.reset();
        return untouched;
    }

    std::shared_ptr<TestSupport::ModalSeen> leftWaiting;
};

QTEST_MAIN(tst_GuiTestSupport)
#include "tst_guitestsupport.moc"
