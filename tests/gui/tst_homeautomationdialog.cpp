/*
 * Drives the home automation dialog first on its own and then through the main window, checking
 * input validation, password handling and the effect of switching the feature off. The dialog
 * tests pass a settings object in and read the outcome back through settings(), with no window or
 * broker involved. The window test starts a broker, writes an ini file pointing at it and only
 * then builds the window, because the connection it waits for comes from that file. Each test
 * creates its WorkDir before anything else.
 */
#include "GuiTestSupport.h"
#include "MqttTestSupport.h"
#include "admin/cHomeAutomationDialog.h"
#include "app/Doorlinx.h"
#include "automation/cHomeAutomationBridge.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

using namespace TestSupport;

class tst_HomeAutomationDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without _data, which then runs once per
    // row.
    void refusesWhatCannotStart_data();
    void refusesWhatCannotStart();
    void storedPasswordIsNeverShown();
    void windowConnectsAndIsReconfigured();
    // Runs after every test function and every data row, so a message box left open fails the row
    // that caused it instead of disturbing the next.
    void cleanup() { QVERIFY(noModalLeft()); }
};

void tst_HomeAutomationDialog::refusesWhatCannotStart_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("message"); // empty: accepted
    // 0 and 70000 are valid integers just outside either end of the range, while 18x3 fails as a
    // number.
    QTest::addRow("port 0") << "0"
                            << ""
                            << "The broker port must be a number from 1 to 65535.";
    QTest::addRow("port 70000") << "70000"
                                << ""
                                << "The broker port must be a number from 1 to 65535.";
    QTest::addRow("port not a number") << "18x3"
                                       << ""
                                       << "The broker port must be a number from 1 to 65535.";
    // The port is valid here, so the CA file is the only reason to refuse.
    QTest::addRow("missing CA file") << "8883"
                                     << "/nonexistent/ca.crt"
                                     << "The CA file /nonexistent/ca.crt does not exist.";
    QTest::addRow("valid") << "1883"
                           << ""
                           << "";
}

void tst_HomeAutomationDialog::refusesWhatCannotStart()
{
    QFETCH(QString, port);
    QFETCH(QString, caFile);
    QFETCH(QString, message);
    WorkDir dir;
    cHomeAutomationSettings stored;
    stored.enabled = true;
    cHomeAutomationDialog dialog(stored);
    dialog.show();
    field(&dialog, QStringLiteral("le_port"))->setText(port);
    if (!caFile.isEmpty()) {
        dialog.findChild<QCheckBox *>(QStringLiteral("check_tls"))->setChecked(true);
        field(&dialog, QStringLiteral("le_caFile"))->setText(caFile);
    }
    if (message.isEmpty()) {
        button(&dialog, QStringLiteral("OK"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.settings().port, port.toInt());
        return;
    }
    // The answer must be armed before the click: a modal box opened by the click handler would
    // hold click() until something closes it.
    auto box = answerModal();
    button(&dialog, QStringLiteral("OK"))->click();
    QTRY_VERIFY(box->seen);
    QCOMPARE(box->title, QStringLiteral("Home Automation"));
    QCOMPARE(box->text, message);
    // Refused: the dialog stays open with what was typed.
    QVERIFY(dialog.isVisible());
    QCOMPARE(field(&dialog, QStringLiteral("le_port"))->text(), port);
}

void tst_HomeAutomationDialog::storedPasswordIsNeverShown()
{
    WorkDir dir;
    cHomeAutomationSettings stored;
    stored.username = QStringLiteral("desk");
    stored.password = QStringLiteral("s3cret");
    cHomeAutomationDialog dialog(stored);
    QLineEdit *password = field(&dialog, QStringLiteral("le_password"));
    QCOMPARE(password->text(), QString());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // An empty password field means unchanged, so settings() still returns the stored one; typed
    // text replaces it.
    QCOMPARE(dialog.settings().password, QStringLiteral("s3cret"));
    password->setText(QStringLiteral("n3w"));
    QCOMPARE(dialog.settings().password, QStringLiteral("n3w"));
    // No user, no login: nothing of the password is kept.
    field(&dialog, QStringLiteral("le_username"))->clear();
    QCOMPARE(dialog.settings().password, QString());
}

void tst_HomeAutomationDialog::windowConnectsAndIsReconfigured()
{
    WorkDir dir;
    MqttTestSupport::Broker broker(dir.path());
    QVERIFY(broker.start());
    // The client id carries the process id because an MQTT broker drops an existing session when a
    // second client connects with the same id.
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) +
                 "\n[HomeAutomation]\nenabled=true\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                 "\nclientId=doorlinx-dialog-" + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    Doorlinx window;
    const QString connected = QStringLiteral("Home automation: connected to 127.0.0.1:%1").arg(broker.port());
    // The connection is made while the event loop runs, hence the wait of up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), connected, 5000);

    // In the Settings menu, locked with it while logged out.
    auto *action = window.findChild<QAction *>(QStringLiteral("homeAutomationAct"));
    QVERIFY(action);
    QMenu *settingsMenu = nullptr;
    // Finds the menu by the action it holds, so the check does not depend on a menu title.
    for (QAction *entry : window.menuBar()->actions()) {
        if (entry->menu() && entry->menu()->actions().contains(action))
            settingsMenu = entry->menu();
    }
    QVERIFY(settingsMenu);
    QVERIFY(!settingsMenu->isEnabled());

    // Switched off from the dialog: stored, disconnected, the notice gone.
    auto seen = answerModal([](QWidget *modal) {
        modal->findChild<QCheckBox *>(QStringLiteral("check_enabled"))->setChecked(false);
        button(modal, QStringLiteral("OK"))->click();
    });
    // Calls the slot by name, since its menu is disabled. Within one thread the call is direct and
    // returns after the dialog closes, so the checks below need no waiting.
    QMetaObject::invokeMethod(&window, "homeAutomationSettings");
    QCOMPARE(seen->title, QStringLiteral("Home Automation"));
    QVERIFY(!window.homeAutomation()->isConnected());
    QCOMPARE(window.statusBar()->currentMessage(), QString());
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("HomeAutomation/enabled")).toString(), QStringLiteral("false"));
    // The file had the broker under [HomeAutomation]: it is under [Broker] now.
    QCOMPARE(ini.value(QStringLiteral("Broker/port")).toString(), QString::number(broker.port()));
    // The old key must be gone, not merely copied to the new group.
    QVERIFY(!ini.contains(QStringLiteral("HomeAutomation/port")));
}

QTEST_MAIN(tst_HomeAutomationDialog)
#include "tst_homeautomationdialog.moc"
