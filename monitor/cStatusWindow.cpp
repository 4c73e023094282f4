#include "monitor/cStatusWindow.h"

#include "base/Ini.h"
#include "monitor/cDeviceFilterProxy.h"
#include "monitor/cStatusMessageModel.h"
#include "monitor/cStatusRowHeader.h"
#include "monitor/cStatusRowPainter.h"
#include "protocol/SIP_Device.h"
#include "widgets/Accessibility.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"
#include "widgets/cFormScale.h"
#include "widgets/cWindowSight.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QHideEvent>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The table's scroll bar, asked for the option a style draws it from.
class cStatusScrollBar final : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;
    QStyleOptionSlider look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return option;
    }
};

} // namespace

cStatusWindow::cStatusWindow(QWidget *parent) : QWidget(parent)
{
    buildForm();
    // Shrunk with its font where the screen is smaller than the drawing.
    const cFormScale scale = cFormScale::fitted(this);
    scale.apply(this);
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    // Our own scroll bar, so its value can be read and put back around each insertion.
    scrollBar = new cStatusScrollBar(Qt::Vertical);
    tv_status->setVerticalScrollBar(scrollBar);

    settings = Ini::open();
    move(Ini::position(*settings, Settings::statusWindowPosition));

    repaintTimer = new QTimer(this);
    repaintTimer->setSingleShot(true);
    connect(repaintTimer, &QTimer::timeout, this, &cStatusWindow::releaseRepaints);

    shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);

    // The model answers the per-device counting itself, so only the shown proxy is needed.
    model = std::make_unique<cStatusMessageModel>();
    viewProxy = std::make_unique<cDeviceFilterProxy>();
    viewProxy->setFilterFixedString(QString());
    viewProxy->setSourceModel(model.get());
    tv_status->setModel(viewProxy.get());
    // Not shown yet.
    viewProxy->setViewsDetached(true);
    new cStatusRowPainter(tv_status);
    // What a hold of repaints saw happen to the shown rows (see releaseRepaints).
    connect(viewProxy.get(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        if (first == 0)
            heldRows.onTop += last - first + 1;
        else
            heldRows.other = true;
    });
    connect(viewProxy.get(), &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int) {
        heldRows.removedFrom = std::min(heldRows.removedFrom, first);
    });
    connect(viewProxy.get(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &last) {
                // A replacement: one row on top, the oldest row of its address (the last of the range) gone.
                if (model->replacedRow() >= 0) {
                    ++heldRows.onTop;
                    heldRows.removedFrom = std::min(heldRows.removedFrom, last.row());
                } else {
                    heldRows.other = true;
                }
            });
    connect(viewProxy.get(), &QAbstractItemModel::modelReset, this, [this] { heldRows.other = true; });
    connect(viewProxy.get(), &QAbstractItemModel::layoutChanged, this, [this] { heldRows.other = true; });
    // Columns resized or moved repaint the rows; held, that repaint has to come at the release.
    for (const auto signal : {&QHeaderView::sectionResized, &QHeaderView::sectionMoved})
        connect(tv_status->horizontalHeader(), signal, this, [this] { heldRows.other = true; });
    tv_status->viewport()->installEventFilter(this);
    tv_status->installEventFilter(this);
    const int widths[] = {200, 120, 60, 200, 200};
    for (int column = 0; column < 5; ++column)
        tv_status->setColumnWidth(column, scale.x(widths[column]));

    connect(cb_device, &QComboBox::currentIndexChanged, this, &cStatusWindow::filterTable);
    connect(check_offline, &QCheckBox::toggled, this, &cStatusWindow::offline);
    connect(check_log, &QCheckBox::toggled, this, &cStatusWindow::log);

    sight = new cWindowSight(this);
    connect(sight, &cWindowSight::sightChanged, this, &cStatusWindow::sightChanged);

    allOffline = false;
}

cStatusWindow::~cStatusWindow()
{
    // The hide that destruction brings finds the model gone.
    disconnect(sight, nullptr, this, nullptr);
    Ini::setPosition(*settings, Settings::statusWindowPosition, pos());
    Ini::sync(*settings);
    // The table outlives these members (children go with the QWidget base), so detach it first.
    tv_status->setModel(nullptr);
    viewProxy.reset();
    model.reset();
}

