#pragma once

#include "history/cCallHistory.h"
#include "history/cHistorySource.h"
#include "history/cHistoryStore.h"

#include <QList>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QModelIndex;
class QTableView;
class QTimer;
class SIP_Device;
class cHistoryCallModel;
class cHistoryModel;
namespace NoFollowFile {
class Writer;
}

// Who rang, when, and whether anyone answered: the stored events, newest first, and beside them the
// calls they make up (one row per ring or call), with the same filters and a CSV export of either.
// A window of the main window, shown from the View menu. Its rows come from a source: this process's
// History.db, or on a desk the gateway's.
class cHistoryWindow final : public QWidget
{
    Q_OBJECT

public:
    enum View { EventsView, CallsView };

    // Pages of `store`, through a source of the window's own.
    explicit cHistoryWindow(cHistoryStore *store, QWidget *parent = nullptr);
    // Pages of `source`, which outlives the window.
    explicit cHistoryWindow(cHistorySource *source, QWidget *parent = nullptr);
    ~cHistoryWindow() override;

    cHistoryModel *model() const { return m_model; }
    cHistoryCallModel *callModel() const { return m_callModel; }
    View view() const;
    void setView(View view);
    // The filters the controls describe.
    cHistoryFilter currentFilter() const;
    cCallFilter currentCallFilter() const;
    // Ticks exactly these kinds (outcomes) in the filter; none shows every one.
    void setKinds(const QList<cEventKind> &kinds);
    void setOutcomes(const QList<cCallOutcome> &outcomes);
    // The menu of the kind filter of the view shown.
    QMenu *kindMenu() const;
    // Writes the rows of the current view and filter to `path`; false, with a message box, when it
    // could not. From a local file it is done on return; from the gateway it goes on page by page
    // (true: begun) and ends with exported().
    bool exportTo(const QString &path);
    bool isExporting() const { return m_export != nullptr; }
    // The notice under the table: why no rows can be read, the export's result; empty when hidden.
    QString stateText() const;

signals:
    void closed();
    // The operator has these devices' missed rings before them: rows of them on screen, or a row
    // of the device opened.
    void missedRingsSeen(QStringList ips);
    // An export has ended: written to its file, or not.
    void exported(bool ok);

public slots:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void applyFilter();
    void exportCsv();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QMenu *buildKindMenu(const QStringList &names, const QString &all);
    // The button's caption from the ticks of the menu shown.
    void updateKindButton();
    QList<int> ticked(const QMenu *menu) const;
    void tick(QMenu *menu, const QList<int> &values);
    void reportSeen();
    void rowOpened(const QModelIndex &index);
    // The notice and the export button after a read, a failure, a change of the source.
    void updateState();
    bool exportDone(const QString &path, const cHistorySource::Exported &result);

    cHistorySource *m_source;
    cHistoryModel *m_model;
    cHistoryCallModel *m_callModel;
    QComboBox *cb_historyDevice;
    QLabel *lbl_historyKind;
    QPushButton *pb_historyKind;
    QMenu *m_eventKinds = nullptr;
    QMenu *m_outcomes = nullptr;
    QCheckBox *check_historyRange;
    QDateEdit *de_historyFrom;
    QDateEdit *de_historyTo;
    QPushButton *pb_historyExport;
    QTabWidget *tab_history;
    QTableView *tv_history;
    QTableView *tv_historyCalls;
    QLabel *lbl_historyState;
    QTimer *m_seenTimer;
    // Reads again after the gateway could not be read.
    QTimer *m_retryTimer;
    std::unique_ptr<NoFollowFile::Writer> m_export;
    QString m_exportNote;
    // The view not shown is read again when it is shown.
    bool m_callsStale = true;
    bool m_eventsStale = true;
};
