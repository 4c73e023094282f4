/*
 * Shows stored history in two tabs, events and calls, narrowed by a shared device and date filter
 * and by a tick menu per tab. The controls hold the filter: currentFilter() and
 * currentCallFilter() read them, and applyFilter() hands the result to the model of the tab shown
 * and marks the other tab stale, to be read when it is opened. Problems reported by the models
 * reach updateState(), which keeps the notice, the export button and the retry timer in step. Rows
 * that settle on screen lead to missedRingsSeen(). One export runs at a time, for as long as
 * m_export is set.
 */
#include "history/cHistoryWindow.h"

#include "base/DeviceRules.h"
#include "base/Ini.h"
#include "base/NoFollowFile.h"
#include "base/SettingsKeys.h"
#include "history/HistoryCsv.h"
#include "history/cHistoryCallModel.h"
#include "history/cHistoryModel.h"
#include "history/cLocalHistorySource.h"
#include "protocol/SIP_Device.h"

#include "widgets/Accessibility.h"
#include "widgets/DialogPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Ticking a kind keeps the menu open, so several are chosen in one go.
class StayOpen final : public QObject
{
public:
    using QObject::QObject;

protected:
    // QMenu closes itself on the mouse release over an action. Here the release triggers a
    // checkable action directly and is then swallowed, so the tick changes and triggered() is
    // emitted but the menu never sees the click. Releases elsewhere, and all other events, take
    // the normal path.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *menu = qobject_cast<QMenu *>(watched);
            QAction *action = menu ? menu->activeAction() : nullptr;
            if (action && action->isCheckable() && action->isEnabled()) {
                action->trigger();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Data of the "All" action in a kind menu. The real kinds carry their index from 0 up, so -1
// cannot clash with one.
constexpr int allKinds = -1;

} // namespace

cHistoryWindow::cHistoryWindow(cHistoryStore *store, QWidget *parent)
    : cHistoryWindow(static_cast<cHistorySource *>(new cLocalHistorySource(store)), parent)
{
    // The source is made before the window's QObject part exists, so it can only be given its
    // parent here, once the other constructor has run. From then on it is deleted with the window.
    m_source->setParent(this);
}

cHistoryWindow::cHistoryWindow(cHistorySource *source, QWidget *parent)
    : QWidget(parent, Qt::Window), m_source(source), m_model(new cHistoryModel(source, this)),
      m_callModel(new cHistoryCallModel(source, this)), cb_historyDevice(new QComboBox(this)),
      lbl_historyKind(new QLabel(this)), pb_historyKind(new QPushButton(this)),
      check_historyRange(new QCheckBox(tr("From"), this)), de_historyFrom(new QDateEdit(this)),
      de_historyTo(new QDateEdit(this)), pb_historyExport(new QPushButton(tr("Export CSV..."), this)),
      tab_history(new QTabWidget(this)), tv_history(new QTableView(this)), tv_historyCalls(new QTableView(this)),
      lbl_historyState(new QLabel(this))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(tr("History"));
    cb_historyDevice->setObjectName(QStringLiteral("cb_historyDevice"));
    lbl_historyKind->setObjectName(QStringLiteral("lbl_historyKind"));
    pb_historyKind->setObjectName(QStringLiteral("pb_historyKind"));
    check_historyRange->setObjectName(QStringLiteral("check_historyRange"));
    de_historyFrom->setObjectName(QStringLiteral("de_historyFrom"));
    de_historyTo->setObjectName(QStringLiteral("de_historyTo"));
    pb_historyExport->setObjectName(QStringLiteral("pb_historyExport"));
    tab_history->setObjectName(QStringLiteral("tab_history"));
    tv_history->setObjectName(QStringLiteral("tv_history"));
    tv_historyCalls->setObjectName(QStringLiteral("tv_historyCalls"));
    lbl_historyState->setObjectName(QStringLiteral("lbl_historyState"));

