/*
 * Edits the program-wide settings and hands them over through signals instead of storing them. The
 * constructor fills the fields from its arguments, and the two day counts and further groups can
 * be added through the setters and addSection(). changeSettings() checks the port and emits the
 * values on OK, while Cancel closes without emitting them. Ticking expert mode leads through
 * expertPass() to the password dialog, which can take the tick back.
 */
#include "admin/cGlobalSettingsDialog.h"

#include "admin/cExpertPassDialog.h"
#include "base/DeviceRules.h"
#include "widgets/Accessibility.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>

cGlobalSettingsDialog::cGlobalSettingsDialog(const QString &ip, const QString &port, const QString &relay1,
                                             const QString &relay2, bool expert, QWidget *parent)
    : QDialog(parent)
{
    setModal(true);
    setWindowTitle(tr("Global Settings"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    auto *gb_network = new QGroupBox(tr("Network Interface"), this);
    gb_network->setObjectName(QStringLiteral("gb_network"));
    cb_ip = new QComboBox(gb_network);
    cb_ip->setObjectName(QStringLiteral("cb_ip"));
    cb_ip->setFixedWidth(120);
    le_port = new QLineEdit(gb_network);
    le_port->setObjectName(QStringLiteral("le_port"));
    le_port->setFixedWidth(60);
    le_port->setMaxLength(5);
    le_port->setAlignment(Qt::AlignCenter);
    auto *networkGrid = new QGridLayout(gb_network);
    networkGrid->addWidget(Accessibility::labelFor(tr("IP address:"), cb_ip, gb_network), 0, 0, Qt::AlignLeft);
    networkGrid->addWidget(cb_ip, 0, 1, Qt::AlignLeft);
    networkGrid->addWidget(Accessibility::labelFor(tr("Port:"), le_port, gb_network), 1, 0, Qt::AlignLeft);
    networkGrid->addWidget(le_port, 1, 1, Qt::AlignLeft);

    auto *gb_relays = new QGroupBox(tr("Relay Names:"), this);
    gb_relays->setObjectName(QStringLiteral("gb_relays"));
    le_relay1 = new QLineEdit(gb_relays);
    le_relay1->setObjectName(QStringLiteral("le_relay1"));
    le_relay2 = new QLineEdit(gb_relays);
    le_relay2->setObjectName(QStringLiteral("le_relay2"));
    auto *relayGrid = new QGridLayout(gb_relays);
    relayGrid->addWidget(Accessibility::labelFor(tr("Relay 1:"), le_relay1, gb_relays), 0, 0, Qt::AlignLeft);
    relayGrid->addWidget(le_relay1, 0, 1, Qt::AlignLeft);
    relayGrid->addWidget(Accessibility::labelFor(tr("Relay 2:"), le_relay2, gb_relays), 1, 0, Qt::AlignLeft);
    relayGrid->addWidget(le_relay2, 1, 1, Qt::AlignLeft);

    auto *gb_expert = new QGroupBox(tr("Expert Mode"), this);
    gb_expert->setObjectName(QStringLiteral("gb_expert"));
    check_expert = new QCheckBox(tr("Activate Expert Mode"), gb_expert);
    check_expert->setObjectName(QStringLiteral("check_expert"));
    auto *expertGrid = new QGridLayout(gb_expert);
    expertGrid->addWidget(check_expert, 0, 1, Qt::AlignCenter);
    expertGrid->setColumnMinimumWidth(0, 26);
    expertGrid->setColumnMinimumWidth(2, 26);

    auto *gb_history = new QGroupBox(tr("History"), this);
    gb_history->setObjectName(QStringLiteral("gb_history"));
    sb_historyDays = new QSpinBox(gb_history);
    sb_historyDays->setObjectName(QStringLiteral("sb_historyDays"));
    // 0 is the minimum, and a spin box shows its special text at the minimum, so 0 reads as "all".
    sb_historyDays->setRange(0, 36500);
    sb_historyDays->setValue(90);
    sb_historyDays->setSpecialValueText(tr("all"));
    auto *historyGrid = new QGridLayout(gb_history);
    historyGrid->addWidget(Accessibility::labelFor(tr("Keep history for"), sb_historyDays, gb_history), 0, 0,
                           Qt::AlignLeft);
    historyGrid->addWidget(sb_historyDays, 0, 1, Qt::AlignLeft);
    historyGrid->addWidget(new QLabel(tr("days"), gb_history), 0, 2, Qt::AlignLeft);
    sb_logDays = new QSpinBox(gb_history);
    sb_logDays->setObjectName(QStringLiteral("sb_logDays"));
    sb_logDays->setRange(0, 36500);
    sb_logDays->setValue(0);
    sb_logDays->setSpecialValueText(tr("all"));
    historyGrid->addWidget(Accessibility::labelFor(tr("Keep log files for"), sb_logDays, gb_history), 1, 0,
                           Qt::AlignLeft);
    historyGrid->addWidget(sb_logDays, 1, 1, Qt::AlignLeft);
    historyGrid->addWidget(new QLabel(tr("days"), gb_history), 1, 2, Qt::AlignLeft);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);

    auto *grid = new QGridLayout(this);
    grid->addWidget(gb_network, 0, 0, Qt::AlignCenter);
    grid->addWidget(gb_relays, 1, 0, Qt::AlignCenter);
    grid->addWidget(gb_expert, 2, 0, Qt::AlignCenter);
    grid->addWidget(gb_history, 3, 0, Qt::AlignCenter);
    // The empty label serves as spacer. addSection() counts on it and the buttons being the last
    // two rows, so new rows belong above it.
    grid->addWidget(new QLabel(this), 4, 0);
    grid->addWidget(buttons, 5, 0, Qt::AlignCenter);
    setLayout(grid);

    cb_ip->setFocus();
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::CentredUpperQuarter);

    const QString loopback = QHostAddress(QHostAddress::LocalHost).toString();
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() != loopback)
            cb_ip->addItem(address.toString());
    }
    // findText() returns -1 when the stored address is not in the list, and setCurrentIndex(-1)
    // then clears the choice. Without this the first address added would stay chosen, and OK would
    // silently replace the stored one.
    cb_ip->setCurrentIndex(cb_ip->findText(ip, Qt::MatchExactly | Qt::MatchCaseSensitive));
    storedIp = ip;
    le_port->setText(port);
    le_relay1->setText(relay1);
    le_relay2->setText(relay2);
    check_expert->setChecked(expert);

    // Connected only now, so the initial state asks for no password.
    connect(check_expert, &QCheckBox::toggled, this, &cGlobalSettingsDialog::expertPass);
    connect(pb_ok, &QPushButton::clicked, this, &cGlobalSettingsDialog::changeSettings);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::close);
}

