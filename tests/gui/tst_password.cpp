/*
 * Tests the admin password from its hash up to the main window. The digest and salt tests call
 * cPasswordHash directly, the login and change tests drive one dialog with a default password,
 * digest and salt handed in, and the slot tests start a whole Doorlinx window and look into
 * Doorlinx.ini. A modal dialog blocks its caller, so the answer is arranged with answerModal
 * before the click or call that opens it, and settle() afterwards ends an answer that was not
 * needed. Each test and data row gets its own work directory, so no stored password carries over.
 */
#include "GuiTestSupport.h"

#include "DoorlinxConfig.h"
#include "admin/cChangePasswordDialog.h"
#include "admin/cLoginDialog.h"
#include "app/Doorlinx.h"
#include "base/Ini.h"
#include "base/cPasswordHash.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QUdpSocket>

using namespace TestSupport;

namespace {

// Lets a short-lived answerModal end, so it cannot answer a later dialog.
void settle()
{
    QCoreApplication::processEvents();
}

// Catches a message box opened inside the next synchronous call, or nothing (see settle()).
std::shared_ptr<ModalSeen> catchBox(std::shared_ptr<QMessageBox::Icon> icon = {})
{
    // The icon is held by a shared pointer, copied into the lambda, so it stays valid however long
    // the catcher lives. Without one the box is still closed and just its icon goes unrecorded.
    return answerModal(
        [icon](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal); box && icon)
                *icon = box->icon();
            // Closing the box is what lets the blocked click() or slot call return to the test.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        },
        0);
}

QString loginState(QMainWindow *window)
{
    // Gives the first status bar label that starts with "Logged", or an empty string, which
    // matches neither state. The texts end in a blank that the comparisons must keep.
    for (QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
        if (label->text().startsWith(QLatin1String("Logged")))
            return label->text();
    }
    return QString();
}

// Runs the main window's login with `password`; true when it logged in. Logs out again.
bool loginWith(QMainWindow *window, const QString &password)
{
    auto dialog = answerModal([password](QWidget *modal) {
        field(modal, QStringLiteral("le_password"))->setText(password);
        // Has to be arranged before the click: a refusal box keeps click() from returning, so
        // nothing after it could close the box.
        auto error = answerModal({}, 0); // the refusal, if any, opens inside click()
        button(modal, QStringLiteral("OK"))->click();
        // A dialog still visible after OK was refused. It is closed here, since the main window's
        // login does not return before it is.
        if (modal->isVisible())
            qobject_cast<QDialog *>(modal)->reject();
    });
    QMetaObject::invokeMethod(window, "login");
    settle(); // ends the refusal catcher when nothing was refused
    // The title check makes sure it was the login dialog that was answered. The state is read
    // before the logout below, which would reset it.
    const bool in = dialog->title == QLatin1String("Login") && loginState(window) == QLatin1String("Logged In ");
    // Done after a refusal too, so the next call starts logged out in either case.
    QMetaObject::invokeMethod(window, "logout");
    return in;
}

// The salt must stay the one that login() and change() hand to their dialogs, or the own password
// would no longer match. Computed before main(), so hashPassword() has to work without an
// application object.
const QString digestOfOwn = cPasswordHash::hashPassword(QStringLiteral("own1pass"), QStringLiteral("0123456789abcdef"));

} // namespace

// Tests whose names start with "slot" go through the main window's slots and the INI file; the
// others need neither.
class tst_Password final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void knownDigests_data();
    void knownDigests();
    void saltIsPrintableAndFresh();

    void login_data();
    void login();
    void change_data();
    void change();

    void slotLoginDefaults_data();
    void slotLoginDefaults();
    void slotChangeWritesKeys();
    void slotSaltRoundTrip();

private:
    std::unique_ptr<WorkDir> work;
};

void tst_Password::init()
{
    work = std::make_unique<WorkDir>();
}

void tst_Password::cleanup()
{
    QVERIFY(noModalLeft());
    // Released here so that the old directory is gone before the next init(). The assignment there
    // would build the new one first.
    work.reset();
}