    cb_historyDevice->addItem(tr("All devices"));
    cb_historyDevice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QStringList kinds, outcomes;
    for (int i = 0; i < eventKindCount; ++i)
        kinds << cHistoryModel::kindName(cEventKind(i));
    for (int i = 0; i < callOutcomeCount; ++i)
        outcomes << cHistoryCallModel::outcomeName(cCallOutcome(i));
    m_eventKinds = buildKindMenu(kinds, tr("All events"));
    m_outcomes = buildKindMenu(outcomes, tr("All outcomes"));
    // Wide enough for the longest caption it takes, so the row of filters does not jump.
    int widest = 0;
    for (const QString &text : kinds + outcomes + QStringList{tr("All events"), tr("All outcomes")})
        widest = std::max(widest, fontMetrics().horizontalAdvance(text));
    pb_historyKind->setMinimumWidth(widest + 48);
    pb_historyKind->setToolTip(tr("Shows the rows of the ticked kinds; tick several at once"));
    // The dates are set before any signal is connected, so filling them in starts no read. The two
    // edits stay disabled until the range box is ticked.
    for (QDateEdit *edit : {de_historyFrom, de_historyTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setDate(QDate::currentDate());
        edit->setEnabled(false);
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
    }
    // With both ends counted in full this makes eight days: on 2024-05-10 the range runs from
    // 2024-05-03 to 2024-05-10.
    de_historyFrom->setDate(QDate::currentDate().addDays(-7));

    auto *filters = new QHBoxLayout;
    filters->addWidget(Accessibility::labelFor(tr("Device:"), cb_historyDevice, this));
    filters->addWidget(cb_historyDevice);
    filters->addWidget(lbl_historyKind);
    filters->addWidget(pb_historyKind);
    filters->addSpacing(12);
    filters->addWidget(check_historyRange);
    filters->addWidget(de_historyFrom);
    filters->addWidget(new QLabel(tr("to"), this));
    filters->addWidget(de_historyTo);
    filters->addStretch(1);
    filters->addWidget(pb_historyExport);

    // The controls without a label of their own, for a screen reader.
    Accessibility::name(de_historyFrom, tr("First day"));
    Accessibility::name(de_historyTo, tr("Last day"));
    Accessibility::name(tv_history, tr("Events"));
    Accessibility::name(tv_historyCalls, tr("Calls"));

    // Wide enough for the bold text of a missed ring.
    QFont bold = font();
    bold.setBold(true);
    const int timeWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 20;
    for (QTableView *table : {tv_history, tv_historyCalls}) {
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Tab leaves the table; the arrow keys move within it.
        table->setTabKeyNavigation(false);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setAlternatingRowColors(false);
        table->verticalHeader()->hide();
        // Fixed row heights and column widths: nothing is measured per row, so deep scrolling stays cheap.
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        table->horizontalHeader()->setStretchLastSection(true);
    }
    tv_history->setModel(m_model);
    tv_history->setColumnWidth(cHistoryModel::TimeColumn, timeWidth);
    tv_history->setColumnWidth(cHistoryModel::DeviceColumn, 220);
    // As wide as the longest event name in the operator's language ("Angenommen" in German), bold.
    int eventWidth = 100;
    for (int kind = 0; kind < eventKindCount; ++kind) {
        const int needed = QFontMetrics(bold).horizontalAdvance(cHistoryModel::kindName(cEventKind(kind))) + 20;
        eventWidth = std::max(eventWidth, needed);
    }
    tv_history->setColumnWidth(cHistoryModel::EventColumn, eventWidth);
    tv_historyCalls->setModel(m_callModel);
    tv_historyCalls->setColumnWidth(cHistoryCallModel::StartColumn, timeWidth);
    tv_historyCalls->setColumnWidth(cHistoryCallModel::DeviceColumn, 220);
    int typeWidth = 0, outcomeWidth = 0;
    for (const QString &text : {cHistoryCallModel::typeName(true), cHistoryCallModel::typeName(false),
                                m_callModel->headerData(cHistoryCallModel::TypeColumn, Qt::Horizontal).toString()})
        typeWidth = std::max(typeWidth, QFontMetrics(bold).horizontalAdvance(text));
    for (const QString &text : outcomes)
        outcomeWidth = std::max(outcomeWidth, QFontMetrics(bold).horizontalAdvance(text));
    tv_historyCalls->setColumnWidth(cHistoryCallModel::TypeColumn, typeWidth + 20);
    tv_historyCalls->setColumnWidth(cHistoryCallModel::OutcomeColumn, outcomeWidth + 20);
    tv_historyCalls->setColumnWidth(
        cHistoryCallModel::DurationColumn,
        std::max(QFontMetrics(bold).horizontalAdvance(QStringLiteral("00:00:00")),
                 fontMetrics().horizontalAdvance(
                     m_callModel->headerData(cHistoryCallModel::DurationColumn, Qt::Horizontal).toString())) +
            20);
    tab_history->addTab(tv_history, tr("&Events"));
    tab_history->addTab(tv_historyCalls, tr("&Calls"));
    tab_history->setDocumentMode(true);
    // The first tab is already current after addTab(), so no tab change is signalled for it. This
    // call is what gives the filter button its first label, menu and caption, and it needs both
    // menus built and both tabs added.
    setView(EventsView);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(tab_history, 1);
    layout->addWidget(lbl_historyState);
    lbl_historyState->setWordWrap(true);
    m_retryTimer = new QTimer(this);
    // Single shot: a read that fails again comes back through updateState(), which arms the timer
    // anew. So it asks every five seconds or so while the problem lasts, and stops once the read
    // succeeds or the window is hidden.
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(5000);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            applyFilter();
    });
    updateState();
    connect(m_model, &cHistoryModel::problemChanged, this, &cHistoryWindow::updateState);
    connect(m_callModel, &cHistoryCallModel::problemChanged, this, &cHistoryWindow::updateState);
    // The gateway gone and back: the notice says so, and the rows come back on their own.
    connect(m_source, &cHistorySource::availabilityChanged, this, [this] {
        if (isVisible())
            applyFilter();
        updateState();
    });

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window-wide, so Escape closes the window whichever control in it has the focus. It goes
    // through close(), and so through closeEvent() and closed().
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The filter signals are connected only now, after the controls have their first values, so
    // that building the window reads nothing. The first read comes from showEvent().
    connect(cb_historyDevice, &QComboBox::currentIndexChanged, this, &cHistoryWindow::applyFilter);
    connect(check_historyRange, &QCheckBox::toggled, this, [this](bool on) {
        de_historyFrom->setEnabled(on);
        de_historyTo->setEnabled(on);
        applyFilter();
    });
    connect(de_historyFrom, &QDateEdit::dateChanged, this, &cHistoryWindow::applyFilter);
    connect(de_historyTo, &QDateEdit::dateChanged, this, &cHistoryWindow::applyFilter);
    connect(pb_historyExport, &QPushButton::clicked, this, &cHistoryWindow::exportCsv);
    connect(tab_history, &QTabWidget::currentChanged, this, [this] {
        const bool calls = view() == CallsView;
        lbl_historyKind->setText(calls ? tr("Outcome:") : tr("Event:"));
        pb_historyKind->setMenu(calls ? m_outcomes : m_eventKinds);
        updateKindButton();
        // Reading one view marks the other stale, because they share the device and date filter. A
        // hidden window skips the read here, since showEvent() reads whichever view is current.
        if (isVisible() && (calls ? m_callsStale : m_eventsStale))
            applyFilter();
        updateState();
        // The outcome filter is wider than the event filter: the window may have grown past the
        // screen's edge, once its layout has taken the new width.
        if (isVisible())
            QTimer::singleShot(0, this, [this] { keepWholeOnScreen(this, nullptr); });
    });
    connect(m_source, &cHistorySource::written, this, [this] {
        if (!isVisible())
            return;
        // Only the view shown follows; the other one reads afresh when it is shown.
        if (view() == CallsView) {
            m_callModel->refreshNewer();
            m_eventsStale = true;
        } else {
            m_model->refreshNewer();
            m_callsStale = true;
        }
    });

    // What is on screen is looked at once it has settled: after a read, a page more, a scroll.
    m_seenTimer = new QTimer(this);
    // Zero interval and single shot: several resets, inserts and scroll steps in one pass of the
    // event loop end in a single reportSeen(), run after the table has dealt with them.
    m_seenTimer->setSingleShot(true);
    m_seenTimer->setInterval(0);
    connect(m_seenTimer, &QTimer::timeout, this, &cHistoryWindow::reportSeen);
    for (QTableView *table : {tv_history, tv_historyCalls}) {
        // Taken from the table, so both setModel() calls must come before this loop. The timer is
        // the context of the connections below, which therefore end with it and cannot start a
        // timer already deleted.
        QAbstractItemModel *rows = table->model();
        const auto later = [this] {
            if (isVisible())
                m_seenTimer->start();
        };
        connect(rows, &QAbstractItemModel::modelReset, m_seenTimer, later);
        connect(rows, &QAbstractItemModel::rowsInserted, m_seenTimer, later);
        connect(rows, &QAbstractItemModel::layoutChanged, m_seenTimer, later);
        connect(table->verticalScrollBar(), &QScrollBar::valueChanged, m_seenTimer, later);
        connect(table, &QAbstractItemView::activated, this, &cHistoryWindow::rowOpened);
    }
    connect(tab_history, &QTabWidget::currentChanged, m_seenTimer, [this] { m_seenTimer->start(); });

    // Restored last: a saved maximised state raises a WindowStateChange at once, and changeEvent()
    // then starts m_seenTimer, which has to exist by then. With nothing saved, or data Qt rejects,
    // the window opens at 760 by 480.
    const Ini::SettingsFile file = Ini::open();
    QSettings &settings = *file;
    const QByteArray geometry = Ini::value(settings, Settings::historyWindowGeometry).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(760, 480);
}

