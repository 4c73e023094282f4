/*
 * Edits the settings of the connection to an MQTT broker on a copy, leaving the caller's own
 * settings alone. The constructor spreads the values over the fields, settings() puts the fields
 * back together on top of the stored copy, and checkAndAccept() validates that result before it
 * accepts the dialog. The caller can read settings() after that. The password takes a path of its
 * own: its field starts empty, and a placeholder hints that one is stored.
 */
#include "admin/cHomeAutomationDialog.h"

#include "widgets/Accessibility.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Builds a line edit that belongs to parent, which deletes it. name becomes the object name and is
// read as Latin-1, so it must stay within that character set.
QLineEdit *field(QWidget *parent, const char *name, const QString &text)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(260);
    return edit;
}

} // namespace

cHomeAutomationDialog::cHomeAutomationDialog(const cHomeAutomationSettings &settings, QWidget *parent)
    : QDialog(parent), stored(settings)
{
    setModal(true);
    setWindowTitle(tr("Home Automation"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    check_enabled = new QCheckBox(tr("Connect to an MQTT broker"), this);
    check_enabled->setObjectName(QStringLiteral("check_enabled"));
    check_enabled->setChecked(settings.enabled);

    auto *broker = new QGroupBox(tr("Broker"), this);
    le_host = field(broker, "le_host", settings.host);
    le_port = field(broker, "le_port", QString::number(settings.port));
    le_port->setMaxLength(5);
    check_tls = new QCheckBox(tr("TLS"), broker);
    check_tls->setObjectName(QStringLiteral("check_tls"));
    check_tls->setChecked(settings.tls);
    le_caFile = field(broker, "le_caFile", settings.caFile);
    le_certFile = field(broker, "le_certFile", settings.certFile);
    le_keyFile = field(broker, "le_keyFile", settings.keyFile);
    le_username = field(broker, "le_username", settings.username);
    // The stored password is never shown: typing replaces it, an empty field keeps it.
    le_password = field(broker, "le_password", QString());
    le_password->setEchoMode(QLineEdit::Password);
    if (!settings.password.isEmpty())
        le_password->setPlaceholderText(tr("(unchanged)"));
    le_clientId = field(broker, "le_clientId", settings.clientId);
    // The default id is only a placeholder: with the field left empty, settings() returns an empty
    // client id, not this text.
    le_clientId->setPlaceholderText(settings.defaultClientId());
    auto *brokerGrid = new QGridLayout(broker);
    // One table gives both labels and fields, and the position in it is the grid row, so a new
    // entry moves the ones below it down. The TLS entry has no label because the check box carries
    // its own text.
    const QList<QPair<QString, QWidget *>> brokerRows{{tr("Host:"), le_host},
                                                      {tr("Port:"), le_port},
                                                      {QString(), check_tls},
                                                      {tr("CA file:"), le_caFile},
                                                      {tr("Certificate:"), le_certFile},
                                                      {tr("Key file:"), le_keyFile},
                                                      {tr("User name:"), le_username},
                                                      {tr("Password:"), le_password},
                                                      {tr("Client id:"), le_clientId}};
    for (int row = 0; row < brokerRows.size(); ++row) {
        if (!brokerRows.at(row).first.isEmpty())
            brokerGrid->addWidget(Accessibility::labelFor(brokerRows.at(row).first, brokerRows.at(row).second, broker),
                                  row, 0);
        brokerGrid->addWidget(brokerRows.at(row).second, row, 1);
    }

    auto *topics = new QGroupBox(tr("Topics"), this);
    le_baseTopic = field(topics, "le_baseTopic", settings.baseTopic);
    le_discoveryPrefix = field(topics, "le_discoveryPrefix", settings.discoveryPrefix);
    check_discovery = new QCheckBox(tr("Home Assistant discovery"), topics);
    check_discovery->setObjectName(QStringLiteral("check_discovery"));
    check_discovery->setChecked(settings.discovery);
    check_allowDoorOpening = new QCheckBox(tr("Allow the automation to open the door"), topics);
    check_allowDoorOpening->setObjectName(QStringLiteral("check_allowDoorOpening"));
    check_allowDoorOpening->setChecked(settings.allowDoorOpening);
    auto *topicGrid = new QGridLayout(topics);
    topicGrid->addWidget(Accessibility::labelFor(tr("Base topic:"), le_baseTopic, topics), 0, 0);
    topicGrid->addWidget(le_baseTopic, 0, 1);
    topicGrid->addWidget(Accessibility::labelFor(tr("Discovery prefix:"), le_discoveryPrefix, topics), 1, 0);
    topicGrid->addWidget(le_discoveryPrefix, 1, 1);
    topicGrid->addWidget(check_discovery, 2, 1);
    topicGrid->addWidget(check_allowDoorOpening, 3, 1);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    pb_ok->setObjectName(QStringLiteral("pb_ok"));
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    pb_cancel->setObjectName(QStringLiteral("pb_cancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(check_enabled, 0, 0);
    grid->addWidget(broker, 1, 0);
    grid->addWidget(topics, 2, 0);
    grid->addWidget(buttons, 3, 0, Qt::AlignCenter);
    setLayout(grid);

    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::CentredUpperQuarter);

    connect(pb_ok, &QPushButton::clicked, this, &cHomeAutomationDialog::checkAndAccept);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Starts from the stored copy, so a member without a field here keeps its value. Neither the copy
// nor the fields are changed, so it can be called repeatedly, as checkAndAccept() does before the
// caller's own call.
cHomeAutomationSettings cHomeAutomationDialog::settings() const
{
    cHomeAutomationSettings s = stored;
    s.enabled = check_enabled->isChecked();
    s.host = le_host->text().trimmed();
    bool valid = false;
    // Text that is no number gives port 0: " 1883" is trimmed and read as 1883, while "abc" or an
    // empty field becomes 0. Whether the number is a usable port is not decided here.
    s.port = le_port->text().trimmed().toInt(&valid);
    if (!valid)
        s.port = 0;
    s.tls = check_tls->isChecked();
    s.caFile = le_caFile->text().trimmed();
    s.certFile = le_certFile->text().trimmed();
    s.keyFile = le_keyFile->text().trimmed();
    // User name and password are taken as typed, blanks included, because a blank may belong to
    // them; the other texts are trimmed.
    s.username = le_username->text();
    // This has to come before the test of the user name: an empty field keeps the stored password
    // and a typed one replaces it, but clearing the user name drops either.
    if (!le_password->text().isEmpty())
        s.password = le_password->text();
    // Without a user there is no login, and no password to keep.
    if (s.username.isEmpty())
        s.password.clear();
    s.clientId = le_clientId->text().trimmed();
    s.baseTopic = le_baseTopic->text().trimmed();
    s.discoveryPrefix = le_discoveryPrefix->text().trimmed();
    s.discovery = check_discovery->isChecked();
    s.allowDoorOpening = check_allowDoorOpening->isChecked();
    return s;
}

void cHomeAutomationDialog::checkAndAccept()
{
    const cHomeAutomationSettings s = settings();
    // Switched off, the values wait unchecked; they are checked when the bridge is switched on.
    if (s.enabled) {
        // validate() answers with the text of the problem, empty when there is none. It sees the
        // same combination that settings() returns to the caller, a kept password included, so
        // what passes here is what the caller gets.
        if (const QString problem = s.validate(); !problem.isEmpty()) {
            Dialogs::showError(this, tr("Home Automation"), problem);
            return;
        }
    }
    accept();
}