void cStatusWindow::storeUnmade(QSettings &settings)
{
    Ini::setPosition(settings, Settings::statusWindowPosition, Ini::position(settings, Settings::statusWindowPosition));
}

void cStatusWindow::buildForm()
{
    setObjectName(QStringLiteral("cStatusWindow"));
    setWindowTitle(tr("Status Window"));
    setFixedSize(1001, 570);

    cb_device = new QComboBox(this);
    cb_device->setObjectName(QStringLiteral("cb_device"));
    cb_device->setGeometry(20, 10, 671, 22);
    Accessibility::name(cb_device, tr("Shown device"));

    check_offline = new QCheckBox(tr("Offline"), this);
    check_offline->setObjectName(QStringLiteral("check_offline"));
    check_offline->setGeometry(740, 12, 70, 17);

    check_log = new QCheckBox(tr("Write Logfile"), this);
    check_log->setObjectName(QStringLiteral("check_log"));
    check_log->setGeometry(830, 12, 81, 17);

    gb_status = new QGroupBox(tr("Status"), this);
    gb_status->setObjectName(QStringLiteral("gb_status"));
    gb_status->setGeometry(10, 40, 981, 521);

    tv_status = new QTableView(gb_status);
    tv_status->setObjectName(QStringLiteral("tv_status"));
    Accessibility::name(tv_status, tr("Status messages"));
    tv_status->setGeometry(10, 20, 961, 491);
    tv_status->setVerticalHeader(new cStatusRowHeader(tv_status));
    tv_status->setFrameShape(QFrame::StyledPanel);
    tv_status->setFrameShadow(QFrame::Sunken);
    tv_status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tv_status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tv_status->setAutoScrollMargin(16);
    tv_status->setAlternatingRowColors(true);
    tv_status->setSortingEnabled(false);
    tv_status->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_status->horizontalHeader()->setStretchLastSection(true);
    tv_status->verticalHeader()->setDefaultSectionSize(cFormScale::of(this).y(18));
    tv_status->verticalHeader()->setStretchLastSection(false);
}

void cStatusWindow::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
}

void cStatusWindow::hideEvent(QHideEvent *event)
{
    cellsPainted = false;
    // A hidden window holds nothing back.
    insertQueued();
    // Rows keep arriving, for when the window is shown again, but the table does not follow them.
    hiddenAt = scrollBar->value();
    viewProxy->setViewsDetached(true);
    QWidget::hideEvent(event);
}

void cStatusWindow::showEvent(QShowEvent *event)
{
    if (viewProxy->viewsDetached()) {
        viewProxy->setViewsDetached(false);
        tv_status->doItemsLayout();
        scrollBar->setValue(hiddenAt);
    }
    QWidget::showEvent(event);
}

bool cStatusWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == tv_status->viewport())
            cellsPainted = true;
        break;
    // What repaints rows in place (the current cell's focus, the look): not a matter of moving pixels.
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        heldRows.other = true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

SIP_Device *cStatusWindow::deviceAt(int comboIndex) const
{
    return comboIndex > 0 && comboIndex <= deviceList.size() ? deviceList.at(comboIndex - 1) : nullptr;
}

void cStatusWindow::deviceListUpdated(QList<SIP_Device *> list)
{
    deviceList = list;
    deviceIps.clear();
    cb_device->clear();
    cb_device->addItem(tr("Show all devices"));
    Dialogs::addDevices(cb_device, deviceList);
    for (const SIP_Device *device : std::as_const(deviceList))
        deviceIps.insert(device->ip());
}

void cStatusWindow::filterTable(int i)
{
    insertQueued();
    viewProxy->setFilterFixedString(cb_device->itemData(i).toString());
    if (i == 0) {
        check_offline->setChecked(allOffline);
        check_offline->setEnabled(true);
        check_log->setChecked(false);
        check_log->setEnabled(false);
    } else if (SIP_Device *device = deviceAt(i)) {
        if (allOffline) {
            check_offline->setChecked(true);
            check_offline->setEnabled(false);
        } else {
            check_offline->setChecked(device->isOffline());
            check_offline->setEnabled(true);
        }
        check_log->setChecked(device->logEnabled());
        check_log->setEnabled(true);
    }
}