// The geometry is saved when the window object goes, not each time it is closed. saveGeometry()
// still works here because the QWidget part is destroyed after this body.
cHistoryWindow::~cHistoryWindow()
{
    const Ini::SettingsFile file = Ini::open();
    QSettings &settings = *file;
    Ini::setValue(settings, Settings::historyWindowGeometry, saveGeometry());
    Ini::sync(settings);
}

// Rebuilds the device list while keeping the choice, which is matched by IP and not by position or
// name. Entry 0, "All devices", is never removed; it has no data, so it reads as an empty IP and
// stands for no device filter.
void cHistoryWindow::deviceListUpdated(QList<SIP_Device *> deviceList)
{
    const QString current = cb_historyDevice->currentData().toString();
    // Without the block, each removal or insertion that moves the current index would start a read
    // with a half-built list.
    const QSignalBlocker block(cb_historyDevice);
    while (cb_historyDevice->count() > 1)
        cb_historyDevice->removeItem(1);
    for (const SIP_Device *device : std::as_const(deviceList))
        cb_historyDevice->addItem(DeviceRules::shownName(device->name()) + QStringLiteral(" (") + device->ip() + u')',
                                  device->ip());
    const int index = current.isEmpty() ? 0 : cb_historyDevice->findData(current);
    cb_historyDevice->setCurrentIndex(qMax(0, index));
    // Only a chosen device that has left the list changes the filter: findData() gives -1, the box
    // falls back to "All devices", and the rows are read again by hand because the signal was
    // blocked. Otherwise the filter is as before and nothing needs reading.
    if (index < 0 && isVisible())
        applyFilter();
}

