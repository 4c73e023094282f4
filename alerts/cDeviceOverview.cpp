/*
 * Shows the device table in its own window and turns mouse and keyboard input into the signals
 * deviceChosen and buttonChosen; it carries out no call action itself. Rows go from the model
 * through the proxy, which filters and sorts them, to the table view, so an index from the view
 * has to be mapped back before the model can name its device. The window sets the model live when
 * it is shown and stops that when it is hidden. Position and sorting are read from the settings in
 * the constructor and written back in the destructor.
 */
#include "alerts/cDeviceOverview.h"

#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cDeviceOverviewProxy.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "protocol/SIP_Device.h"
#include "widgets/Accessibility.h"
#include "widgets/StyleSheets.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The buttons that get a window-wide key. Call is left out, and shortcutFor() has no key for it
// either.
constexpr cCallButton keyedButtons[] = {cCallButton::Accept, cCallButton::Refuse, cCallButton::OpenDoor,
                                        cCallButton::HangUp};

} // namespace

// The proxy gets its source before the table gets the proxy, so the header already has its
// sections when the column widths are set.
cDeviceOverview::cDeviceOverview(cDeviceOverviewModel *model, QWidget *parent)
    : QWidget(parent), model(model), m_proxy(new cDeviceOverviewProxy(this))
{
    setObjectName(QStringLiteral("DeviceOverview"));
    setWindowTitle(tr("Device Overview"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());
    // Closing it never ends the program, even while the main window waits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_proxy->setSourceModel(model);

    le_overviewFilter = new QLineEdit(this);
    le_overviewFilter->setObjectName(QStringLiteral("le_overviewFilter"));
    le_overviewFilter->setPlaceholderText(tr("Filter by name or address"));
    le_overviewFilter->setToolTip(tr("Shows the devices whose name or address holds this text (Ctrl+F); a "
                                     "ringing device is always shown"));
    le_overviewFilter->setClearButtonEnabled(true);
    Accessibility::name(le_overviewFilter, tr("Filter"));
    // The clear button is named by its action.
    if (auto *clear = le_overviewFilter->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(tr("Clear filter"));
        clear->setToolTip(clear->text());
    }

    tv_overview = new QTableView(this);
    tv_overview->setObjectName(QStringLiteral("tv_overview"));
    tv_overview->setModel(m_proxy);
    Accessibility::name(tv_overview, tr("Devices"));
    tv_overview->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_overview->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table; the arrow keys move within it.
    tv_overview->setTabKeyNavigation(false);
    tv_overview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_overview->setContextMenuPolicy(Qt::CustomContextMenu);
    tv_overview->verticalHeader()->setVisible(false);
    tv_overview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One height for all rows, taken once from the font; in Fixed mode no row is measured for its
    // contents.
    tv_overview->verticalHeader()->setDefaultSectionSize(tv_overview->fontMetrics().height() + 6);
    tv_overview->horizontalHeader()->setStretchLastSection(true);
    // Widths from typical contents in the bold face of a ringing row, so nothing is clipped at any
    // font; measuring the rows themselves would cost a pass over all of them. The sort arrow takes
    // room in the header.
    QFont bold = tv_overview->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    QString relays;
    // Either state may have the longer translation. In English the text for "off" has 14
    // characters against 12 for "on", so it becomes the sample.
    for (const bool on : {false, true}) {
        const QString text = cDeviceOverviewModel::relaysText(on, on);
        relays = text.size() > relays.size() ? text : relays;
    }
    // One sample per column number, so a new or moved column needs its entry at the same place
    // here. The empty last one leaves that width to the header text.
    const QString samples[] = {QStringLiteral("Front Door West"),     QStringLiteral("255.255.255.255"),
                               QStringLiteral("Online (SIM-3) 9-9"),  QStringLiteral("Answered at Reception"),
                               QStringLiteral("Mr Smith 1234"),       relays,
                               QStringLiteral("2026-12-18 16:59:59"), QString()};
    const int arrow = tv_overview->horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 8;
    for (int column = 0; column < int(std::size(samples)); ++column) {
        const int header = metrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + arrow;
        // The wider of sample and header decides. A sample of 120 pixels and a header of 90 with
        // 24 for the arrow give max(120, 114) + 16 = 136.
        tv_overview->setColumnWidth(column, std::max(metrics.horizontalAdvance(samples[column]), header) + 16);
    }

    lbl_overviewSummary = new QLabel(this);
    lbl_overviewSummary->setObjectName(QStringLiteral("lbl_overviewSummary"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(le_overviewFilter);
    layout->addWidget(tv_overview);
    layout->addWidget(lbl_overviewSummary);
    // The table, not the filter, has the focus at first, so Enter and the arrow keys work on rows
    // at once.
    tv_overview->setFocus(Qt::OtherFocusReason);
    resize(tv_overview->horizontalHeader()->length() + 40, 420);

    // Kept open as long as the window lives: the destructor writes through the same object.
    settings = Ini::open();
    move(Ini::position(*settings, Settings::deviceOverviewPosition));
    const auto [column, order] = storedSorting(*settings);
    // Enabling sorting sorts at once by the column the header holds, so the stored sorting is
    // applied after it. That also sets the header's indicator, which the destructor reads.
    tv_overview->setSortingEnabled(true);
    tv_overview->sortByColumn(column, order);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // A filter is cleared first: the operator may only have wanted it gone.
    connect(escape, &QShortcut::activated, this, [this] {
        if (!le_overviewFilter->text().isEmpty())
            le_overviewFilter->clear();
        else
            close();
    });
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    // With the old text selected, the next typed letter replaces it.
    connect(find, &QShortcut::activated, this, [this] {
        le_overviewFilter->setFocus(Qt::ShortcutFocusReason);
        le_overviewFilter->selectAll();
    });
    // Return is the main key, Enter the one on the keypad. The widget context limits both to a
    // focused table; in the filter, Return raises returnPressed instead.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *enter = new QShortcut(QKeySequence(key), tv_overview);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { activate(tv_overview->currentIndex()); });
    }
    // A QAction answers its key only once it is added to a widget. The actions stay enabled,
    // because press() checks the device's state when the key comes.
    for (const cCallButton button : keyedButtons) {
        auto *action = new QAction(callButtonText(button), this);
        action->setShortcut(shortcutFor(button));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, button] { press(button); });
        addAction(action);
    }
    connect(le_overviewFilter, &QLineEdit::textChanged, m_proxy, &cDeviceOverviewProxy::setFilterText);
    // From the filter straight to the rows it left.
    connect(le_overviewFilter, &QLineEdit::returnPressed, this, [this] {
        tv_overview->setFocus(Qt::OtherFocusReason);
        // A row that is still current is kept. Without one the first row left becomes current, so
        // the next Enter has something to act on.
        if (!tv_overview->currentIndex().isValid() && m_proxy->rowCount() > 0)
            tv_overview->setCurrentIndex(m_proxy->index(0, 0));
    });
    // Goes to choose(), not activate(): a double-click on a ringing row selects the device but
    // does not accept the ring.
    connect(tv_overview, &QAbstractItemView::doubleClicked, this, &cDeviceOverview::choose);
    connect(tv_overview, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = tv_overview->indexAt(at);
        // Below the last row the index is invalid and no menu opens. The point is in viewport
        // coordinates, and popup() returns at once, so the menu outlives this handler.
        if (QMenu *menu = index.isValid() ? contextMenu(index.row()) : nullptr)
            menu->popup(tv_overview->viewport()->mapToGlobal(at));
    });
    // The keyboard's way to the same menu, at the current row (the Menu key already comes here).
    auto *menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), tv_overview);
    menuKey->setContext(Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QModelIndex index = tv_overview->currentIndex();
        // Raised by hand with a point inside the current cell, so that keyboard and mouse end in
        // the same handler.
        if (index.isValid())
            emit tv_overview->customContextMenuRequested(tv_overview->visualRect(index).center());
    });
    // Sorting without the mouse: Ctrl+1 to Ctrl+8 sort by that column, again the other way round.
    for (int column = 0; column < cDeviceOverviewModel::ColumnCount && column < 9; ++column) {
        auto *sort = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + column)), this);
        sort->setContext(Qt::WindowShortcut);
        connect(sort, &QShortcut::activated, this, [this, column] {
            const QHeaderView *header = tv_overview->horizontalHeader();
            const bool again = header->sortIndicatorSection() == column;
            // Ctrl+2 pressed three times, coming from another column, sorts ascending, descending,
            // ascending.
            const Qt::SortOrder order =
                again && header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            tv_overview->sortByColumn(column, again ? order : Qt::AscendingOrder);
        });
    }
    const auto keyText = [](int column) {
        return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + column)).toString(QKeySequence::NativeText);
    };
    tv_overview->horizontalHeader()->setToolTip(tr("%1 to %2 sort by a column from the keyboard")
                                                    .arg(keyText(0), keyText(cDeviceOverviewModel::ColumnCount - 1)));

    // A new device list resets the model: the selected device stays selected.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Read before the reset, because indexes do not survive it; the address still finds the
        // device in the new rows.
        selectedBeforeReset = tv_overview->currentIndex().data(cDeviceOverviewModel::IpRole).toString();
    });
    // The proxy was connected to the model earlier, in setSourceModel(), so it has reset itself by
    // the time selectIp() maps through it.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { selectIp(selectedBeforeReset); });

    // Counted once per burst of changes, not once per changed row.
    summaryTimer.setSingleShot(true);
    summaryTimer.setInterval(0);
    connect(&summaryTimer, &QTimer::timeout, this, &cDeviceOverview::updateSummary);
    const auto later = [this] {
        if (!summaryTimer.isActive())
            summaryTimer.start();
    };
    // Listening to the proxy instead of the model also catches rows that the filter adds or takes
    // away.
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, later);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, later);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, later);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, later);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, later);
    updateSummary();
}

