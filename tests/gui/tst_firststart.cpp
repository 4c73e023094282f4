// The first-start hint in the status bar: shown while no device is configured, covered by status tips
// and by the bind failure, gone once a device exists.
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "app/Doorlinx.h"
#include "app/FirstStartHelp.h"
#include "base/Translation.h"
#include "base/cPasswordHash.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QUdpSocket>

using TestSupport::answerModal;
using TestSupport::button;
using TestSupport::field;
using TestSupport::freePort;
using TestSupport::Translated;
using TestSupport::WorkDir;

namespace {

// Leaves out the device list, which is what puts the client in its first-start state.
// absentWithDevices appends a list to this text, so it has to end with a newline.
QByteArray clientIni(quint16 port)
{
    return "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(port) + "\n";
}

// Finds the label by object name whether it is shown or not. With devices configured the label
// still exists and is merely hidden, so tests check isVisible and not the pointer.
QLabel *hint(Doorlinx &w)
{
    return w.findChild<QLabel *>(QStringLiteral("lbl_firstStartHint"));
}

// Unlike the hint, the result can be null: a window that starts as a desk has no such button.
// Beside local devices the button exists and is hidden when there is nothing to offer.
QToolButton *gatewayOffer(Doorlinx &w)
{
    return w.findChild<QToolButton *>(QStringLiteral("pb_firstStartGateway"));
}

// Logs the window in with the installation's default password, leaving the offer to change it.
void logIn(Doorlinx &w)
{
    // The answers are set up before the dialogs they are for, because a modal dialog holds up the
    // code that opened it. The one for the password offer is therefore set up inside the login
    // answer, just before OK is clicked.
    auto login = answerModal([](QWidget *dialog) {
        field(dialog, QStringLiteral("le_password"))->setText(QString::fromLatin1(DoorlinxConfig::defaultPassword));
        // "Later", whatever the language: the offer's escape button.
        auto later = answerModal([](QWidget *box) { box->close(); }, 1000);
        button(dialog, QStringLiteral("OK"))->click();
    });
    QMetaObject::invokeMethod(&w, "login");
    // QVERIFY in a helper returns from the helper only. The failure is recorded, but the calling
    // test goes on with its next line.
    QVERIFY(login->seen);
}

// What a menu entry does while the mouse rests on it, and on leaving it.
void hoverMenuEntry(Doorlinx &w, const QString &tip)
{
    // QMainWindow shows the text of a status tip event in its status bar. sendEvent delivers it
    // before returning, so callers can check the bar on the next line.
    QStatusTipEvent shown(tip);
    QApplication::sendEvent(&w, &shown);
}

void leaveMenuEntry(Doorlinx &w)
{
    // An empty tip is how Qt announces that the mouse has left an entry. The braces matter: with
    // parentheses the line would declare a function instead of an object.
    QStatusTipEvent left{QString()};
    QApplication::sendEvent(&w, &left);
}

} // namespace