// Builds a menu that starts with only "All" ticked. Each name's position is stored as its data and
// later cast to the enum, so `names` must be in enum order, starting at value 0.
QMenu *cHistoryWindow::buildKindMenu(const QStringList &names, const QString &all)
{
    auto *menu = new QMenu(this);
    menu->installEventFilter(new StayOpen(menu));
    QAction *allAction = menu->addAction(all);
    allAction->setCheckable(true);
    allAction->setChecked(true);
    allAction->setData(allKinds);
    menu->addSeparator();
    for (int i = 0; i < names.size(); ++i) {
        QAction *action = menu->addAction(names.at(i));
        action->setCheckable(true);
        action->setData(i);
    }
    connect(menu, &QMenu::triggered, this, [this, menu, allAction](QAction *action) {
        // The clicked action has already changed its tick when this runs. Clicking "All" clears
        // the others and ticks it again, even if the click had just unticked it. For another
        // action, "All" follows the rest: ticking kind 2 unticks "All", and unticking kind 2 again
        // leaves nothing ticked, so "All" comes back.
        if (action == allAction) {
            tick(menu, {});
        } else {
            allAction->setChecked(ticked(menu).isEmpty());
            updateKindButton();
        }
        applyFilter();
    });
    return menu;
}

// Gives the ticked kinds without "All", so an empty list means no restriction. Callers build their
// filters on that meaning.
QList<int> cHistoryWindow::ticked(const QMenu *menu) const
{
    QList<int> values;
    for (const QAction *action : menu->actions()) {
        if (action->isCheckable() && action->isChecked() && action->data().toInt() != allKinds)
            values << action->data().toInt();
    }
    return values;
}

