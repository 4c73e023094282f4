// The captions under a German locale, loaded the way main() loads them; and English elsewhere.
#include "DoorlinxRig.h"
#include "GuiTestSupport.h"

#include "admin/AboutDialog.h"
#include "admin/cAddDeviceDialog.h"
#include "app/Doorlinx.h"
#include "base/Translation.h"
#include "history/cHistoryModel.h"
#include "monitor/cStatusMessageModel.h"
#include "protocol/DisplayTexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTranslator>

using TestSupport::Translated;
using TestSupport::WorkDir;

namespace {

// Returns the texts with their '&' shortcut marks, so a translation that loses or moves a shortcut
// fails too.
QStringList menuTitles(Doorlinx &w)
{
    QStringList titles;
    for (QAction *a : w.menuBar()->actions())
        titles << a->text();
    return titles;
}

// Puts the entries of all menus into one flat list, menu by menu. It relies on each entry of the
// menu bar having a menu. A separator would appear as an empty text, so adding one changes the
// expected list.
QStringList actionTexts(Doorlinx &w)
{
    QStringList texts;
    for (QAction *menuAction : w.menuBar()->actions()) {
        for (QAction *a : menuAction->menu()->actions())
            texts << a->text();
    }
    return texts;
}

// Tries labels first, then buttons, which include check boxes. A missing widget gives "<no
// pb_call>" instead of a crash, so the failed comparison names the widget that is gone.
QString text(Doorlinx &w, const char *name)
{
    if (auto *label = w.findChild<QLabel *>(QLatin1String(name)))
        return label->text();
    if (auto *button = w.findChild<QAbstractButton *>(QLatin1String(name)))
        return button->text();
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Searches the top-level windows by object name, which translation leaves alone; the title can't
// be used for the search since it is the thing being tested.
QString windowTitle(const char *objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(objectName))
            return w->windowTitle();
    }
    return QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

} // namespace