void tst_Password::knownDigests_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("digest");

    // Worked out apart from the program (Python hashlib): SHA-1 25 times over
    // salt[:8] + password + salt[-8:], the texts as Latin-1 with '?' for anything outside it.
    QTest::addRow("16-character salt") << "%kels946"
                                       << "ABCDEFGH12345678"
                                       << "b7c4ac86f24f97589e1a6d284f9a357285b35821";
    // Both the first and the last 8 characters of so short a salt are the whole of it, so the text
    // hashed first is "abcdoorabc".
    QTest::addRow("short salt used whole twice") << "door"
                                                 << "abc"
                                                 << "ab8fe1a343c37c016f7a4f83511b6abb34136600";
    QTest::addRow("empty salt") << "door"
                                << ""
                                << "106760f06bb27b96febd80f64b84f20a27604361";
    // The 9 characters give "k3y!k3y!" in front and "3y!k3y!Z" behind. The a-umlaut exists in
    // Latin-1 and is kept; the euro sign does not and becomes "?".
    QTest::addRow("9-character salt, halves overlap, non-Latin-1 as ?")
        << QStringLiteral("p\u00e4\u20acx") << "k3y!k3y!Z"
        << "cb4962dce39929a428ae6236414e0713e37e801c";
    // The salt has 16 characters and ends in a blank, so trimming it anywhere would change the
    // digest.
    QTest::addRow("blanks and separators") << "a b;"
                                           << "~ ~ ~ ~ ~ ~ ~ ~ "
                                           << "d0a92e2604ffff6b31b670a63ce71b002d7c3f2a";
}

void tst_Password::knownDigests()
{
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QString, digest);
    QCOMPARE(cPasswordHash::hashPassword(password, salt), digest);
}

void tst_Password::saltIsPrintableAndFresh()
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString salt = cPasswordHash::generateSalt();
        QCOMPARE(salt.size(), 16);
        // 32 to 126 is the range from blank to tilde, so a salt can be stored as plain text in the
        // INI file.
        for (QChar c : salt)
            QVERIFY2(c.unicode() >= 32 && c.unicode() <= 126, qPrintable(QString::number(c.unicode())));
        seen.insert(salt);
    }
    // All within the same second: the old time-seeded salt would repeat here.
    QCOMPARE(seen.size(), 200);
    // With the same salt, a difference in the case of one letter must give another digest.
    QVERIFY(cPasswordHash::hashPassword(QStringLiteral("pass"), QStringLiteral("0123456789abcdef")) !=
            cPasswordHash::hashPassword(QStringLiteral("pasS"), QStringLiteral("0123456789abcdef")));
}

void tst_Password::login_data()
{
    QTest::addColumn<QString>("defaultPassword");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("accepted");

    const QString salt = QStringLiteral("0123456789abcdef");
    QTest::addRow("no own password, default") << "%kels946"
                                              << ""
                                              << "%kels946" << true;
    QTest::addRow("no own password, other") << "%kels946"
                                            << ""
                                            << "own1pass" << false;
    QTest::addRow("no own password, empty") << "%kels946"
                                            << ""
                                            << "" << false;
    QTest::addRow("own password") << "%kels946" << digestOfOwn << "own1pass" << true;
    // Setting an own password does not shut out the default one; both are accepted from then on.
    QTest::addRow("default after a change") << "%kels946" << digestOfOwn << "%kels946" << true;
    QTest::addRow("wrong password") << "%kels946" << digestOfOwn << "own1pasS" << false;
    QTest::addRow("3 characters even if default") << "abc"
                                                  << ""
                                                  << "abc" << false;
    // The digest matches here, so the refusal comes from the length alone. With the next two rows
    // this fixes the limit: 1 and 3 characters are refused, 4 are accepted.
    QTest::addRow("1 character even if own")
        << "%kels946" << cPasswordHash::hashPassword(QStringLiteral("x"), salt) << "x" << false;
    QTest::addRow("3 characters even if own")
        << "%kels946" << cPasswordHash::hashPassword(QStringLiteral("xyz"), salt) << "xyz" << false;
    QTest::addRow("4 characters own") << "%kels946" << cPasswordHash::hashPassword(QStringLiteral("wxyz"), salt)
                                      << "wxyz" << true;
}