void cHistoryWindow::tick(QMenu *menu, const QList<int> &values)
{
    for (QAction *action : menu->actions()) {
        // The separator is among the actions too. It has no data, and toInt() would turn that into
        // 0, the value of the first kind.
        if (!action->isCheckable())
            continue;
        const int value = action->data().toInt();
        // Makes the ticks match `values` exactly: {0, 2} ticks those two and unticks "All", while
        // {} leaves only "All" ticked. setChecked() does not emit triggered(), so the menu's
        // handler does not run and the caller has to apply the filter itself.
        action->setChecked(value == allKinds ? values.isEmpty() : values.contains(value));
    }
    updateKindButton();
}

void cHistoryWindow::updateKindButton()
{
    const QMenu *menu = view() == CallsView ? m_outcomes : m_eventKinds;
    QStringList names;
    for (const QAction *action : menu->actions()) {
        if (action->isCheckable() && action->isChecked())
            names << action->text();
    }
    // "All" counts as a name here, so the caption is not blank when no kind is chosen. Two ticks
    // show both names, three show "3 selected", and the tooltip lists them in full, one per line.
    const QString text = names.size() <= 2 ? names.join(QStringLiteral(", ")) : tr("%1 selected").arg(names.size());
    pb_historyKind->setText(text);
    pb_historyKind->setToolTip(names.join(QLatin1Char('\n')));
}

QMenu *cHistoryWindow::kindMenu() const
{
    return view() == CallsView ? m_outcomes : m_eventKinds;
}

// Changes the event ticks whichever view is shown. With the calls on screen, applyFilter() reads
// the calls and marks the events stale, so the new kinds take effect when the events tab is next
// opened.
void cHistoryWindow::setKinds(const QList<cEventKind> &kinds)
{
    QList<int> values;
    for (const cEventKind kind : kinds)
        values << int(kind);
    tick(m_eventKinds, values);
    applyFilter();
}

void cHistoryWindow::setOutcomes(const QList<cCallOutcome> &outcomes)
{
    QList<int> values;
    for (const cCallOutcome outcome : outcomes)
        values << int(outcome);
    tick(m_outcomes, values);
    applyFilter();
}

// The tab index is the only record of the view. It relies on the order of the addTab() calls:
// events at 0, calls at 1.
cHistoryWindow::View cHistoryWindow::view() const
{
    return tab_history->currentIndex() == 1 ? CallsView : EventsView;
}

void cHistoryWindow::setView(View view)
{
    tab_history->setCurrentIndex(view == CallsView ? 1 : 0);
    // The first call comes before the tab signal is connected.
    lbl_historyKind->setText(view == CallsView ? tr("Outcome:") : tr("Event:"));
    pb_historyKind->setMenu(view == CallsView ? m_outcomes : m_eventKinds);
    updateKindButton();
}