// Works on the grid made in the constructor, where each row sits in column 0. With 6 rows
// spacerRow is 4: the section takes row 4, the spacer goes to 5 and the buttons to 6. A second
// call finds 7 rows and puts its section in row 5, below the first.
void cGlobalSettingsDialog::addSection(QWidget *section)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    // The spacer and the buttons, the last two rows, move down one row, so the group sits above them.
    const int spacerRow = grid->rowCount() - 2;
    // removeItem() takes an item out of the grid without deleting it, and addItem() gives it back,
    // so the buttons and their connections survive the move.
    QLayoutItem *buttons = grid->itemAtPosition(spacerRow + 1, 0);
    QLayoutItem *spacer = grid->itemAtPosition(spacerRow, 0);
    grid->removeItem(buttons);
    grid->removeItem(spacer);
    grid->addWidget(section, spacerRow, 0, Qt::AlignCenter);
    grid->addItem(spacer, spacerRow + 1, 0);
    grid->addItem(buttons, spacerRow + 2, 0, 1, 1, Qt::AlignCenter);
    // Any size limits set for the earlier rows are lifted first; they would keep the dialog from
    // growing when fixSize() runs again. The larger dialog is then placed anew.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Dialogs::fixSize(this);
    placeDialog(this, parentWidget(), Placement::CentredUpperQuarter);
}

void cGlobalSettingsDialog::expertPass(bool expert)
{
    if (!expert)
        return;
    cExpertPassDialog dialog(this);
    // Unticking emits toggled(false), which enters this slot again and returns at the top, so no
    // second question appears.
    if (dialog.exec() == QDialog::Rejected)
        check_expert->setChecked(false);
}

void cGlobalSettingsDialog::changeSettings()
{
    // A bad port stops here, before the first signal, so listeners get all the values or none.
    if (!DeviceRules::isValidPort(le_port->text())) {
        Dialogs::showError(this, tr("Port Error"), tr("The port entered ist invalid."),
                           tr("The port must be a number from 1025 to 65534"));
        return;
    }
    // The stored address may be one the list leaves out (loopback): no choice keeps it.
    const QString ip = cb_ip->currentIndex() < 0 ? storedIp : cb_ip->currentText();
    // Address, port and names go out first, then the two day counts. close() ends the visible
    // dialog through reject(), so exec() returns Rejected after OK too; the signals are what tells
    // OK from Cancel.
    emit settingsChanged(ip, le_port->text(), le_relay1->text(), le_relay2->text(), check_expert->isChecked());
    emit historyDaysChanged(sb_historyDays->value());
    emit logDaysChanged(sb_logDays->value());
    close();
}

// Values outside 0 to 36500 are brought to the nearest limit: -1 becomes 0, shown as "all", and
// 40000 becomes 36500. Until this is called the field holds the constructor's 90.
void cGlobalSettingsDialog::setHistoryDays(int days)
{
    sb_historyDays->setValue(days);
}

int cGlobalSettingsDialog::historyDays() const
{
    return sb_historyDays->value();
}

// Limited to the same range as the history days; until it is called the field holds 0, shown as
// "all".
void cGlobalSettingsDialog::setLogDays(int days)
{
    sb_logDays->setValue(days);
}

int cGlobalSettingsDialog::logDays() const
{
    return sb_logDays->value();
}
