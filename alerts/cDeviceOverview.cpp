#include "alerts/cDeviceOverview.h"

#include "alerts/cDeviceOverviewModel.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "protocol/SIP_Device.h"
#include "widgets/StyleSheets.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

cDeviceOverview::cDeviceOverview(cDeviceOverviewModel *model, QWidget *parent) : QWidget(parent), model(model)
{
    setObjectName(QStringLiteral("DeviceOverview"));
    setWindowTitle(tr("Device Overview"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());
    // Closing it never ends the program, even while the main window waits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);

    tv_overview = new QTableView(this);
    tv_overview->setObjectName(QStringLiteral("tv_overview"));
    tv_overview->setModel(model);
    tv_overview->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_overview->setSelectionMode(QAbstractItemView::SingleSelection);
    tv_overview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_overview->setContextMenuPolicy(Qt::CustomContextMenu);
    tv_overview->verticalHeader()->setVisible(false);
    tv_overview->verticalHeader()->setDefaultSectionSize(tv_overview->fontMetrics().height() + 6);
    tv_overview->horizontalHeader()->setStretchLastSection(true);
    // Widths from typical contents in the bold face of a ringing row, so nothing is clipped at any
    // font; measuring the rows themselves would cost a pass over all of them.
    QFont bold = tv_overview->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    QString relays;
    for (const bool on : {false, true}) {
        const QString text = cDeviceOverviewModel::relaysText(on, on);
        relays = text.size() > relays.size() ? text : relays;
    }
    const QString samples[] = {QStringLiteral("Front Door West"),     QStringLiteral("255.255.255.255"),
                               QStringLiteral("Online (SIM-3) 9-9"),  QStringLiteral("SIP unregistered"),
                               QStringLiteral("Mr Smith 1234"),       relays,
                               QStringLiteral("2026-12-18 16:59:59"), QString()};
    for (int column = 0; column < int(std::size(samples)); ++column) {
        const int header = metrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString());
        tv_overview->setColumnWidth(column, std::max(metrics.horizontalAdvance(samples[column]), header) + 16);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tv_overview);
    resize(tv_overview->horizontalHeader()->length() + 40, 360);

    settings = std::make_unique<QSettings>(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    move(Ini::position(*settings, Settings::deviceOverviewPosition));

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *enter = new QShortcut(QKeySequence(key), tv_overview);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { choose(tv_overview->currentIndex()); });
    }
    connect(tv_overview, &QAbstractItemView::doubleClicked, this, &cDeviceOverview::choose);
    connect(tv_overview, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = tv_overview->indexAt(at);
        if (QMenu *menu = index.isValid() ? contextMenu(index.row()) : nullptr)
            menu->popup(tv_overview->viewport()->mapToGlobal(at));
    });
}

cDeviceOverview::~cDeviceOverview()
{
    Ini::setPosition(*settings, Settings::deviceOverviewPosition, pos());
    Ini::sync(*settings);
    tv_overview->setModel(nullptr);
}

QMenu *cDeviceOverview::contextMenu(int row)
{
    const SIP_Device *device = model->device(row);
    if (!device)
        return nullptr;
    delete rowMenu;
    rowMenu = new QMenu(this);
    const QString ip = device->ip();
    for (cCallButton button : callButtonsFor(device->devStat(), device->isBlocked())) {
        connect(rowMenu->addAction(callButtonText(button)), &QAction::triggered, this,
                [this, ip, button] { emit buttonChosen(ip, button); });
    }
    rowMenu->addSeparator();
    connect(rowMenu->addAction(tr("Select in Main Window")), &QAction::triggered, this,
            [this, ip] { emit deviceChosen(ip); });
    return rowMenu;
}

void cDeviceOverview::choose(const QModelIndex &index)
{
    if (index.isValid())
        emit deviceChosen(index.data(cDeviceOverviewModel::IpRole).toString());
}

void cDeviceOverview::showEvent(QShowEvent *event)
{
    model->setLive(true);
    QWidget::showEvent(event);
}

void cDeviceOverview::hideEvent(QHideEvent *event)
{
    model->setLive(false);
    QWidget::hideEvent(event);
}

void cDeviceOverview::closeEvent(QCloseEvent *event)
{
    emit closed();
    QWidget::closeEvent(event);
}