// The tests share no fields; each has its own WorkDir, settings file and window. Several open
// "Doorlinx.ini" by its bare name, which works because the test's folder is the current directory,
// so the WorkDir has to be created first.
class tst_FirstStart : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row, so a dialog that nobody answered fails the row it belongs to.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void shownWholeWhileEmpty_data()
    {
        // Each row names a locale and the phrases its hint must contain, menu path included, so a
        // translation that renames a menu without renaming it in the hint is noticed.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("names");
        QTest::addRow("English") << "en_US" << QStringList{"Log in", "default password", "Settings > Manage Devices"};
        QTest::addRow("German") << "de_DE"
                                << QStringList{"Anmelden", "Standardpasswort", "Einstellungen > Geräte verwalten"};
    }

    void shownWholeWhileEmpty()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, names);
        // Declared before the window, so the translation is in place when the window's texts are
        // made and is taken back after the window is gone.
        const Translated translated{QLocale(locale)};
        WorkDir dir;
        dir.writeIni(clientIni(freePort()));
        Doorlinx w;
        w.show();
        // Sizes are settled once the window is on screen; the width and height checks below would
        // otherwise measure an unfinished layout.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLabel *label = hint(w);
        QVERIFY(label);
        QVERIFY(label->isVisible());
        // The hint is a label in the bar, not a message. A message would cover it, so the bar must
        // have none.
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

    void helpPlace_data()
    {
        // The files are created empty below the test's folder. `readme` is the path expected in
        // the result, and an empty one means that none is to be reported.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("readme");
        QTest::addColumn<QString>("source"); // the README the program was built from
        // A README lies in the folder too, yet none is expected: where a manual page is found, it
        // is the one place named. The page counts with and without the .gz ending, as this row and
        // the next show.
        QTest::addRow("installed manual page")
            << QStringList{"usr/share/man/man1/doorlinx.1.gz", "README.md"} << "usr/bin" << true << ""
            << "";
        QTest::addRow("uncompressed manual page")
            << QStringList{"usr/share/man/man1/doorlinx.1"} << "usr/bin" << true << ""
            << "";
        QTest::addRow("source build") << QStringList{"src/README.md"} << "src/build" << false << "src/README.md"
                                      << "";
        // Nothing near tmp/build leads to the README, so it is found through the path known from
        // the build. In "source build" that path is empty and the README is found one folder above
        // the program.
        QTest::addRow("build folder outside the source tree")
            << QStringList{"src/README.md"} << "tmp/build" << false << "src/README.md"
            << "src/README.md";
        QTest::addRow("installed README only") << QStringList{"opt/share/doc/doorlinx/README.md"} << "opt/bin" << false
                                               << "opt/share/doc/doorlinx/README.md"
                                               << "";
        // The path from the build is given, but no file lies there, as on a machine that has only
        // the program. The path must then be dropped and not shown to the user.
        QTest::addRow("neither") << QStringList{} << "opt/bin" << false << ""
                                 << "src/README.md";
    }

    // The hint names the manual page where one is installed, else where the README is.
    void helpPlace()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, programDir);
        QFETCH(bool, manual);
        QFETCH(QString, readme);
        QFETCH(QString, source);
        WorkDir dir;
        const QDir root(dir.path());
        for (const QString &file : files) {
            QVERIFY(root.mkpath(QFileInfo(file).path()));
            QFile f(root.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The folder has to exist even though no program lies in it, because places are worked out
        // relative to it: from usr/bin, ../share/man leads to usr/share/man.
        QVERIFY(root.mkpath(programDir));
        const QString program = root.filePath(programDir);
        // Only the roots below the test's folder, so the machine's own manual pages do not count.
        const QStringList roots{QDir(program).absoluteFilePath(QStringLiteral("../share/man")),
                                root.filePath(QStringLiteral("usr/share/man"))};
        // An empty source is passed on as an empty string. Joined to the root it would name the
        // test's folder, which exists, and could be taken for a find.
        const FirstStartHelp::Place place =
            FirstStartHelp::find(program, roots, source.isEmpty() ? QString() : root.filePath(source));
        QCOMPARE(place.manualPage, manual);
        // The expected path is made canonical because the temporary folder may itself be reached
        // through a symbolic link. The empty case is kept apart, as the root's own path would come
        // out of it otherwise.
        const QString expected = readme.isEmpty()
                                     ? QString()
                                     : QDir::toNativeSeparators(QFileInfo(root.filePath(readme)).canonicalFilePath());
        QCOMPARE(place.readme, expected);
        const QString text = FirstStartHelp::hintText(place);
        // A manual page is named only where there is one.
        QCOMPARE(text.contains(QStringLiteral("'man doorlinx'")), manual);
        if (!readme.isEmpty())
            QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Settings > Manage Devices")));
        // Logged in, the password is no longer the question.
        const QString after = FirstStartHelp::hintText(place, nullptr, 0, true);
        QVERIFY2(!after.contains(QStringLiteral("Log in")) &&
                     after.contains(QStringLiteral("Settings > Manage Devices")),
                 qPrintable(after));
    }

    // However little room the bar leaves, the README's name stays whole; its folders give way first.
    void helpPathKeepsTheFileName_data()
    {
        // The room is a width in pixels, measured with the font metrics passed alongside. 0 is the
        // extreme case, where even the file name does not fit and must be shown all the same.
        QTest::addColumn<int>("room");
        QTest::addRow("room for all") << 2000;
        QTest::addRow("room for the name only") << 0;
        QTest::addRow("some folders") << 300;
    }

    void helpPathKeepsTheFileName()
    {
        QFETCH(int, room);
        const QFontMetrics metrics(QApplication::font());
        const QString path = QDir::toNativeSeparators(QStringLiteral("/home/operator/sources/doorlinx/README.md"));
        // The place is made up by hand, without a manual page, so no file has to exist. This tests
        // the shortening of the path alone, not the search for it.
        const QString text = FirstStartHelp::hintText(FirstStartHelp::Place{false, path}, &metrics, room);
        const QString shown = text.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(shown.contains(QStringLiteral("README.md")), qPrintable(shown));
        // How much of the path fits into 300 pixels depends on the machine's font, so that row
        // checks the file name only. The full path is demanded just where there is ample room.
        if (room >= 2000)
            QVERIFY2(shown.contains(path), qPrintable(shown));
    }

    void passwordChangeOffer_data()
    {
        // The answer is the text of the button to press in the offer. It is empty for the own
        // password, where no offer should open.
        QTest::addColumn<bool>("withDefault");
        QTest::addColumn<QString>("answer");
        QTest::addRow("default password, Later") << true << "Later";
        QTest::addRow("default password, change") << true << "Change Password...";
        QTest::addRow("own password") << false << "";
    }

    // After a login with the installation's default password a change is offered, once.
    void passwordChangeOffer()
    {
        QFETCH(bool, withDefault);
        QFETCH(QString, answer);
        WorkDir dir;
        const QString own = QStringLiteral("mine1234");
        const QString salt = cPasswordHash::generateSalt();
        dir.writeIni(clientIni(freePort()));
        {
            // The own password is stored in all rows, so the default one is tried beside it. The
            // hash must be made with the same salt that is stored. The enclosing block ends the
            // QSettings object, which writes the file before the window reads it.
            QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Pass/userpass"), cPasswordHash::hashPassword(own, salt));
            ini.setValue(QStringLiteral("Pass/userSalt"), salt);
        }
        Doorlinx w;
        w.show();
        const QString password = withDefault ? QString::fromLatin1(DoorlinxConfig::defaultPassword) : own;
        QStringList titles;
        // Runs a whole login and notes the titles of the dialogs that follow it. It hides the
        // function of the same name above, which closes the offer without recording anything. The
        // test calls it twice, so `titles` has to be emptied in between.
        const auto logIn = [&] {
            auto login = answerModal([&](QWidget *dialog) {
                field(dialog, QStringLiteral("le_password"))->setText(password);
                // The offer opens after the login dialog has closed.
                auto offer = answerModal(
                    [&](QWidget *box) {
                        titles << box->windowTitle();
                        // Set up before it is known whether the change dialog will open. After
                        // "Later" it does not, and this answer stays waiting; that is why the test
                        // calls stopAnswering before the second login.
                        auto change = answerModal([&](QWidget *changeDialog) {
                            titles << changeDialog->windowTitle();
                            // Cancelled, so the password stays as it is and the second login can
                            // use the same one.
                            qobject_cast<QDialog *>(changeDialog)->reject();
                        });
                        if (QPushButton *pressed = button(box, answer))
                            pressed->click();
                        else
                            box->close();
                    },
                    1000);
                button(dialog, QStringLiteral("OK"))->click();
            });
            QMetaObject::invokeMethod(&w, "login");
            QVERIFY(login->seen);
        };
        logIn();
        // The offer opens after login has closed its dialog, so it may still be on its way when
        // the call returns. The wait gives it time, and in the own password row gives a wrong
        // offer time to appear.
        QTest::qWait(200);
        if (withDefault) {
            QCOMPARE(titles.value(0), QStringLiteral("Change Password"));
            // "Later" leaves the offer's own title; "Change Password..." adds that of the dialog
            // it opens, which makes two.
            QCOMPARE(titles.size(), answer == QLatin1String("Later") ? 1 : 2);
        } else {
            QVERIFY(titles.isEmpty());
        }
        QMetaObject::invokeMethod(&w, "logout");
        // The answers for a change dialog or an offer that did not come would take the next login.
        TestSupport::stopAnswering();
        titles.clear();
        logIn();
        QTest::qWait(1200);
        QVERIFY2(titles.isEmpty(), qPrintable(titles.join(u',')));
        // The mark is set by making the offer, not by logging in. With an own password it stays
        // unset, which reads as false, so the offer is still open for a later login with the
        // default one.
        QCOMPARE(QSettings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("FirstStart/passwordChangeOffered"))
                     .toBool(),
                 withDefault);
    }

    // Beside local devices the hint offers a gateway: on the hint's second line, never over it or the
    // login label, the whole text or its start with the whole in the tool tip, a button to a screen
    // reader; a desk has nothing to offer there.
    void gatewayOffered_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("text");
        QTest::addRow("English") << "en_US" << false << "Or connect to a gateway...";
        QTest::addRow("English, logged in") << "en_US" << true << "Or connect to a gateway...";
        QTest::addRow("German") << "de_DE" << false << "Oder ein Gateway...";
        QTest::addRow("German, logged in") << "de_DE" << true << "Oder ein Gateway...";
    }

    void gatewayOffered()
    {
        QFETCH(QString, locale);
        QFETCH(bool, loggedIn);
        QFETCH(QString, text);
        const Translated translated{QLocale(locale)};
        WorkDir dir;
        dir.writeIni(clientIni(freePort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (loggedIn)
            logIn(w);
        QToolButton *offer = gatewayOffer(w);
        QVERIFY(offer);
        // Logging in changes the hint's text and with it the layout, so the button is given time
        // to settle into its place.
        QTRY_VERIFY(offer->isVisible());
        QCOMPARE(offer->accessibleName(), text);
        // Takes the whole text or a shortened one. A text cut to "Or connect…" loses its last
        // character, the ellipsis, and "Or connect" must then be the start of the full text.
        QVERIFY2(text.startsWith(offer->text().chopped(1)) || offer->text() == text, qPrintable(offer->text()));
        QVERIFY(offer->toolTip().contains(QLatin1String("Site...")) ||
                offer->toolTip().contains(QLatin1String("Standort")));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(offer);
        QCOMPARE(iface->role(), QAccessible::Button);
        // The accessible role alone does not make the button usable without a mouse; it must be
        // able to take the keyboard focus as well.
        QVERIFY(offer->focusPolicy() != Qt::NoFocus);
        // Inside the bar, below the hint's first line, past the end of its second.
        QStatusBar *bar = w.statusBar();
        const QRect at = offer->geometry();
        QVERIFY2(bar->rect().contains(at),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
        QLabel *label = hint(w);
        // The hint's corner is mapped into the status bar, whose coordinates the button's and the
        // login label's geometry are compared in. Without the mapping the rectangles would not
        // share an origin.
        const QRect hintAt(label->mapTo(bar, QPoint()), label->size());
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        // Logged in, the line about the password is gone and one line remains. The button still
        // belongs at the height of the second line, which is why that height is computed and not
        // read from the text.
        QCOMPARE(lines.size(), loggedIn ? 1 : 2);
        // The top of the label, its inner margin and one line: with a label at 4, no margin and a
        // spacing of 16 the second line starts at 20, and the button's centre has to lie from 20
        // to 35.
        const int secondLine = hintAt.top() + label->contentsRect().top() + metrics.lineSpacing();
        QVERIFY2(at.center().y() >= secondLine && at.center().y() < secondLine + metrics.lineSpacing(),
                 qPrintable(QStringLiteral("%1..%2 for a line at %3").arg(at.top()).arg(at.bottom()).arg(secondLine)));
        // With two lines the button must start beyond the end of the second line's text, measured
        // in the label's font. With one line there is nothing beside it to cover.
        if (lines.size() > 1)
            QVERIFY(at.left() >= hintAt.left() + label->contentsRect().left() + metrics.horizontalAdvance(lines.at(1)));
        // The login label: the bar's other label, to the right.
        QLabel *login = nullptr;
        // The login label is picked by its place, as a visible label that starts further right
        // than the hint. Another visible label to the right would make this choice ambiguous.
        for (QLabel *candidate : bar->findChildren<QLabel *>()) {
            if (candidate != label && candidate->isVisible() && candidate->geometry().left() > hintAt.left())
                login = candidate;
        }
        QVERIFY(login);
        const QFontMetrics loginMetrics(login->font());
        // The label can be taller than its text, so one line of its font from the top is taken as
        // the text's area. The check then takes two more pixels off the bottom, so a touch at the
        // edge is not counted as an overlap.
        const QRect loginText(login->geometry().topLeft(), QSize(login->width(), loginMetrics.height()));
        QVERIFY2(!at.intersects(loginText.adjusted(0, 0, 0, -2)),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, the offer at %6,%7 %8x%9")
                                .arg(login->text())
                                .arg(loginText.x())
                                .arg(loginText.y())
                                .arg(loginText.width())
                                .arg(loginText.height())
                                .arg(at.x())
                                .arg(at.y())
                                .arg(at.width())
                                .arg(at.height())));
        // The form above keeps its call buttons.
        auto *call = w.findChild<QPushButton *>(QStringLiteral("pb_call"));
        QVERIFY(call->geometry().bottom() < w.centralWidget()->height());
    }

    void noGatewayOfferedOnADesk()
    {
        WorkDir dir;
        dir.writeIni("[Site]\nsource=broker\ndeskName=Guard Room\n[Broker]\nhost=127.0.0.1\nport=" +
                     QByteArray::number(freePort()) + '\n');
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The button must not exist at all, which is stricter than being hidden. Nothing was set
        // to listen on the configured port, so the window also has to come up without a broker.
        QVERIFY(!gatewayOffer(w));
    }

    // The offer leads to Settings > Site... with the gateway chosen, behind the login as that is;
    // nothing is stored until OK.
    void gatewayOfferOpensSite_data()
    {
        // The two rows cover both ways to the dialog and both ways out of it: through the login
        // and cancelled, and directly and accepted.
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("accept");
        QTest::addRow("logged out, cancelled") << false << false;
        QTest::addRow("logged in, chosen") << true << true;
    }

    void gatewayOfferOpensSite()
    {
        QFETCH(bool, loggedIn);
        QFETCH(bool, accept);
        WorkDir dir;
        dir.writeIni(clientIni(freePort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (loggedIn)
            logIn(w);
        QStringList titles;
        bool gatewayChosen = false;
        // Answers the Site dialog. The radio button is read before anything is touched, so it
        // shows what the offer chose and not what the test did. Cancelling returns early and
        // leaves the fields as they were.
        const auto site = [&](QWidget *dialog) {
            titles << dialog->windowTitle();
            gatewayChosen = dialog->findChild<QRadioButton *>(QStringLiteral("rb_broker"))->isChecked();
            if (!accept) {
                qobject_cast<QDialog *>(dialog)->reject();
                return;
            }
            field(dialog, QStringLiteral("le_deskName"))->setText(QStringLiteral("Guard Room"));
            field(dialog, QStringLiteral("le_host"))->setText(QStringLiteral("broker.example"));
            button(dialog, QStringLiteral("OK"))->click();
        };
        std::shared_ptr<TestSupport::ModalSeen> first;
        // Logged in, Site is the first dialog to come. Logged out, the chain is login, password
        // offer, then Site, and each answer sets up the next one just before the click that leads
        // on.
        if (loggedIn) {
            first = answerModal(site);
        } else {
            first = answerModal([&](QWidget *dialog) {
                titles << dialog->windowTitle();
                field(dialog, QStringLiteral("le_password"))
                    ->setText(QString::fromLatin1(DoorlinxConfig::defaultPassword));
                auto later = answerModal(
                    [&](QWidget *box) {
                        auto next = answerModal(site);
                        button(box, QStringLiteral("Later"))->click();
                    },
                    1000);
                button(dialog, QStringLiteral("OK"))->click();
            });
        }
        QTRY_VERIFY(gatewayOffer(w)->isVisible());
        gatewayOffer(w)->click();
        QVERIFY(first->seen);
        // Logged out, two titles are expected although three dialogs open, because the password
        // offer's title is not recorded. The count is polled, as Site may open after the click has
        // returned.
        QTRY_COMPARE(titles.size(), loggedIn ? 1 : 2);
        QCOMPARE(titles.last(), QStringLiteral("Site"));
        if (!loggedIn)
            QCOMPARE(titles.first(), QStringLiteral("Login"));
        QVERIFY(gatewayChosen);
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        // After cancelling, the key must be missing altogether, which reads as an empty string. A
        // stored "broker" would turn the next start into a desk.
        QCOMPARE(ini.value(QStringLiteral("Site/source")).toString(), accept ? QStringLiteral("broker") : QString());
        if (accept)
            QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("The site changes at the next start"));
    }

    void comesBackAfterStatusTip()
    {
        WorkDir dir;
        dir.writeIni(clientIni(freePort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Taken while the two-line hint is showing, as the height the bar must keep when a
        // one-line tip covers it.
        const int barHeight = w.statusBar()->height();
        hoverMenuEntry(w, QStringLiteral("Closes the application"));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Closes the application"));
        // Checked before events are processed: hint and button must give way together with the
        // message, so the tip is not drawn over them even for a moment.
        QVERIFY(!hint(w)->isVisible());
        QVERIFY(!gatewayOffer(w)->isVisible());
        QCoreApplication::processEvents();
        // The bar keeps its height under the tip, so the form does not move at every menu entry.
        QCOMPARE(w.statusBar()->height(), barHeight);
        leaveMenuEntry(w);
        QVERIFY(hint(w)->isVisible());
        QVERIFY(gatewayOffer(w)->isVisible());
        QCOMPARE(w.statusBar()->currentMessage(), QString());
    }

    void bindFailureWins()
    {
        WorkDir dir;
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // The port comes from the socket that holds it, so the window's bind is sure to fail.
        // `holder` has to stay open for the whole test.
        dir.writeIni(clientIni(holder.localPort()));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString failure = w.statusBar()->currentMessage();
        QVERIFY2(failure.contains(QString::number(holder.localPort())), qPrintable(failure));
        QVERIFY(!hint(w)->isVisible());
        QVERIFY(!gatewayOffer(w)->isVisible());
        // Showing a tip replaces the bar's message, and leaving the entry clears it. The failure
        // therefore has to be put back by the window, and it must be the failure that returns, not
        // the hint, although no device is configured.
        hoverMenuEntry(w, QStringLiteral("Logout"));
        leaveMenuEntry(w);
        QCOMPARE(w.statusBar()->currentMessage(), failure);
        QVERIFY(!hint(w)->isVisible());
        QVERIFY(!gatewayOffer(w)->isVisible());
    }

    void absentWithDevices()
    {
        WorkDir dir;
        // One device is enough to end the first-start state. The values are the ones
        // goesWhenTheFirstDeviceIsAdded types into the dialog, so both tests arrive at the same
        // list, one from the file and one by hand.
        dir.writeIni(clientIni(freePort()) +
                     TestSupport::deviceListIni({{QStringLiteral("Door"), QStringLiteral("127.0.0.5"),
                                                  QStringLiteral("5070"), QStringLiteral("1234")}}));
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!hint(w)->isVisible());
        // Its room goes too: the bar is lower than the two lines of the hint.
        QVERIFY(w.statusBar()->height() < hint(w)->sizeHint().height());
        // Leaving a tip brings the hint back in an empty window. With a device configured, the
        // same steps must not uncover it.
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
        // Two dialogs deep: the answer for the inner one is set up before the click that opens it.
        // That click returns when the inner dialog has closed, so Close is pressed with the device
        // already added.
        auto manage = answerModal([](QWidget *modal) {
            auto add = answerModal([](QWidget *addDialog) {
                field(addDialog, QStringLiteral("le_name"))->setText(QStringLiteral("Door"));
                field(addDialog, QStringLiteral("le_ip"))->setText(QStringLiteral("127.0.0.5"));
                field(addDialog, QStringLiteral("le_port"))->setText(QStringLiteral("5070"));
                field(addDialog, QStringLiteral("le_passcode"))->setText(QStringLiteral("1234"));
                button(addDialog, QStringLiteral("Add"))->click();
            });
            // The ampersand marks the shortcut key and is part of the text Qt keeps for the
            // button, so it is given here as well.
            button(modal, QStringLiteral("&Add Device"))->click();
            button(modal, QStringLiteral("Close"))->click();
        });
        QMetaObject::invokeMethod(&w, "manageDevices");
        QCOMPARE(manage->title, QStringLiteral("Manage Devices"));
        QVERIFY(!hint(w)->isVisible());
        QVERIFY(!gatewayOffer(w)->isVisible());
        // Hiding the label takes effect at once, as checked above, but the bar gets its new height
        // with the next layout pass. That is why the height is polled and not compared directly.
        QTRY_VERIFY_WITH_TIMEOUT(w.statusBar()->height() < hint(w)->sizeHint().height(), 2000);
    }
};

// Supplies a main with a QApplication, which widgets need. The include below brings in the
// meta-object code for a class declared in a source file; without it the binary would not link.
QTEST_MAIN(tst_FirstStart)
#include "tst_firststart.moc"
