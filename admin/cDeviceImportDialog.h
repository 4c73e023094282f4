#pragma once

#include "admin/DeviceCsv.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableView;

// What an import would add: every row of the file, the refused ones with their reason. Nothing is
// added unless the operator confirms with "Import".
class cDeviceImportDialog final : public QDialog
{
    Q_OBJECT

public:
    cDeviceImportDialog(const QList<DeviceCsv::ImportRow> &rows, QWidget *parent = nullptr);

    // The rows that can be added.
    qsizetype acceptedCount() const { return accepted; }

private:
    QTableView *tv_rows = nullptr;
    QLabel *lbl_summary = nullptr;
    QPushButton *pb_import = nullptr;
    qsizetype accepted = 0;
};