// Reads the filter from the controls each time, so there is no copy to keep in step. An empty
// deviceIp, empty kinds or unset times mean that part does not restrict the rows.
cHistoryFilter cHistoryWindow::currentFilter() const
{
    cHistoryFilter filter;
    filter.deviceIp = cb_historyDevice->currentData().toString();
    for (const int kind : ticked(m_eventKinds))
        filter.kinds << cEventKind(kind);
    if (check_historyRange->isChecked()) {
        // Whole local days, the last one included.
        filter.from = de_historyFrom->date().startOfDay().toUTC();
        // The end is the start of the day after the last one. With 2024-03-01 in both edits the
        // range spans that one day, up to the start of 2024-03-02. Adding a calendar day and not
        // 24 hours keeps this right on days when the clocks change.
        filter.to = de_historyTo->date().addDays(1).startOfDay().toUTC();
    }
    return filter;
}

cCallFilter cHistoryWindow::currentCallFilter() const
{
    cCallFilter filter;
    filter.events = currentFilter();
    // Calls share the device and the date range with the events, but the event ticks belong to the
    // other tab. Left in, a choice made there would narrow the calls with nothing on this tab to
    // show it; the outcomes take their place.
    filter.events.kinds.clear();
    for (const int outcome : ticked(m_outcomes))
        filter.outcomes << cCallOutcome(outcome);
    return filter;
}

// Also the way to read again with unchanged filters, as showEvent(), the retry timer and a
// returning source do. Only the view shown is read; the other is marked stale because the shared
// filters may have changed.
void cHistoryWindow::applyFilter()
{
    if (view() == CallsView) {
        m_callModel->setFilter(currentCallFilter());
        tv_historyCalls->scrollToTop();
        m_callsStale = false;
        m_eventsStale = true;
    } else {
        m_model->setFilter(currentFilter());
        tv_history->scrollToTop();
        m_eventsStale = false;
        m_callsStale = true;
    }
    // The export note spoke of the rows shown before. It goes before updateState(), which would
    // otherwise display it again.
    m_exportNote.clear();
    updateState();
}

void cHistoryWindow::showEvent(QShowEvent *event)
{
    // Read afresh on every showing: the window costs nothing while hidden.
    applyFilter();
    QWidget::showEvent(event);
    m_seenTimer->start();
}

// A window can be shown before it becomes active, or be restored with its rows unchanged. Neither
// need touch the model or the scroll bar, so the seen check is started from here as well.
void cHistoryWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        m_seenTimer->start();
    QWidget::changeEvent(event);
}

void cHistoryWindow::reportSeen()
{
    // Only the missed rings on screen count as seen, and only while the operator has this window
    // before them: those of other doors keep their badge and notification until then.
    if (!isVisible() || isMinimized() || !isActiveWindow())
        return;
    const bool calls = view() == CallsView;
    const QTableView *table = calls ? tv_historyCalls : tv_history;
    const int rows = table->model()->rowCount();
    if (rows == 0)
        return;
    // rowAt() gives the row at a height in the viewport, or -1 where there is none, and a row only
    // partly in view counts. With 5 rows in a table that has room for 20, the bottom lies below
    // the rows: `below` is -1 and `last` becomes 4.
    const int first = std::max(0, table->rowAt(0));
    const int below = table->rowAt(table->viewport()->height() - 1);
    const int last = below < 0 ? rows - 1 : below;
    QStringList ips;
    for (int row = first; row <= last; ++row) {
        QString ip;
        if (calls) {
            const cCall &call = m_callModel->callAt(row);
            if (call.outcome == cCallOutcome::Missed)
                ip = call.start.deviceIp;
        } else if (m_model->eventAt(row).event.kind == cEventKind::Missed) {
            ip = m_model->eventAt(row).event.deviceIp;
        }
        // Each device is named once, however many of its missed rings are in view. The same device
        // can be reported again after the next scroll or read, so a receiver must expect repeats.
        if (!ip.isEmpty() && !ips.contains(ip))
            ips << ip;
    }
    if (!ips.isEmpty())
        emit missedRingsSeen(ips);
}

// Opening a row of any kind, not only a missed ring, reports its device. No check for an active
// window is needed as in reportSeen(), because opening a row is an act of the operator.
void cHistoryWindow::rowOpened(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString ip = view() == CallsView ? m_callModel->callAt(index.row()).start.deviceIp
                                           : m_model->eventAt(index.row()).event.deviceIp;
    if (!ip.isEmpty())
        emit missedRingsSeen({ip});
}

