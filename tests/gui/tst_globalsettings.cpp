/*
 * Checks the global settings dialog first on its own, then through the main window's
 * "globalSettings" slot. The dialog tests press its widgets and read the settingsChanged signal;
 * the window tests look at what follows an "OK": the ini file, the captions, the expertMode signal
 * and the UDP port the client sends from. Modal dialogs block the call that opens them, so a
 * handler has to be armed with answerModal before the click or slot call that opens one. Handlers
 * pass their findings back through shared pointers, which the test reads once that call has
 * returned.
 */
#include "GuiTestSupport.h"

#include "DoorlinxConfig.h"
#include "admin/cGlobalSettingsDialog.h"
#include "app/Doorlinx.h"
#include "expert/cAdvancedControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QUdpSocket>

using namespace TestSupport;

namespace {

QCheckBox *expertBox(QWidget *dialog)
{
    return dialog->findChild<QCheckBox *>(QStringLiteral("check_expert"));
}

// Runs events already queued, so that a handler or dialog waiting on the event loop gets its turn
// before a test checks that nothing was asked.
void settle()
{
    QCoreApplication::processEvents();
}

// Records whether an expert password dialog opened inside the next synchronous call and rejects it;
// leaves any other modal alone.
std::shared_ptr<bool> catchExpertDialog()
{
    // Shared with the handler, which can run after this function has returned; the caller must
    // read the value only after the click it watches.
    auto asked = std::make_shared<bool>(false);
    answerModal(
        [asked](QWidget *modal) {
            if (modal->inherits("cExpertPassDialog")) {
                *asked = true;
                qobject_cast<QDialog *>(modal)->reject();
            }
        },
        0);
    return asked;
}

// Answers the expert password dialog with `password`; a refusal is answered and the dialog cancelled.
std::shared_ptr<ModalSeen> answerExpert(const QString &password, std::shared_ptr<QString> refusal = {})
{
    // A null password means cancel without trying, while an empty but non-null one would be typed
    // in. Without `refusal` the password is expected to be accepted, so no handler is armed for an
    // error box. With it, the error box's title and text are stored as "title/text".
    return answerModal([password, refusal](QWidget *modal) {
        if (!modal->inherits("cExpertPassDialog")) {
            modal->close();
            return;
        }
        if (password.isNull()) {
            button(modal, QStringLiteral("Cancel"))->click();
            return;
        }
        field(modal, QStringLiteral("le_password"))->setText(password);
        if (!refusal) {
            button(modal, QStringLiteral("OK"))->click();
            return;
        }
        // Armed before the click because the error box opens inside it; only after the click
        // returns do `box->title` and `box->text` hold what was shown.
        auto box = answerModal({}, 0);
        button(modal, QStringLiteral("OK"))->click();
        *refusal = box->title + QLatin1Char('/') + box->text;
        // A refused password leaves the dialog open, and the click on the expert checkbox in the
        // test would not return until it is closed.
        if (modal->isVisible())
            button(modal, QStringLiteral("Cancel"))->click();
    });
}

// Searches the application's top-level widgets for the window by type. Returns null while none
// exists; in these tests it is there once "loggedIn" has been invoked.
cAdvancedControls *advancedControls()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *controls = qobject_cast<cAdvancedControls *>(widget))
            return controls;
    }
    return nullptr;
}