class tst_Translation : public QObject
{
    Q_OBJECT

private slots:
    // Each German locale, with or without a country, must find the one translation. English,
    // French and "C" must fall back to the texts in the source.
    void captions_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("german");
        QTest::addRow("de_DE") << "de_DE" << true;
        QTest::addRow("de_AT") << "de_AT" << true;
        QTest::addRow("de_CH") << "de_CH" << true;
        QTest::addRow("de") << "de" << true;
        QTest::addRow("en_US") << "en_US" << false;
        QTest::addRow("fr_FR, no translation") << "fr_FR" << false;
        QTest::addRow("C") << "C" << false;
    }

    void captions()
    {
        QFETCH(QString, locale);
        QFETCH(bool, german);
        WorkDir dir;
        const Translated translated{QLocale(locale)};
        QCOMPARE(translated.hasClientTranslation(), german);
        Doorlinx w;

        if (german) {
            QCOMPARE(menuTitles(w), QStringList({"&Datei", "&Ansicht", "&Einstellungen", "&Login", "&Info"}));
            QCOMPARE(actionTexts(w),
                     QStringList({"&Beenden", "&Statusfenster", "&Erweiterte Steuerung", "&Verlauf", "&Geräteübersicht",
                                  "Geräte &verwalten", "&Allgemeine Einstellungen", "&Hausautomation...",
                                  "S&tandort...", "&Login", "Log&out", "&Passwort ändern", "Über"}));
            QCOMPARE(text(w, "lbl_device"), QStringLiteral("Gerät:"));
            QCOMPARE(text(w, "pb_call"), QStringLiteral("Anrufen"));
            QCOMPARE(text(w, "pb_openDoor"), QStringLiteral("Tür öffnen"));
            QCOMPARE(text(w, "check_blockRemote"), QStringLiteral("Fernzugriff sperren"));
            QTRY_COMPARE(windowTitle("cStatusWindow"), QStringLiteral("Statusfenster"));
            // Made once the View menu opens to the operator.
            QVERIFY(QMetaObject::invokeMethod(&w, "loggedIn"));
            QCOMPARE(windowTitle("cAdvancedControls"), QStringLiteral("Erweiterte Steuerung"));
            QVERIFY(QMetaObject::invokeMethod(&w, "logout"));
        } else {
            QCOMPARE(menuTitles(w), QStringList({"&File", "&View", "&Settings", "&Login", "&Info"}));
            QCOMPARE(text(w, "pb_call"), QStringLiteral("Call"));
            QTRY_COMPARE(windowTitle("cStatusWindow"), QStringLiteral("Status Window"));
        }

        // Stored texts stay as they are in every language: the relay captions come from Doorlinx.ini.
        // The phone book is the operator's, and "Enter Index" opens the field in every language.
        QCOMPARE(text(w, "lbl_relay1"), QStringLiteral("Relay 1"));
        auto *phoneBook = w.findChild<QComboBox *>(QStringLiteral("cb_phoneBook"));
        QVERIFY(phoneBook);
        QCOMPARE(phoneBook->itemText(0), german ? QStringLiteral("Zentrale") : QStringLiteral("Central Call"));
        QCOMPARE(phoneBook->itemText(1), german ? QStringLiteral("Ruftaste  1") : QStringLiteral("Call Button  1"));
        QCOMPARE(phoneBook->itemText(16), german ? QStringLiteral("Index eingeben") : QStringLiteral("Enter Index"));
        QCOMPARE(phoneBook->itemData(0).toInt(), 116);
        auto *callIndex = w.findChild<QLineEdit *>(QStringLiteral("le_callIndex"));
        phoneBook->setCurrentIndex(16);
        QVERIFY(callIndex->isEnabled());
        phoneBook->setCurrentIndex(1);
        QVERIFY(!callIndex->isEnabled());
        QStringList statusBarTexts;
        for (QLabel *l : w.statusBar()->findChildren<QLabel *>())
            statusBarTexts << l->text();
        const QString loggedOut = german ? QStringLiteral("Abgemeldet ") : QStringLiteral("Logged Out ");
        QVERIFY2(statusBarTexts.contains(loggedOut), qPrintable(statusBarTexts.join(u'|')));
        QVERIFY(TestSupport::noModalLeft());
    }

    // What the main window shows of a device, in German; English is the client's own text.
    void stateTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        const auto row = [](const char *name, const char *kind, int state, const char *english, const char *german) {
            QTest::newRow(name) << QString::fromLatin1(kind) << state << QString::fromUtf8(english)
                                << QString::fromUtf8(german);
        };
        row("nothing heard", "connection", 0, "Offline", "Offline");
        row("online", "connection", 1, "Online (0A1B)", "Online (0A1B)");
        row("timed out", "connection", 2, "Timeout", "Zeitüberschreitung");
        row("online again", "connection", 3, "Online (0A1B) 2-3", "Online (0A1B) 2-3");
        row("unknown connection", "connection", 4, "", "");
        row("idle, unregistered", "device", 0, "SIP unregistered", "SIP nicht registriert");
        row("idle, registered", "device", 1, "SIP registered", "SIP registriert");
        row("calling", "device", 2, "Calling", "Ruft an");
        row("ringing", "device", 3, "Ringing", "Klingelt");
        row("connected", "device", 4, "Connected", "Verbunden");
        row("unknown status", "device", 5, "", "");
        row("logged out", "login", 0, "Logged Out ", "Abgemeldet ");
        row("logged in", "login", 1, "Logged In ", "Angemeldet ");
        row("unknown hardware", "hardware", 0, "Unknown hardware ID: 0x7F", "Unbekannte Hardware-ID: 0x7F");
        row("named hardware", "hardware", 0, "Door Station  v1.3", "Door Station  v1.3");
        row("back after timeout", "detail", 0, "after timeout", "nach Zeitüberschreitung");
        row("back after reset", "detail", 0, "after reset", "nach Neustart");
        row("silent device", "detail", 0, "no datagram for 30 s", "30 s lang kein Datagramm");
        row("device's own detail", "detail", 0, "Flat 12", "Flat 12");
        // Details made of the client's words around a device's values.
        row("door opened", "detail", 0, "Relay 1 activated for 2 seconds", "Relais 1 für 2 Sekunden aktiviert");
        row("door with caption", "detail", 0, "Relay 2 (Gate) switched on", "Relais 2 (Gate) eingeschaltet");
        row("input by DTMF", "detail", 0, "I/O 1 switched on by DTMF (Call Index: 5)",
            "E/A 1 eingeschaltet durch DTMF (Anrufindex: 5)");
        row("command from the tray", "detail", 0, "accept via tray", "Annehmen über Infobereich");
        row("command at a desk", "detail", 0, "open-door at Reception", "Tür öffnen bei Reception");
        row("blocked ring", "detail", 0, "blocked", "gesperrt");
        row("blocked ring, caller kept", "detail", 0, "blocked: Blocked Visitor", "gesperrt: Blocked Visitor");
        row("call placed", "detail", 0, "Call Index: 116", "Anrufindex: 116");
        row("device text with via", "detail", 0, "Parcel via courier", "Parcel via courier");
    }

    void stateTexts()
    {
        QFETCH(QString, kind);
        QFETCH(int, state);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // Written as a function because it is called twice, before and after the translation is
        // loaded. That shows the texts are looked up at each call and not fixed at the first one.
        const auto shown = [&kind, state, &english] {
            if (kind == QLatin1String("connection"))
                return DisplayTexts::connection(state, QStringLiteral("0A1B"), 2, 3);
            if (kind == QLatin1String("device"))
                return DisplayTexts::deviceStatus(state);
            if (kind == QLatin1String("hardware"))
                return DisplayTexts::hardware(english);
            if (kind == QLatin1String("detail"))
                return cHistoryModel::detailText(english);
            return DisplayTexts::loginState(state == 1);
        };
        QCOMPARE(shown(), english);
        // Lives until the end of this row only. The next row starts by expecting English again, so
        // the translation must not stay installed past this scope.
        const Translated translated{QLocale(QStringLiteral("de_DE"))};
        QCOMPARE(shown(), german);
    }

    // The window shows them: a ringing device reads "Klingelt", and the status window keeps the
    // device's own English message.
    void germanDisplay()
    {
        const Translated translated{QLocale(QStringLiteral("de_DE"))};
        TestSupport::DoorlinxRig rig;
        rig.status(QStringLiteral("01"), QStringLiteral("Mr Smith"));
        QTRY_COMPARE(rig.text("le_deviceStatus"), QStringLiteral("Klingelt"));
        QCOMPARE(rig.text("le_remoteConnection"), QStringLiteral("Online"));
        // The status window is made after the first paint.
        const auto findTable = [] {
            QTableView *table = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("cStatusWindow"))
                    table = top->findChild<QTableView *>(QStringLiteral("tv_status"));
            }
            return table;
        };
        QTRY_VERIFY(findTable());
        QTableView *table = findTable();
        QTRY_VERIFY(table->model()->rowCount() > 0);
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("Incoming call"));
        QVERIFY(TestSupport::noModalLeft());
    }

    // Captions built outside a class's own tr(): the shared device form, the About box, the
    // status table's header.
    void germanDialogsAndTable()
    {
        WorkDir dir;
        const Translated translated{QLocale(QStringLiteral("de_DE"))};
        QVERIFY(translated.hasClientTranslation());

        // The dialog keeps working with this list through the pointer, so the list is declared
        // first and outlives it.
        QList<SIP_Device *> devices;
        cAddDeviceDialog add(&devices);
        QCOMPARE(add.windowTitle(), QStringLiteral("Gerät hinzufügen"));
        QStringList labels;
        // Labels without text are skipped, as they have no caption to translate.
        for (QLabel *l : add.findChildren<QLabel *>()) {
            if (!l->text().isEmpty())
                labels << l->text();
        }
        // Sorted, so that the check depends on the captions and not on the order in which the form
        // creates its labels. The buttons are treated the same way.
        labels.sort();
        QCOMPARE(labels, QStringList({"IP-Adresse:", "Name:", "Port:", "Zugangscode:"}));
        QStringList buttons;
        for (QPushButton *b : add.findChildren<QPushButton *>())
            buttons << b->text();
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Abbrechen", "Hinzufügen"}));

        // Made without a parent, so nothing else would delete the dialog; the smart pointer does.
        std::unique_ptr<QDialog> about(createAboutDialog(nullptr));
        QCOMPARE(about->windowTitle(), QStringLiteral("Über"));
        QStringList aboutTexts;
        for (QLabel *l : about->findChildren<QLabel *>())
            aboutTexts << l->text();
        // The product and version line is a name, the same in every language.
        QVERIFY2(aboutTexts.contains(QStringLiteral("  Veltrona.Doorlinx v1.0.2  ")),
                 qPrintable(aboutTexts.join(u'|')));
        QVERIFY2(aboutTexts.contains(QStringLiteral("  Fernsteuerung für Sprechanlagen von Veltrona  ")),
                 qPrintable(aboutTexts.join(u'|')));

        // The model is used on its own, with no window or view, so the German headers must come
        // from headerData() itself.
        cStatusMessageModel model;
        QStringList headers;
        for (int section = 0; section < model.columnCount(); ++section)
            headers << model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers, QStringList({"Name", "IP", "Seq.-Nr.", "Statusmeldung", "Parameter"}));
        QVERIFY(TestSupport::noModalLeft());
    }
};

QTEST_MAIN(tst_Translation)
#include "tst_translation.moc"