void cHistoryWindow::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
}

void cHistoryWindow::exportCsv()
{
    const QString suggested = view() == CallsView ? QStringLiteral("Calls.csv") : QStringLiteral("History.csv");
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export History"), suggested, tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        exportTo(path);
}

// m_export doubles as the mark of a running export: it is set here and cleared in exportDone(). A
// second call meanwhile returns false and leaves the first one alone.
bool cHistoryWindow::exportTo(const QString &path)
{
    if (m_export)
        return false;
    // Never through a link found under the name: another user may have planted it there.
    m_export = std::make_unique<NoFollowFile::Writer>(path, NoFollowFile::Writer::Mode::LikeExisting);
    // An unavailable source is found before the file is opened. Both failures go through
    // exportDone(), so the cleanup, the message box and exported() are in one place.
    if (!m_source->unavailable().isEmpty() || !m_export->open()) {
        cHistorySource::Exported failed;
        failed.problem = QStringLiteral("not opened");
        return exportDone(path, failed);
    }
    m_exportNote.clear();
    updateState();
    // A local file is written before the call returns; the gateway's pages come one after another.
    auto result = std::make_shared<std::optional<bool>>();
    const auto done = [self = QPointer<cHistoryWindow>(this), path, result](const cHistorySource::Exported &exported) {
        if (self)
            *result = self->exportDone(path, exported);
    };
    if (view() == CallsView)
        m_source->writeCalls(currentCallFilter(), &m_export->device(), done);
    else
        m_source->writeEvents(currentFilter(), &m_export->device(), done);
    return result->value_or(true);
}

bool cHistoryWindow::exportDone(const QString &path, const cHistorySource::Exported &result)
{
    // The order matters: commit() is reached only when the source reported no problem, so an
    // incomplete write is not committed. A failing commit() makes the export fail as well.
    const bool ok = result.problem.isEmpty() && m_export && m_export->commit();
    // Released before updateState() and the message box. The box runs an event loop of its own,
    // and by then the button must be enabled again and isExporting() false.
    m_export.reset();
    // Only a shortened export leaves a note: with 500 rows written and `complete` false it names
    // the newest 500. A complete one leaves the notice empty.
    if (ok && !result.complete)
        m_exportNote =
            tr("Exported the newest %1 rows to %2; the older ones were left out.").arg(result.rows).arg(path);
    updateState();
    if (!ok) {
        QMessageBox::critical(this, QStringLiteral("Export error"),
                              QStringLiteral("The history could not be written to %1.").arg(path));
    }
    // Sent for success and failure alike, and after a failure only once the message box has been
    // dismissed.
    emit exported(ok);
    return ok;
}

// The first reason that applies wins: a source that cannot be used, then a failed read of the view
// shown, then a running export, then the note of the last one. A read problem thus hides
// "Exporting..." while it lasts.
QString cHistoryWindow::stateText() const
{
    if (QString unavailable = m_source->unavailable(); !unavailable.isEmpty())
        return unavailable;
    if (QString problem = view() == CallsView ? m_callModel->problem() : m_model->problem(); !problem.isEmpty())
        return problem;
    if (m_export)
        return tr("Exporting...");
    return m_exportNote;
}

void cHistoryWindow::updateState()
{
    const QString text = stateText();
    lbl_historyState->setText(text);
    // An empty notice is hidden, so the label takes no room under the table.
    lbl_historyState->setVisible(!text.isEmpty());
    pb_historyExport->setEnabled(m_source->unavailable().isEmpty() && !m_export);
    // The gateway's history is asked for again a little later; a local file that failed stays failed.
    const QString problem = view() == CallsView ? m_callModel->problem() : m_model->problem();
    // A source that hands out a store reads locally and is not retried. Starting a running timer
    // begins its five seconds again, so several updates in a row lead to one retry, counted from
    // the last.
    if (!m_source->store() && !problem.isEmpty() && isVisible())
        m_retryTimer->start();
}