// Has the client send one datagram to `peer` and returns the port it came from (0 if none came).
quint16 clientSourcePort(Peer &peer)
{
    cAdvancedControls *controls = advancedControls();
    if (!controls)
        return 0;
    // Emitting the window's own signal takes the same path as a user's send, so the datagram
    // leaves through the client's socket and its source port shows where that socket is bound.
    emit controls->sendDatagram(peer.address().toString(), peer.port(), QStringLiteral("ping"));
    // The datagram may already have arrived, in which case waiting for another readyRead could run
    // into the two-second limit, so pending data is checked first.
    if (!peer.socket()->hasPendingDatagrams() && !peer.socket()->waitForReadyRead(2000))
        return 0;
    QByteArray data(int(peer.socket()->pendingDatagramSize()), '\0');
    quint16 senderPort = 0;
    peer.socket()->readDatagram(data.data(), data.size(), nullptr, &senderPort);
    // Any other payload counts as nothing received, so a stray datagram cannot supply a port.
    return data == "ping" ? senderPort : 0;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists, with
// init() and cleanup() around every row. No row therefore sees the ini file of another.
class tst_GlobalSettings final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portCheck_data();
    void portCheck();
    void interfaceSelector();
    void expertPassword_data();
    void expertPassword();
    void uncheckingAsksNothing();

    void slotAppliesAndRebinds();
    void slotUnchangedValuesRewriteAndRebind();
    void slotExpertMode();

private:
    void writeWindowIni(quint16 port);
    std::unique_ptr<WorkDir> work;
};

void tst_GlobalSettings::init()
{
    work = std::make_unique<WorkDir>();
}

void tst_GlobalSettings::cleanup()
{
    // Fails the test that left a dialog open instead of letting it disturb the next one.
    QVERIFY(noModalLeft());
    work.reset();
}

void tst_GlobalSettings::writeWindowIni(quint16 port)
{
    work->writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(port) + "\n");
}

// Both limits are tested from each side: 1025 and 65534 are the outermost accepted values, 1024
// and 65535 the first refused. Every entry fits the field's five characters, so none is cut short
// before the check sees it.
void tst_GlobalSettings::portCheck_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("1024") << "1024" << false;
    QTest::addRow("1025") << "1025" << true;
    QTest::addRow("8112") << "8112" << true;
    QTest::addRow("65534") << "65534" << true;
    QTest::addRow("65535") << "65535" << false;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("not a number") << "80a0" << false;
    QTest::addRow("negative") << "-2000" << false;
    QTest::addRow("above 16 bits") << "99999" << false;
}

void tst_GlobalSettings::portCheck()
{
    QFETCH(QString, port);
    QFETCH(bool, accepted);

    cGlobalSettingsDialog dialog(QStringLiteral("127.0.0.1"), port, QStringLiteral("Gate"), QStringLiteral("Garage"),
                                 false);
    QSignalSpy spy(&dialog, &cGlobalSettingsDialog::settingsChanged);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Global Settings"));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(field(&dialog, QStringLiteral("le_port"))->maxLength(), 5);
    QCOMPARE(dialog.focusWidget(), dialog.findChild<QComboBox *>(QStringLiteral("cb_ip")));

    // The message box is gone by the time the click returns, so its icon and informative text are
    // copied out while it is open.
    auto informative = std::make_shared<QString>();
    auto icon = std::make_shared<QMessageBox::Icon>(QMessageBox::NoIcon);
    std::shared_ptr<ModalSeen> box;
    if (!accepted) {
        box = answerModal([informative, icon](QWidget *modal) {
            if (auto *messageBox = qobject_cast<QMessageBox *>(modal)) {
                *informative = messageBox->informativeText();
                *icon = messageBox->icon();
            }
            modal->close();
        });
    }
    button(&dialog, QStringLiteral("OK"))->click();

    if (accepted) {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(spy.count(), 1);
        // 127.0.0.1 is never offered, so no entry is selected, and the stored address is kept.
        const QList<QVariant> expected{QStringLiteral("127.0.0.1"), port, QStringLiteral("Gate"),
                                       QStringLiteral("Garage"), false};
        QCOMPARE(spy.first(), expected);
        return;
    }
    QCOMPARE(box->title, QStringLiteral("Port Error"));
    QCOMPARE(box->text, QStringLiteral("The port entered ist invalid."));
    QCOMPARE(*informative, QStringLiteral("The port must be a number from 1025 to 65534"));
    QCOMPARE(*icon, QMessageBox::Critical);
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog.isVisible());
    // The refused entry stays in the field for correction; "80a0", for example, is neither cleared
    // nor trimmed to digits.
    QCOMPARE(field(&dialog, QStringLiteral("le_port"))->text(), port);
}