// Returns a sorting that can be used as it is: a stored column that is no number, or lies outside
// 0 to ColumnCount - 1, becomes Name. Only a stored 1 means descending.
std::pair<int, Qt::SortOrder> cDeviceOverview::storedSorting(QSettings &settings)
{
    bool valid = false;
    int column = Ini::value(settings, Settings::deviceOverviewSortColumn).toInt(&valid);
    if (!valid || column < 0 || column >= cDeviceOverviewModel::ColumnCount)
        column = cDeviceOverviewModel::Name;
    return {column, Ini::value(settings, Settings::deviceOverviewSortOrder).toInt() == 1 ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder};
}

// Reads each value and writes it back through the same checks, so an out-of-range column is stored
// as Name. Unlike the destructor it does not call Ini::sync().
void cDeviceOverview::storeUnmade(QSettings &settings)
{
    Ini::setPosition(settings, Settings::deviceOverviewPosition,
                     Ini::position(settings, Settings::deviceOverviewPosition));
    const auto [column, order] = storedSorting(settings);
    Ini::setValue(settings, Settings::deviceOverviewSortColumn, column);
    Ini::setValue(settings, Settings::deviceOverviewSortOrder, order == Qt::DescendingOrder ? 1 : 0);
}

cDeviceOverview::~cDeviceOverview()
{
    Ini::setPosition(*settings, Settings::deviceOverviewPosition, pos());
    const QHeaderView *header = tv_overview->horizontalHeader();
    Ini::setValue(*settings, Settings::deviceOverviewSortColumn, header->sortIndicatorSection());
    Ini::setValue(*settings, Settings::deviceOverviewSortOrder,
                  header->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0);
    Ini::sync(*settings);
    // Detached while the members still exist: clearing the source resets the proxy, and that
    // signal reaches the summary timer, a member that is destroyed before the child objects are.
    tv_overview->setModel(nullptr);
    m_proxy->setSourceModel(nullptr);
}

