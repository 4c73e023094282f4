// The windows as a user first meets them, on every platform the client is built for (it is the GUI
// test the Windows build runs under Wine, where the pixel-exact form tests do not hold): the main
// window, the status window and a dialog come up with their names and captions, and a ring from a
// device on the loopback shows.
#include "DoorlinxRig.h"
#include "GuiTestSupport.h"

#include "app/Doorlinx.h"
#include "monitor/cStatusWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

class tst_Smoke : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void windowsAndRing()
    {
        TestSupport::DoorlinxRig rig(1);
        Doorlinx &w = *rig.window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.objectName(), QStringLiteral("Doorlinx"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Doorlinx"));
        QCOMPARE(w.menuBar()->objectName(), QStringLiteral("menuBar"));
        QCOMPARE(w.statusBar()->objectName(), QStringLiteral("statusBar"));
        QVERIFY(rig.widget("cb_device"));
        QVERIFY(rig.widget("pb_accept"));

        // The status window is made at the login, hidden, and shown from its menu entry.
        QVERIFY(QMetaObject::invokeMethod(&w, "loggedIn"));
        cStatusWindow *status = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *s = qobject_cast<cStatusWindow *>(top))
                status = s;
        }
        QVERIFY(status);
        QVERIFY(status->isHidden());
        QCOMPARE(status->windowTitle(), QStringLiteral("Status Window"));
        QAction *statusAction = nullptr;
        for (QAction *a : w.findChildren<QAction *>()) {
            if (a->text() == QLatin1String("&Status Window"))
                statusAction = a;
        }
        QVERIFY(statusAction);
        statusAction->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(status));

        // A modal dialog: the About box, with its caption and its OK button.
        QStringList texts;
        const auto seen = TestSupport::answerModal([&texts](QWidget *modal) {
            for (QLabel *label : modal->findChildren<QLabel *>())
                texts << label->text();
            if (QPushButton *ok = TestSupport::button(modal, QStringLiteral("OK")))
                ok->click();
            else
                modal->close();
        });
        QVERIFY(QMetaObject::invokeMethod(&w, "about"));
        QTRY_VERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("About"));
        QVERIFY(!texts.filter(QStringLiteral("Doorlinx")).isEmpty());

        // A ring from the device over a real socket shows in the main window.
        rig.status(QStringLiteral("4C"), QStringLiteral("1"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("SIP registered"));
        rig.status(QStringLiteral("01"), QStringLiteral("Visitor"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Ringing"));
        QCOMPARE(rig.text("le_ip"), rig.a.address().toString());
    }
};

QTEST_MAIN(tst_Smoke)
#include "tst_smoke.moc"
