#include "history/cHistoryWindow.h"

#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "history/HistoryCsv.h"
#include "history/cHistoryModel.h"
#include "protocol/SIP_Device.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

cHistoryWindow::cHistoryWindow(cHistoryStore *store, QWidget *parent)
    : QWidget(parent, Qt::Window), m_store(store), m_model(new cHistoryModel(store, this)),
      cb_historyDevice(new QComboBox(this)), cb_historyKind(new QComboBox(this)),
      check_historyRange(new QCheckBox(tr("From"), this)), de_historyFrom(new QDateEdit(this)),
      de_historyTo(new QDateEdit(this)), pb_historyExport(new QPushButton(tr("Export CSV..."), this)),
      tv_history(new QTableView(this)), lbl_historyState(new QLabel(this))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(tr("History"));
    cb_historyDevice->setObjectName(QStringLiteral("cb_historyDevice"));
    cb_historyKind->setObjectName(QStringLiteral("cb_historyKind"));
    check_historyRange->setObjectName(QStringLiteral("check_historyRange"));
    de_historyFrom->setObjectName(QStringLiteral("de_historyFrom"));
    de_historyTo->setObjectName(QStringLiteral("de_historyTo"));
    pb_historyExport->setObjectName(QStringLiteral("pb_historyExport"));
    tv_history->setObjectName(QStringLiteral("tv_history"));
    lbl_historyState->setObjectName(QStringLiteral("lbl_historyState"));

    cb_historyDevice->addItem(tr("All devices"));
    cb_historyDevice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cb_historyKind->addItem(tr("All events"));
    for (int i = 0; i < eventKindCount; ++i)
        cb_historyKind->addItem(cHistoryModel::kindName(cEventKind(i)), i);
    for (QDateEdit *edit : {de_historyFrom, de_historyTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setDate(QDate::currentDate());
        edit->setEnabled(false);
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
    }
    de_historyFrom->setDate(QDate::currentDate().addDays(-7));

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(tr("Device:"), this));
    filters->addWidget(cb_historyDevice);
    filters->addWidget(new QLabel(tr("Event:"), this));
    filters->addWidget(cb_historyKind);
    filters->addSpacing(12);
    filters->addWidget(check_historyRange);
    filters->addWidget(de_historyFrom);
    filters->addWidget(new QLabel(tr("to"), this));
    filters->addWidget(de_historyTo);
    filters->addStretch(1);
    filters->addWidget(pb_historyExport);

    tv_history->setModel(m_model);
    tv_history->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_history->setAlternatingRowColors(false);
    tv_history->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured per row, so deep scrolling stays cheap.
    tv_history->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tv_history->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tv_history->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for the bold text of a missed ring.
    QFont bold = font();
    bold.setBold(true);
    tv_history->setColumnWidth(cHistoryModel::TimeColumn,
                               QFontMetrics(bold).horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 20);
    tv_history->setColumnWidth(cHistoryModel::DeviceColumn, 220);
    // As wide as the longest event name in the operator's language ("Angenommen" in German), bold.
    int eventWidth = 100;
    for (int kind = 0; kind < eventKindCount; ++kind) {
        const int needed = QFontMetrics(bold).horizontalAdvance(cHistoryModel::kindName(cEventKind(kind))) + 20;
        eventWidth = std::max(eventWidth, needed);
    }
    tv_history->setColumnWidth(cHistoryModel::EventColumn, eventWidth);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(tv_history, 1);
    layout->addWidget(lbl_historyState);
    if (m_store && m_store->isOpen()) {
        lbl_historyState->hide();
    } else {
        lbl_historyState->setText(tr("History is not kept: History.db could not be opened."));
        pb_historyExport->setEnabled(false);
    }

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(cb_historyDevice, &QComboBox::currentIndexChanged, this, &cHistoryWindow::applyFilter);
    connect(cb_historyKind, &QComboBox::currentIndexChanged, this, &cHistoryWindow::applyFilter);
    connect(check_historyRange, &QCheckBox::toggled, this, [this](bool on) {
        de_historyFrom->setEnabled(on);
        de_historyTo->setEnabled(on);
        applyFilter();
    });
    connect(de_historyFrom, &QDateEdit::dateChanged, this, &cHistoryWindow::applyFilter);
    connect(de_historyTo, &QDateEdit::dateChanged, this, &cHistoryWindow::applyFilter);
    connect(pb_historyExport, &QPushButton::clicked, this, &cHistoryWindow::exportCsv);
    if (m_store) {
        connect(m_store, &cHistoryStore::written, this, [this] {
            if (isVisible())
                m_model->refreshNewer();
        });
    }

    QSettings settings(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    const QByteArray geometry = Ini::value(settings, Settings::historyWindowGeometry).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(760, 480);
}

cHistoryWindow::~cHistoryWindow()
{
    QSettings settings(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    Ini::setValue(settings, Settings::historyWindowGeometry, saveGeometry());
    Ini::sync(settings);
}

void cHistoryWindow::deviceListUpdated(QList<SIP_Device *> deviceList)
{
    const QString current = cb_historyDevice->currentData().toString();
    const QSignalBlocker block(cb_historyDevice);
    while (cb_historyDevice->count() > 1)
        cb_historyDevice->removeItem(1);
    for (const SIP_Device *device : std::as_const(deviceList))
        cb_historyDevice->addItem(device->name() + QStringLiteral(" (") + device->ip() + u')', device->ip());
    const int index = current.isEmpty() ? 0 : cb_historyDevice->findData(current);
    cb_historyDevice->setCurrentIndex(qMax(0, index));
    if (index < 0 && isVisible())
        applyFilter();
}

cHistoryFilter cHistoryWindow::currentFilter() const
{
    cHistoryFilter filter;
    filter.deviceIp = cb_historyDevice->currentData().toString();
    const QVariant kind = cb_historyKind->currentData();
    if (kind.isValid())
        filter.kind = cEventKind(kind.toInt());
    if (check_historyRange->isChecked()) {
        // Whole local days, the last one included.
        filter.from = de_historyFrom->date().startOfDay().toUTC();
        filter.to = de_historyTo->date().addDays(1).startOfDay().toUTC();
    }
    return filter;
}

void cHistoryWindow::applyFilter()
{
    m_model->setFilter(currentFilter());
    tv_history->scrollToTop();
}

void cHistoryWindow::showEvent(QShowEvent *event)
{
    // Read afresh on every showing: the window costs nothing while hidden.
    applyFilter();
    QWidget::showEvent(event);
}

void cHistoryWindow::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
}

void cHistoryWindow::exportCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export History"), QStringLiteral("History.csv"),
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        exportTo(path);
}

bool cHistoryWindow::exportTo(const QString &path)
{
    QSaveFile file(path);
    const bool ok = m_store && file.open(QIODevice::WriteOnly) && HistoryCsv::write(*m_store, currentFilter(), file) &&
                    file.commit();
    if (!ok) {
        file.cancelWriting();
        QMessageBox::critical(this, QStringLiteral("Export error"),
                              QStringLiteral("The history could not be written to %1.").arg(path));
    }
    return ok;
}