void cStatusWindow::offline(bool offline)
{
    const int i = cb_device->currentIndex();
    if (i == 0)
        allOffline = offline;
    else if (SIP_Device *device = deviceAt(i))
        device->setOffline(offline);
}

void cStatusWindow::log(bool log)
{
    if (SIP_Device *device = deviceAt(cb_device->currentIndex()))
        device->setLogEnabled(log);
}

void cStatusWindow::statusUpdate(QString name, QString ip, quint16 seqNr, QString status, QString param)
{
    if (allOffline || !deviceIps.contains(ip))
        return;
    // A row the filter hides changes nothing on screen.
    const QString filter = viewProxy->filterFixedString();
    if (filter.isEmpty() || filter == ip)
        holdRepaints();
    // While the rows are held, new ones wait for the release and arrive as one insertion: the view
    // lays itself out once for them instead of once per row.
    if (repaintTimer->isActive() && model->messageCount(ip) + model->queuedCount(ip) < rowsPerDevice) {
        model->queueMessage(name, ip, seqNr, status, param);
        return;
    }
    const int value = scrollBar->value();
    // Counted with the rows that waited.
    model->insertQueued();
    // The oldest row of this address is its last one, since rows only ever arrive on top. Trimming
    // the 50th row and adding the new one go to the model as one replacement, so neither the
    // model nor the views walk the rows of other devices.
    int count = model->messageCount(ip);
    for (; count > rowsPerDevice; --count)
        model->removeMessage(model->rowOfMessage(ip, count - 1));
    if (count == rowsPerDevice)
        model->replaceOldest(name, ip, seqNr, status, param);
    else
        model->addMessage(name, ip, seqNr, status, param);
    scrollBar->setValue(value);
}

// A busy site sends thousands of messages a second, and one repaint of the table per message would
// starve the event loop. The first message of a quiet spell stops the updates of what messages
// change (the rows, the row headers beside them, the scroll bar); the timer lets them go again, which
// repaints the rows once with everything that arrived meanwhile. The column headers and the frame
// are never held: nothing a message does changes them.
void cStatusWindow::holdRepaints()
{
    // Out of sight the parts are held until the window is seen again.
    if (!sight->inSight() || repaintTimer->isActive())
        return;
    held = heldLook();
    heldRows = HeldRows();
    for (QWidget *part : heldParts())
        part->setUpdatesEnabled(false);
    repaintTimer->start(repaintIntervalMs);
}

QList<QWidget *> cStatusWindow::heldParts() const
{
    return {tv_status->viewport(), tv_status->verticalHeader()->viewport(), scrollBar};
}

void cStatusWindow::sightChanged(bool inSight)
{
    if (!inSight) {
        // What a running hold kept back is dropped with the rest: the parts are painted on return.
        const bool holding = repaintTimer->isActive();
        repaintTimer->stop();
        insertQueued();
        if (!holding) {
            held = heldLook();
            heldRows = HeldRows();
        }
        for (QWidget *part : heldParts())
            part->setUpdatesEnabled(false);
        return;
    }
    insertQueued();
    // Back in sight: the parts show what they showed unless something arrived meanwhile.
    const HeldLook now = heldLook();
    const bool unchanged = cellsPainted && !shownRowsChanged(now) && now.bar == held.bar && now.slider == held.slider &&
                           now.rows == held.rows && now.rowOffset == held.rowOffset;
    for (QWidget *part : heldParts()) {
        if (unchanged) {
            part->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
            part->setAttribute(Qt::WA_UpdatesDisabled, false);
        } else {
            part->setUpdatesEnabled(true);
        }
    }
}

// Whether what a hold saw happen changed a row in sight.
bool cStatusWindow::shownRowsChanged(const HeldLook &now) const
{
    const bool calm = !now.busy && !held.busy && now.active == held.active;
    return !calm || heldRows.other || heldRows.onTop > 0 || now.value != held.value || now.cells != held.cells ||
           heldRows.removedFrom < now.value + rowsInSight();
}

