#pragma once

#include "history/cHistoryStore.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class SIP_Device;
class cHistoryModel;

// Who rang, when, and whether anyone answered: the stored events, newest first, with filters and a
// CSV export. A window of the main window, shown from the View menu.
class cHistoryWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit cHistoryWindow(cHistoryStore *store, QWidget *parent = nullptr);
    ~cHistoryWindow() override;

    cHistoryModel *model() const { return m_model; }
    // The filter the controls describe.
    cHistoryFilter currentFilter() const;
    // Writes the rows of the current filter to `path`; false, with a message box, when it could not.
    bool exportTo(const QString &path);

signals:
    void closed();

public slots:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void applyFilter();
    void exportCsv();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    cHistoryStore *m_store;
    cHistoryModel *m_model;
    QComboBox *cb_historyDevice;
    QComboBox *cb_historyKind;
    QCheckBox *check_historyRange;
    QDateEdit *de_historyFrom;
    QDateEdit *de_historyTo;
    QPushButton *pb_historyExport;
    QTableView *tv_history;
    QLabel *lbl_historyState;
};