void tst_GlobalSettings::interfaceSelector()
{
    QStringList offered;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress(QHostAddress::LocalHost))
            offered << address.toString();
    }
    // Taking the last address means that, with two or more offered, a selector merely resting on
    // its first entry fails. With none offered, the made-up address must leave the selection
    // empty.
    const QString chosen = offered.isEmpty() ? QStringLiteral("10.9.8.7") : offered.last();

    cGlobalSettingsDialog dialog(chosen, QStringLiteral("8112"), QString(), QString(), false);
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("cb_ip"));
    QStringList shown;
    for (int i = 0; i < selector->count(); ++i) {
        shown << selector->itemText(i);
        // Entries carry no item data, so the visible text is the only form of the address.
        QVERIFY(!selector->itemData(i).isValid());
    }
    QCOMPARE(shown, offered);
    QVERIFY(!shown.contains(QStringLiteral("127.0.0.1")));
    for (const QString &entry : shown)
        QVERIFY2(!entry.contains(QLatin1Char(':')), qPrintable(entry));
    QCOMPARE(selector->currentText(), offered.isEmpty() ? QString() : chosen);

    // A stored address that no interface has must select nothing, rather than fall back to the
    // first entry.
    cGlobalSettingsDialog unknown(QStringLiteral("10.255.255.254"), QStringLiteral("8112"), QString(), QString(),
                                  false);
    QCOMPARE(unknown.findChild<QComboBox *>(QStringLiteral("cb_ip"))->currentIndex(), -1);
}

void tst_GlobalSettings::expertPassword_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("entered"); // null: cancelled without trying
    QTest::addColumn<bool>("checked");

    const QString builtIn = QString::fromLatin1(DoorlinxConfig::expertPassword);
    QTest::addRow("built-in password") << QByteArray() << builtIn << true;
    // Shows that case matters. The row relies on the built-in password containing an upper-case
    // letter; otherwise the lowered text would be the right password.
    QTest::addRow("wrong password, then cancel") << QByteArray() << builtIn.toLower() << false;
    QTest::addRow("cancelled") << QByteArray() << QString() << false;
    QTest::addRow("expertpass overrides") << QByteArray("[Pass]\nexpertpass=Zz99\n") << "Zz99" << true;
    // The ini entry replaces the built-in password and is not accepted alongside it.
    QTest::addRow("overridden built-in refused") << QByteArray("[Pass]\nexpertpass=Zz99\n") << builtIn << false;
}

void tst_GlobalSettings::expertPassword()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, entered);
    QFETCH(bool, checked);
    work->writeIni(ini);

    cGlobalSettingsDialog dialog(QString(), QStringLiteral("8112"), QString(), QString(), false);
    QSignalSpy spy(&dialog, &cGlobalSettingsDialog::settingsChanged);
    dialog.show();
    QVERIFY(!expertBox(&dialog)->isChecked());

    // Separates the two ways of ending unchecked: a wrong password must bring up the error box,
    // while cancelling (null) must not, so only the former gets a `refusal` to fill.
    const bool refused = !entered.isNull() && !checked;
    auto refusal = refused ? std::make_shared<QString>() : nullptr;
    auto asked = answerExpert(entered, refusal);
    expertBox(&dialog)->click();
    QCOMPARE(asked->title, QStringLiteral("Global Settings"));
    QCOMPARE(asked->className, QStringLiteral("cExpertPassDialog"));
    if (refused)
        QCOMPARE(*refusal, QStringLiteral("Password Error/The password entered is invalid."));
    QCOMPARE(expertBox(&dialog)->isChecked(), checked);
    QCOMPARE(spy.count(), 0); // nothing applies before "OK"

    button(&dialog, QStringLiteral("OK"))->click();
    QCOMPARE(spy.count(), 1);
    // Argument 4 of settingsChanged is the expert flag, after address, port and the two relay
    // captions.
    QCOMPARE(spy.first().at(4).toBool(), checked);
}

