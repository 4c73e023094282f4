#include "admin/cDeviceImportDialog.h"

#include "base/DeviceRules.h"
#include "widgets/Accessibility.h"
#include "widgets/Contrast.h"
#include "widgets/DialogPlacement.h"
#include "widgets/StyleSheets.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>

cDeviceImportDialog::cDeviceImportDialog(const QList<DeviceCsv::ImportRow> &rows, QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(tr("Import Devices"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    tv_rows = new QTableWidget(int(rows.size()), 5, this);
    tv_rows->setObjectName(QStringLiteral("tv_rows"));
    Accessibility::name(tv_rows, tr("Rows to import"));
    tv_rows->setHorizontalHeaderLabels({tr("Line"), tr("Name"), tr("IP address"), tr("Port"), tr("Result")});
    tv_rows->verticalHeader()->hide();
    tv_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_rows->setTabKeyNavigation(false);
    tv_rows->setWordWrap(false);
    tv_rows->setTextElideMode(Qt::ElideMiddle);
    const QColor refused = Contrast::readableOnBase(QColor(Qt::darkRed));
    for (int r = 0; r < int(rows.size()); ++r) {
        const DeviceCsv::ImportRow &row = rows.at(r);
        // The passcode stays out of the preview: it is a secret, and nothing about it needs reading.
        // A refused name is shown as harmlessly as a stored one.
        const QString texts[] = {QString::number(row.line), DeviceRules::shownName(row.name),
                                 DeviceRules::shownName(row.ip), DeviceRules::shownName(row.port),
                                 row.accepted() ? tr("Added") : row.problem};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            // A cell cut short below keeps its whole text in the tool tip.
            item->setToolTip(texts[c]);
            if (!row.accepted())
                item->setForeground(refused);
            tv_rows->setItem(r, c, item);
        }
        if (row.accepted())
            ++accepted;
    }
    tv_rows->resizeColumnsToContents();
    // A long name or reason is cut short, so the columns beside it stay on the screen.
    const int widest = tv_rows->fontMetrics().averageCharWidth() * 40;
    for (int c = 0; c < 4; ++c)
        tv_rows->setColumnWidth(c, std::min(tv_rows->columnWidth(c), widest));
    tv_rows->horizontalHeader()->setStretchLastSection(true);

    lbl_summary = new QLabel(tr("%n device(s) will be added.", nullptr, int(accepted)) + QLatin1Char(' ') +
                                 tr("%n row(s) refused.", nullptr, int(rows.size() - accepted)),
                             this);
    lbl_summary->setObjectName(QStringLiteral("lbl_summary"));

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_import = buttons->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
    pb_import->setEnabled(accepted > 0);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(lbl_summary, 0, 0);
    grid->addWidget(tv_rows, 1, 0);
    grid->addWidget(buttons, 2, 0, Qt::AlignCenter);
    setLayout(grid);

    // Wide enough for the columns, never wider or taller than the screen.
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The columns, the frame and room for a vertical scroll bar.
    int width = 2 * tv_rows->frameWidth() + tv_rows->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    for (int c = 0; c < 5; ++c)
        width += tv_rows->columnWidth(c);
    const int height =
        tv_rows->horizontalHeader()->height() + 4 + tv_rows->rowHeight(0) * std::min(12, int(rows.size()) + 1);
    tv_rows->setMinimumSize(std::min(width, available.width() - 80), std::min(height, available.height() / 2));
    resize(std::min(sizeHint().width(), available.width() - 16),
           std::min(sizeHint().height(), available.height() - 48));
    placeDialog(this, parent, Placement::CentredUpperQuarter);
}