// Serves both the window's actions and the hints in the row menu, so the two show the same keys.
QKeySequence cDeviceOverview::shortcutFor(cCallButton button)
{
    switch (button) {
    case cCallButton::Accept:
        return QKeySequence(QStringLiteral("Ctrl+Shift+A"));
    case cCallButton::Refuse:
        return QKeySequence(QStringLiteral("Ctrl+Shift+R"));
    case cCallButton::OpenDoor:
        return QKeySequence(QStringLiteral("Ctrl+Shift+O"));
    case cCallButton::HangUp:
        return QKeySequence(QStringLiteral("Ctrl+Shift+H"));
    case cCallButton::Call:
        break;
    }
    return QKeySequence();
}

// The text as displayed, which can lag behind the rows until the summary timer has fired.
QString cDeviceOverview::summary() const
{
    return lbl_overviewSummary->text();
}

void cDeviceOverview::updateSummary()
{
    const QString text = cDeviceOverviewProxy::summaryText(m_proxy->counts());
    if (text != lbl_overviewSummary->text())
        lbl_overviewSummary->setText(text);
}

// Takes an index of the proxy: row 0 of the view may be row 7 of the model. Callers have to test
// for null, which stands for an invalid index or a row without a device.
SIP_Device *cDeviceOverview::deviceAt(const QModelIndex &index) const
{
    return index.isValid() ? model->device(m_proxy->mapToSource(index).row()) : nullptr;
}