void tst_Password::login()
{
    QFETCH(QString, defaultPassword);
    QFETCH(QString, digest);
    QFETCH(QString, entered);
    QFETCH(bool, accepted);

    cLoginDialog dialog(defaultPassword, digest, QStringLiteral("0123456789abcdef"));
    QSignalSpy spy(&dialog, &cLoginDialog::loginAccepted);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Login"));
    QLineEdit *password = field(&dialog, QStringLiteral("le_password"));
    QCOMPARE(dialog.focusWidget(), password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // QLineEdit cuts a longer text down to this length, even one given by setText(). Entries in
    // the data table must therefore have at most 8 characters, or the comparison of the kept text
    // after a refusal would fail.
    QCOMPARE(password->maxLength(), 8);
    password->setText(entered);

    auto icon = std::make_shared<QMessageBox::Icon>(QMessageBox::NoIcon);
    // Set up before the click, because an error box would block inside it.
    auto box = catchBox(icon);
    button(&dialog, QStringLiteral("OK"))->click();
    // When the password was accepted no box has opened, and this ends the waiting catcher.
    settle();
    // Accepting means one signal, a closed dialog and no box; refusing means the opposite of all
    // three.
    QCOMPARE(spy.count(), accepted ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(box->seen, !accepted);
    if (!accepted) {
        QCOMPARE(box->title, QStringLiteral("Password Error"));
        QCOMPARE(box->text, QStringLiteral("The password entered is invalid."));
        QCOMPARE(*icon, QMessageBox::Critical);
        // A refused entry stays in the field.
        QCOMPARE(password->text(), entered);
    }
}

void tst_Password::change_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("message"); // empty: changed

    const QString tooShort = QStringLiteral("The new password must be at least 4 characters long.");
    const QString invalid = QStringLiteral("The new password entered is invalid.");
    const QString mismatch = QStringLiteral("The repeated password does not match.");
    const QString oldInvalid = QStringLiteral("The old password entered is invalid.");

    // Each row also fails every later check, so only the order picks the message.
    QTest::addRow("3 characters first") << "abc"
                                        << "x"
                                        << "bad" << tooShort;
    // Four characters long, so the length check passes, but the a-umlaut lies above 126, the end
    // of the allowed range.
    QTest::addRow("umlaut") << QStringLiteral("p\u00e4ss") << "x"
                            << "bad" << invalid;
    // The same from the other side: a tab has code 9, below the blank at 32.
    QTest::addRow("tab") << "ab\tc"
                         << "x"
                         << "bad" << invalid;
    QTest::addRow("differs in case") << "Secret1"
                                     << "secret1"
                                     << "bad" << mismatch;
    // New password and repetition are in order from here on, so the old password alone decides.
    QTest::addRow("wrong old") << "Secret1"
                               << "Secret1"
                               << "wrong!!" << oldInvalid;
    QTest::addRow("old of 3 characters") << "Secret1"
                                         << "Secret1"
                                         << "%ke" << oldInvalid;
    // The default password is taken as the old one even though an own password is set, just as at
    // login.
    QTest::addRow("previous own as old, default") << "Secret1"
                                                  << "Secret1"
                                                  << "%kels946"
                                                  << "";
    QTest::addRow("own as old") << "Secret1"
                                << "Secret1"
                                << "own1pass"
                                << "";
    QTest::addRow("with a space") << "a b c"
                                  << "a b c"
                                  << "own1pass"
                                  << "";
    // Blank (32) and tilde (126) are the two ends of the allowed range and must both pass. The
    // leading blank also shows that the entry is not trimmed.
    QTest::addRow("printable edges") << " ~!x"
                                     << " ~!x"
                                     << "own1pass"
                                     << "";
}

void tst_Password::change()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(QString, old);
    QFETCH(QString, message);

    cChangePasswordDialog dialog(QStringLiteral("%kels946"), digestOfOwn, QStringLiteral("0123456789abcdef"));
    QSignalSpy spy(&dialog, &cChangePasswordDialog::passwordChanged);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change Password"));
    QCOMPARE(dialog.focusWidget(), field(&dialog, QStringLiteral("le_newPassword")));
    field(&dialog, QStringLiteral("le_newPassword"))->setText(newPassword);
    field(&dialog, QStringLiteral("le_repeatPassword"))->setText(repeat);
    field(&dialog, QStringLiteral("le_oldPassword"))->setText(old);

    auto icon = std::make_shared<QMessageBox::Icon>(QMessageBox::NoIcon);
    auto box = catchBox(icon);
    button(&dialog, QStringLiteral("Ok"))->click();
    settle();

    // A refusal must leave everything as it was: no signal, the dialog open and the new password
    // still in its field. What follows this block applies to a successful change.
    if (!message.isEmpty()) {
        QVERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Password Error"));
        QCOMPARE(box->text, message);
        QCOMPARE(*icon, QMessageBox::Critical);
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(field(&dialog, QStringLiteral("le_newPassword"))->text(), newPassword);
        return;
    }
    QVERIFY(!box->seen);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(spy.count(), 1);
    // The signal carries the digest first and the salt second.
    const QString digest = spy.first().at(0).toString();
    const QString salt = spy.first().at(1).toString();
    QCOMPARE(salt.size(), 16);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(digest).hasMatch());
    // The salt is new for each change, so no fixed digest can be expected. It is worked out again
    // from the salt that came with it.
    QCOMPARE(cPasswordHash::hashPassword(newPassword, salt), digest);
}

