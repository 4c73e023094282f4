// The first-start hint in the status bar: shown while no device is configured, covered by status tips
// and by the bind failure, gone once a device exists.
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "app/Doorlinx.h"
#include "base/Translation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTranslator>
#include <QUdpSocket>

using TestSupport::answerModal;
using TestSupport::button;
using TestSupport::field;
using TestSupport::freePort;
using TestSupport::Translated;
using TestSupport::WorkDir;

namespace {

// Holds no device list, so a window started from it has no devices. The closing line break
// matters: absentWithDevices appends the device section directly behind it.
QByteArray clientIni(quint16 port)
{
    return "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(port) + "\n";
}

QLabel *hint(Doorlinx &w)
{
    return w.findChild<QLabel *>(QStringLiteral("lbl_firstStartHint"));
}

// What a menu entry does while the mouse rests on it, and on leaving it.
void hoverMenuEntry(Doorlinx &w, const QString &tip)
{
    QStatusTipEvent shown(tip);
    QApplication::sendEvent(&w, &shown);
}

void leaveMenuEntry(Doorlinx &w)
{
    // An empty tip is how Qt reports that the pointer has left an entry. The braces are needed, as
    // round brackets around QString() would declare a function here instead of an event.
    QStatusTipEvent left{QString()};
    QApplication::sendEvent(&w, &left);
}

} // namespace

class tst_FirstStart : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void shownWholeWhileEmpty_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("names");
        // The texts the hint must name. Only the menu path changes with the language; the other
        // two are expected unchanged in German.
        QTest::addRow("English") << "en_US" << QStringList{"Login", "Settings > Manage Devices", "man doorlinx"};
        QTest::addRow("German") << "de_DE" << QStringList{"Login", "Einstellungen > Geräte verwalten", "man doorlinx"};
    }

    void shownWholeWhileEmpty()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, names);
        // Set up before the window, so that its texts are made in this language, and destroyed
        // after it, being declared first.
        const Translated translated{QLocale(locale)};
        WorkDir dir;
        // The port has to be free: a failed bind would put its message in the status bar and cover
        // the hint, as bindFailureWins shows.
        dir.writeIni(clientIni(freePort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLabel *label = hint(w);
        QVERIFY(label);
        QVERIFY(label->isVisible());
        // The hint is a widget in the bar and not a message. QStatusBar hides such widgets while a
        // temporary message shows, which is how tips and the bind failure cover it.
        QCOMPARE(w.statusBar()->currentMessage(), QString());
        for (const QString &name : names)
            QVERIFY2(label->text().contains(name), qPrintable(label->text()));
        // Where the password is written, never the password.
        QVERIFY(!label->text().contains(QString::fromLatin1(DoorlinxConfig::defaultPassword)));
        // Whole: no line cut at the side or the bottom, and the form above keeps its call buttons.
        QVERIFY2(label->width() >= label->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
        QVERIFY(label->height() >= label->sizeHint().height());
        auto *call = w.findChild<QPushButton *>(QStringLiteral("pb_call"));
        QVERIFY(call->geometry().bottom() < w.centralWidget()->height());
    }

    void comesBackAfterStatusTip()
    {
        WorkDir dir;
        dir.writeIni(clientIni(freePort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int barHeight = w.statusBar()->height();
        hoverMenuEntry(w, QStringLiteral("Closes the application"));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Closes the application"));
        QVERIFY(!hint(w)->isVisible());
        // Gives the layout a chance to react to the hidden label. Without this the height would be
        // compared before the bar could have shrunk.
        QCoreApplication::processEvents();
        // The bar keeps its height under the tip, so the form does not move at every menu entry.
        QCOMPARE(w.statusBar()->height(), barHeight);
        leaveMenuEntry(w);
        QVERIFY(hint(w)->isVisible());
        QCOMPARE(w.statusBar()->currentMessage(), QString());
    }

    void bindFailureWins()
    {
        WorkDir dir;
        // Keeps the port taken for the whole test, so the window cannot bind it. Port 0 in bind()
        // lets the system choose one, and localPort() then tells which to write to the file.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        dir.writeIni(clientIni(holder.localPort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString failure = w.statusBar()->currentMessage();
        QVERIFY2(failure.contains(QString::number(holder.localPort())), qPrintable(failure));
        QVERIFY(!hint(w)->isVisible());
        // The tip replaces the failure message in the bar. On leaving the entry the failure has to
        // return, neither an empty bar nor the hint, although no device is configured.
        hoverMenuEntry(w, QStringLiteral("Logout"));
        leaveMenuEntry(w);
        QCOMPARE(w.statusBar()->currentMessage(), failure);
        QVERIFY(!hint(w)->isVisible());
    }

    void absentWithDevices()
    {
        WorkDir dir;
        dir.writeIni(clientIni(freePort()) +
                     TestSupport::deviceListIni({{QStringLiteral("Door"), QStringLiteral("127.0.0.5"),
                                                  QStringLiteral("5070"), QStringLiteral("1234")}}));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!hint(w)->isVisible());
        // Its room goes too: the bar is lower than the two lines of the hint.
        QVERIFY(w.statusBar()->height() < hint(w)->sizeHint().height());
        // Leaving a menu entry is what brings the hint back in an empty list, so with a device
        // present it must be tried as well.
        hoverMenuEntry(w, QStringLiteral("Closes the application"));
        leaveMenuEntry(w);
        QVERIFY(!hint(w)->isVisible());
    }

    void goesWhenTheFirstDeviceIsAdded()
    {
        WorkDir dir;
        dir.writeIni(clientIni(freePort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(hint(w)->isVisible());
        // Each answer is set up before the click or call that opens its dialog, because a modal
        // dialog holds up the caller until it closes. So the inner answer is registered first,
        // then Add Device is clicked, and Close is reached only once the add dialog is done.
        auto manage = answerModal([](QWidget *modal) {
            auto add = answerModal([](QWidget *addDialog) {
                field(addDialog, QStringLiteral("le_name"))->setText(QStringLiteral("Door"));
                field(addDialog, QStringLiteral("le_ip"))->setText(QStringLiteral("127.0.0.5"));
                field(addDialog, QStringLiteral("le_port"))->setText(QStringLiteral("5070"));
                field(addDialog, QStringLiteral("le_passcode"))->setText(QStringLiteral("1234"));
                button(addDialog, QStringLiteral("Add"))->click();
            });
            button(modal, QStringLiteral("&Add Device"))->click();
            button(modal, QStringLiteral("Close"))->click();
        });
        QMetaObject::invokeMethod(&w, "manageDevices");
        // The recorded title shows that the manage dialog really appeared and was the one
        // answered.
        QCOMPARE(manage->title, QStringLiteral("Manage Devices"));
        // The label is hidden at once, but the bar gives up its room only when the layout runs
        // again from the event loop. The height is therefore polled for up to two seconds.
        QVERIFY(!hint(w)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.statusBar()->height() < hint(w)->sizeHint().height(), 2000);
    }
};

QTEST_MAIN(tst_FirstStart)
#include "tst_firststart.moc"