// The row headers carry no text and the scroll bar only its position: once the table is full and
// nobody points at them or has selected rows, new messages leave them looking as they were.
cStatusWindow::HeldLook cStatusWindow::heldLook() const
{
    const QHeaderView *rows = tv_status->verticalHeader();
    const bool selection = tv_status->selectionModel() && tv_status->selectionModel()->hasSelection();
    const QStyleOptionSlider bar = static_cast<const cStatusScrollBar *>(scrollBar)->look();
    // Past the bottom of the viewport more rows look like none more: the row headers are empty.
    return {scrollBar->value(),
            bar.rect,
            scrollBar->style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, scrollBar),
            bar.sliderValue <= bar.minimum,
            bar.sliderValue >= bar.maximum,
            bar.minimum < bar.maximum,
            std::min(rows->count() - scrollBar->value(), rowsInSight()),
            rows->offset(),
            selection || scrollBar->underMouse() || scrollBar->isSliderDown() || rows->underMouse() ||
                tv_status->viewport()->underMouse(),
            isActiveWindow(),
            tv_status->viewport()->geometry()};
}

// Rows the viewport has room for, the one cut at the bottom included.
int cStatusWindow::rowsInSight() const
{
    const int height = std::max(1, tv_status->verticalHeader()->defaultSectionSize());
    return tv_status->viewport()->height() / height + 2;
}

// When all that happened during a hold is rows arriving on top (and old rows going far below), the
// rows already painted only move down: the viewport's pixels are moved by as many rows, and only the
// strip they leave at the top is painted. Anything else, and the rows are painted afresh.
bool cStatusWindow::scrollNewRowsIn(const HeldLook &now)
{
    const QHeaderView *rows = tv_status->verticalHeader();
    const int height = rows->defaultSectionSize();
    const HeldRows &seen = heldRows;
    QWidget *cells = tv_status->viewport();
    // Uniform rows: no row of the table has been resized by hand.
    const bool uniform = rows->length() == rows->count() * height;
    if (!cellsPainted || seen.other || seen.onTop <= 0 || held.busy || now.busy || !uniform ||
        now.value != held.value || now.active != held.active || now.cells != held.cells ||
        seen.onTop * height >= cells->height())
        return false;
    // A row removed while in sight (or just below it) leaves a gap that moving pixels does not close.
    if (seen.removedFrom < now.value + rowsInSight() + seen.onTop)
        return false;
    cells->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
    cells->setAttribute(Qt::WA_UpdatesDisabled, false);
    cells->scroll(0, seen.onTop * height);
    return true;
}

void cStatusWindow::insertQueued()
{
    if (!model->hasQueued())
        return;
    const int value = scrollBar->value();
    model->insertQueued();
    // Laid out now, while the rows are held: the view's own delayed layout would come after the
    // release and repaint every row.
    tv_status->doItemsLayout();
    scrollBar->setValue(value);
}

void cStatusWindow::releaseRepaints()
{
    insertQueued();
    const HeldLook now = heldLook();
    const bool calm = !now.busy && !held.busy && now.active == held.active;
    // While the table fills the scroll bar's range grows at every release, but only its handle
    // changes, and that no more once at its smallest length; the row headers change no more once they
    // fill the viewport.
    const bool barFrame = calm && now.bar == held.bar && now.atMinimum == held.atMinimum &&
                          now.atMaximum == held.atMaximum && now.scrolls == held.scrolls;
    const bool sameRows = calm && now.rows == held.rows && now.rowOffset == held.rowOffset && now.cells == held.cells;
    // Rows of a device the filter hides, or of rows far below, leave the shown rows as they were.
    const bool sameCells = !shownRowsChanged(now);
    if (sameCells) {
        tv_status->viewport()->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
        tv_status->viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    } else if (!scrollNewRowsIn(now)) {
        tv_status->viewport()->setUpdatesEnabled(true);
    }
    const std::pair<QWidget *, bool> parts[] = {{tv_status->verticalHeader()->viewport(), sameRows},
                                                {scrollBar, barFrame}};
    for (const auto &[part, same] : parts) {
        if (same) {
            // Qt's setUpdatesEnabled(true) always repaints; these parts show what they showed.
            part->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
            part->setAttribute(Qt::WA_UpdatesDisabled, false);
        } else {
            part->setUpdatesEnabled(true);
        }
    }
    // Where the handle was and is, with the shade a style draws just outside it: the rest of the bar
    // is drawn as it was.
    if (barFrame && now.slider != held.slider) {
        constexpr int shade = 4;
        scrollBar->update(now.slider.united(held.slider).adjusted(-shade, -shade, shade, shade) & scrollBar->rect());
    }
}