void tst_Password::slotLoginDefaults_data()
{
    QTest::addColumn<QByteArray>("pass");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("accepted");

    const QString builtIn = QString::fromLatin1(DoorlinxConfig::defaultPassword);
    QTest::addRow("no Pass group, built-in default") << QByteArray() << builtIn << true;
    QTest::addRow("no Pass group, other") << QByteArray() << "abcd1234" << false;
    // A defaultpass entry replaces the built-in default and does not add a second one, as the next
    // row shows by entering the built-in password.
    QTest::addRow("defaultpass overrides") << QByteArray("[Pass]\ndefaultpass=abcd1234\n") << "abcd1234" << true;
    QTest::addRow("overridden built-in refused") << QByteArray("[Pass]\ndefaultpass=abcd1234\n") << builtIn << false;
    // Group and key are found whatever their letter case.
    QTest::addRow("key in other case") << QByteArray("[pass]\nDefaultPass=abcd1234\n") << "abcd1234" << true;
}

void tst_Password::slotLoginDefaults()
{
    QFETCH(QByteArray, pass);
    QFETCH(QString, entered);
    QFETCH(bool, accepted);

    // Written before the window is built, so the window starts with these settings. The text in
    // pass opens a group of its own and has to come after the Client keys.
    work->writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + "\n" + pass);
    Doorlinx window;
    QCOMPARE(loginState(&window), QStringLiteral("Logged Out "));
    QCOMPARE(loginWith(&window, entered), accepted);
    // Logging in must not write the entered password into the file. Rows that put it there
    // themselves as defaultpass are exempt.
    QVERIFY(!work->readIni().contains(entered.toLatin1()) || pass.contains(entered.toLatin1()));
}

void tst_Password::slotChangeWritesKeys()
{
    work->writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + "\n");
    Doorlinx window;
    const auto change = [&window](const QString &newPassword, const QString &old) {
        // The answer copies both passwords, as it runs later, from inside the changePassword call
        // below, which returns once the dialog has closed.
        auto dialog = answerModal([=](QWidget *modal) {
            field(modal, QStringLiteral("le_newPassword"))->setText(newPassword);
            field(modal, QStringLiteral("le_repeatPassword"))->setText(newPassword);
            field(modal, QStringLiteral("le_oldPassword"))->setText(old);
            button(modal, QStringLiteral("Ok"))->click();
        });
        QMetaObject::invokeMethod(&window, "changePassword");
        QCOMPARE(dialog->title, QStringLiteral("Change Password"));
    };
    const auto login = [&window](const QString &password) { return loginWith(&window, password); };

    change(QStringLiteral("first1"), QString::fromLatin1(DoorlinxConfig::defaultPassword));
    const QByteArray file = work->readIni();
    QVERIFY(file.contains("userpass="));
    QVERIFY(file.contains("userSalt="));
    // The password itself must not appear in the file, only its digest and salt.
    QVERIFY(!file.contains("first1"));
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    const QString digest = Ini::value(ini, QStringLiteral("Pass/userpass")).toString();
    // The key is written as userSalt and asked for as usersalt: Ini::value has to find it in spite
    // of the letter case.
    const QString salt = Ini::value(ini, QStringLiteral("Pass/usersalt")).toString();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(digest).hasMatch());
    QCOMPARE(salt.size(), 16);
    QCOMPARE(cPasswordHash::hashPassword(QStringLiteral("first1"), salt), digest);

    QVERIFY(login(QStringLiteral("first1")));
    QVERIFY(login(QString::fromLatin1(DoorlinxConfig::defaultPassword)));

    // The second change needs the first password as the old one, read afresh.
    change(QStringLiteral("second2"), QStringLiteral("first1"));
    QVERIFY(login(QStringLiteral("second2")));
    // The earlier own password is worthless after the second change, unlike the default one.
    QVERIFY(!login(QStringLiteral("first1")));
    // The second change has to overwrite the existing key. A second entry, or one in the other
    // spelling, would leave two salts to choose from.
    QCOMPARE(work->readIni().count("userSalt="), 1);
    QVERIFY(!work->readIni().contains("usersalt="));
}

void tst_Password::slotSaltRoundTrip()
{
    work->writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + "\n");
    Doorlinx window;
    // Characters an INI file treats specially must come back as they were.
    const QString salt = QStringLiteral(" a,b;c\"=\\@x#[]% ");
    QCOMPARE(salt.size(), 16);
    // Calls the slot directly with a chosen salt, since the dialog would generate a random one
    // that might contain none of these characters.
    QMetaObject::invokeMethod(&window, "newPassword",
                              Q_ARG(QString, cPasswordHash::hashPassword(QStringLiteral("pw12"), salt)),
                              Q_ARG(QString, salt));
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(Ini::value(ini, QStringLiteral("Pass/usersalt")).toString(), salt);

    // The login hashes the entry with the stored salt, so a single character lost on the way would
    // give another digest and a refusal.
    QVERIFY(loginWith(&window, QStringLiteral("pw12")));
}

QTEST_MAIN(tst_Password)
#include "tst_password.moc"