// Makes the given view row current and builds a new menu from the device's state at this moment.
// The window keeps one such menu: the next call deletes it, so a returned pointer must not be held
// beyond that.
QMenu *cDeviceOverview::contextMenu(int row)
{
    const QModelIndex index = m_proxy->index(row, 0);
    const SIP_Device *device = deviceAt(index);
    if (!device)
        return nullptr;
    tv_overview->setCurrentIndex(index);
    delete rowMenu;
    rowMenu = new QMenu(this);
    // The actions carry the address, not the row or the device pointer, because rows can move and
    // the list can be replaced while the menu is open.
    const QString ip = device->ip();
    for (cCallButton button : callButtonsFor(device->devStat(), device->isBlocked())) {
        QAction *action = rowMenu->addAction(callButtonText(button));
        // Shown beside the caption; the window's own actions answer the keys.
        action->setShortcut(shortcutFor(button));
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, ip, button] { emit buttonChosen(ip, button); });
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

// press() acts on the table's current row, not on this index, so a caller has to pass the current
// index, as the Enter shortcut does.
void cDeviceOverview::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (index.data(cDeviceOverviewModel::RingingRole).toBool()) {
        press(cCallButton::Accept);
        return;
    }
    choose(index);
}

// Looks at the device's state when the key is pressed; with no row selected, or a button that
// state does not offer, nothing is emitted.
void cDeviceOverview::press(cCallButton button)
{
    const SIP_Device *device = deviceAt(tv_overview->currentIndex());
    if (device && callButtonsFor(device->devStat(), device->isBlocked()).contains(button))
        emit buttonChosen(device->ip(), button);
}

// Leaves the selection alone when nothing was selected before (an empty address), when the device
// is not in the new list, or when the filter hides its row.
void cDeviceOverview::selectIp(const QString &ip)
{
    const int row = ip.isEmpty() ? -1 : model->rowOf(ip);
    if (row < 0)
        return;
    const QModelIndex index = m_proxy->mapFromSource(model->index(row, 0));
    if (index.isValid())
        tv_overview->setCurrentIndex(index);
}

void cDeviceOverview::selectLongestRing()
{
    // Ready for the keyboard: Ctrl+D, then Enter takes the ring on top, the one that waited longest.
    if (m_proxy->rowCount() == 0)
        return;
    const QModelIndex top = m_proxy->index(0, 0);
    // A ringing top row takes the selection even from another device; otherwise an existing
    // selection stays.
    if (!tv_overview->currentIndex().isValid() || top.data(cDeviceOverviewModel::RingingRole).toBool())
        tv_overview->setCurrentIndex(top);
}

void cDeviceOverview::showEvent(QShowEvent *event)
{
    // Comes first because it refreshes the rows from their devices, so the selection is made on
    // current data.
    model->setLive(true);
    selectLongestRing();
    QWidget::showEvent(event);
}

void cDeviceOverview::hideEvent(QHideEvent *event)
{
    model->setLive(false);
    QWidget::hideEvent(event);
}

void cDeviceOverview::closeEvent(QCloseEvent *event)
{
    // Opened again, at a ring perhaps, it shows every door.
    le_overviewFilter->clear();
    // Sent while the window is still visible; Qt hides it, and hideEvent() ends the live updates,
    // once the close event is accepted.
    emit closed();
    QWidget::closeEvent(event);
}