void tst_GlobalSettings::uncheckingAsksNothing()
{
    // Armed before construction, since presetting the checkbox in the constructor could itself
    // trigger the password request.
    auto askedOnOpen = catchExpertDialog();
    cGlobalSettingsDialog dialog(QString(), QStringLiteral("8112"), QString(), QString(), true);
    settle();
    QVERIFY(!*askedOnOpen);
    QSignalSpy spy(&dialog, &cGlobalSettingsDialog::settingsChanged);
    dialog.show();
    QVERIFY(expertBox(&dialog)->isChecked());

    auto askedOnUncheck = catchExpertDialog();
    expertBox(&dialog)->click();
    settle();
    QVERIFY(!*askedOnUncheck);
    QVERIFY(!expertBox(&dialog)->isChecked());
    button(&dialog, QStringLiteral("OK"))->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(4).toBool(), false);
}

void tst_GlobalSettings::slotAppliesAndRebinds()
{
    writeWindowIni(freePort());
    Doorlinx window;
    // Logged in, as the dialog is behind the login: the advanced controls exist from then and are told.
    QVERIFY(QMetaObject::invokeMethod(&window, "loggedIn"));
    QSignalSpy expert(&window, &Doorlinx::expertMode);
    const quint16 newPort = freePort();

    auto settings = answerModal([newPort](QWidget *modal) {
        field(modal, QStringLiteral("le_port"))->setText(QString::number(newPort));
        field(modal, QStringLiteral("le_relay1"))->setText(QStringLiteral("Gate"));
        field(modal, QStringLiteral("le_relay2"))->setText(QStringLiteral("Garage door"));
        button(modal, QStringLiteral("OK"))->click();
    });
    QMetaObject::invokeMethod(&window, "globalSettings");
    QCOMPARE(settings->title, QStringLiteral("Global Settings"));

    // QSettings objects on the same file within one process share their data, so this one sees
    // what the window wrote.
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Client/ip")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(ini.value(QStringLiteral("Client/port")).toString(), QString::number(newPort));
    QCOMPARE(ini.value(QStringLiteral("MainWindow/relay1")).toString(), QStringLiteral("Gate"));
    QCOMPARE(ini.value(QStringLiteral("MainWindow/relay2")).toString(), QStringLiteral("Garage door"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lbl_relay1"))->text(), QStringLiteral("Gate"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lbl_relay2"))->text(), QStringLiteral("Garage door"));
    QCOMPARE(expert.count(), 1);
    // The expert flag is announced on "OK" even though it was off before and still is.
    QCOMPARE(expert.first().first().toBool(), false);
    // Told after the keys were written, the advanced controls window shows the new captions.
    QCOMPARE(advancedControls()->findChild<QPushButton *>(QStringLiteral("pb_relay1"))->text(), QStringLiteral("Gate"));
    QCOMPARE(advancedControls()->findChild<QPushButton *>(QStringLiteral("pb_relay2"))->text(),
             QStringLiteral("Garage door"));

    Peer peer;
    // The ini file only proves that the port was stored; the source port of a real datagram proves
    // that the socket moved to it.
    QCOMPARE(clientSourcePort(peer), newPort);
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
}

