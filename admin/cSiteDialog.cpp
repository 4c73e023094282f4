/*
 * Builds the form that chooses between local devices and a broker, and checks it before it closes.
 * The constructor fills the widgets from the current choice, and showFields() keeps the text
 * fields in step with the radio buttons. OK runs checkAndAccept(), which reads the form through
 * choice() and accepts only when it finds no problem. Nothing is saved or applied here; the result
 * is whatever choice() returns.
 */
#include "admin/cSiteDialog.h"

#include "site/DeskProtocol.h"
#include "widgets/Accessibility.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

cSiteDialog::cSiteDialog(const Choice &current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("cSiteDialog"));
    setWindowTitle(tr("Site"));
    rb_local = new QRadioButton(tr("Local devices (this computer talks to the intercoms)"), this);
    rb_local->setObjectName(QStringLiteral("rb_local"));
    rb_broker = new QRadioButton(tr("A gateway on a broker (this window is a desk)"), this);
    rb_broker->setObjectName(QStringLiteral("rb_broker"));
    (current.desk ? rb_broker : rb_local)->setChecked(true);
    const auto field = [this](const char *name, const QString &text, const QString &accessible) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(accessible);
        return edit;
    };
    le_deskName = field("le_deskName", current.deskName, tr("Desk name"));
    le_host = field("le_host", current.host, tr("Broker host"));
    le_port = field("le_port", QString::number(current.port), tr("Broker port"));
    // Five digits are enough for 65535, the highest port accepted.
    le_port->setMaxLength(5);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    pb_ok->setObjectName(QStringLiteral("pb_ok"));
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    pb_cancel->setObjectName(QStringLiteral("pb_cancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(rb_local, 0, 0, 1, 2);
    grid->addWidget(rb_broker, 1, 0, 1, 2);
    grid->addWidget(Accessibility::labelFor(tr("Desk name:"), le_deskName, this), 2, 0);
    grid->addWidget(le_deskName, 2, 1);
    grid->addWidget(Accessibility::labelFor(tr("Broker host:"), le_host, this), 3, 0);
    grid->addWidget(le_host, 3, 1);
    grid->addWidget(Accessibility::labelFor(tr("Broker port:"), le_port, this), 4, 0);
    grid->addWidget(le_port, 4, 1);
    auto *note = new QLabel(tr("The broker's login and TLS are set in Home Automation. A change takes effect "
                               "at the next start."),
                            this);
    note->setWordWrap(true);
    grid->addWidget(note, 5, 0, 1, 2);
    grid->addWidget(buttons, 6, 0, 1, 2, Qt::AlignCenter);
    setLayout(grid);
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::CentredUpperQuarter);

    // Both radio buttons have the same parent and exclude each other, so a switch either way
    // toggles rb_broker and one connection is enough.
    connect(rb_broker, &QRadioButton::toggled, this, &cSiteDialog::showFields);
    // OK must go through the check: connected straight to accept(), it would close the dialog with
    // values that cannot work.
    connect(pb_ok, &QPushButton::clicked, this, &cSiteDialog::checkAndAccept);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The radio button was set before the connection was made, so the first enabling is done by
    // hand.
    showFields();
}

// Disabled fields keep their text, so switching to local devices and back loses nothing typed.
void cSiteDialog::showFields()
{
    for (QLineEdit *edit : {le_deskName, le_host, le_port})
        edit->setEnabled(rb_broker->isChecked());
}

// Reads the form as it stands, valid or not. A port that is no number, such as "18x3" or an empty
// field, becomes 0, which checkAndAccept() refuses for a desk.
cSiteDialog::Choice cSiteDialog::choice() const
{
    Choice c;
    c.desk = rb_broker->isChecked();
    c.deskName = le_deskName->text().trimmed();
    c.host = le_host->text().trimmed();
    bool valid = false;
    c.port = le_port->text().trimmed().toInt(&valid);
    if (!valid)
        c.port = 0;
    return c;
}

// Shows the first problem found and leaves the dialog open. With local devices chosen the checks
// are skipped, so unfinished broker fields do not block OK.
void cSiteDialog::checkAndAccept()
{
    const Choice c = choice();
    if (c.desk) {
        // An empty name is the host name.
        QString problem = c.deskName.isEmpty() ? QString() : DeskProtocol::deskNameProblem(c.deskName);
        if (problem.isEmpty() && c.host.isEmpty())
            problem = tr("The broker host must not be empty.");
        if (problem.isEmpty() && (c.port < 1 || c.port > 65535))
            problem = tr("The broker port must be a number from 1 to 65535.");
        if (!problem.isEmpty()) {
            Dialogs::showError(this, tr("Site"), problem);
            return;
        }
    }
    accept();
}