void tst_GlobalSettings::slotUnchangedValuesRewriteAndRebind()
{
    writeWindowIni(freePort());
    Doorlinx window;
    QVERIFY(QMetaObject::invokeMethod(&window, "loggedIn"));
    const quint16 port = freePort();
    auto blocker = std::make_unique<QUdpSocket>();
    // DontShareAddress makes the port exclusive, so the client's attempt to bind it has to fail.
    QVERIFY(blocker->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));

    // First "OK" moves to a port that is taken: the binding fails and says so.
    auto first = answerModal([port](QWidget *modal) {
        field(modal, QStringLiteral("le_port"))->setText(QString::number(port));
        button(modal, QStringLiteral("OK"))->click();
    });
    QMetaObject::invokeMethod(&window, "globalSettings");
    QVERIFY(first->seen);
    QVERIFY2(window.statusBar()->currentMessage().contains(QString::number(port)),
             qPrintable(window.statusBar()->currentMessage()));
    // Frees the port before the second "OK", which can succeed only now although the entered port
    // is the same.
    blocker.reset();

    // Second "OK" changes nothing, yet writes all four keys again and binds anew.
    auto second = answerModal([](QWidget *modal) {
        // The keys are removed while the dialog is open and already filled. Finding them
        // afterwards proves that "OK" wrote them again, where otherwise the earlier values would
        // simply still be there.
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        for (const char *key : {"Client/ip", "Client/port", "MainWindow/relay1", "MainWindow/relay2"})
            ini.remove(QLatin1String(key));
        ini.sync();
        button(modal, QStringLiteral("OK"))->click();
    });
    QMetaObject::invokeMethod(&window, "globalSettings");
    QVERIFY(second->seen);

    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QVERIFY(ini.contains(QStringLiteral("Client/ip")));
    QCOMPARE(ini.value(QStringLiteral("Client/port")).toString(), QString::number(port));
    QCOMPARE(ini.value(QStringLiteral("MainWindow/relay1")).toString(), QStringLiteral("Relay 1"));
    QCOMPARE(ini.value(QStringLiteral("MainWindow/relay2")).toString(), QStringLiteral("Relay 2"));
    // The failure message from the first attempt must be gone once the binding succeeds.
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
    Peer peer;
    QCOMPARE(clientSourcePort(peer), port);
}

void tst_GlobalSettings::slotExpertMode()
{
    writeWindowIni(freePort());
    Doorlinx window;
    QSignalSpy expert(&window, &Doorlinx::expertMode);
    const QString password = QString::fromLatin1(DoorlinxConfig::expertPassword);

    // Checked with the right password, then cancelled: nothing applies.
    auto cancelled = answerModal([password](QWidget *modal) {
        // The password handler is armed from within the settings handler, because the click on the
        // next line opens the second dialog on top of the first.
        auto asked = answerExpert(password);
        expertBox(modal)->click();
        // Cancelling only with the box checked ties the zero count below to the cancel, not to a
        // password that was refused.
        if (expertBox(modal)->isChecked())
            button(modal, QStringLiteral("Cancel"))->click();
    });
    QMetaObject::invokeMethod(&window, "globalSettings");
    QVERIFY(cancelled->seen);
    QCOMPARE(expert.count(), 0);

    auto on = answerModal([password](QWidget *modal) {
        auto asked = answerExpert(password);
        expertBox(modal)->click();
        button(modal, QStringLiteral("OK"))->click();
    });
    QMetaObject::invokeMethod(&window, "globalSettings");
    QVERIFY(on->seen);
    QCOMPARE(expert.count(), 1);
    QCOMPARE(expert.last().first().toBool(), true);

    // Opened again while on: checked without a password; unchecking needs none either.
    auto boxWasChecked = std::make_shared<bool>(false);
    auto askedOnUncheck = std::make_shared<bool>(true);
    auto off = answerModal([boxWasChecked, askedOnUncheck](QWidget *modal) {
        *boxWasChecked = expertBox(modal)->isChecked();
        *askedOnUncheck = *catchExpertDialog();
        expertBox(modal)->click();
        button(modal, QStringLiteral("OK"))->click();
    });
    QMetaObject::invokeMethod(&window, "globalSettings");
    settle();
    QCOMPARE(off->className, QStringLiteral("cGlobalSettingsDialog"));
    QVERIFY(*boxWasChecked);
    // One signal per "OK": the cancelled round added none, switching on made it 1 and switching
    // off makes it 2.
    QCOMPARE(expert.count(), 2);
    QCOMPARE(expert.last().first().toBool(), false);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_GlobalSettings)
#include "tst_globalsettings.moc"
