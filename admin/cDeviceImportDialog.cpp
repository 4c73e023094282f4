#include "admin/cDeviceImportDialog.h"

#include "base/DeviceRules.h"
#include "widgets/Accessibility.h"
#include "widgets/Contrast.h"
#include "widgets/DialogPlacement.h"
#include "widgets/StyleSheets.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

// The rows as a model the view reads as it paints: a hundred thousand rows cost no more than the
// rows on the screen, where a table of items would make five items each.
class ImportRowsModel final : public QAbstractTableModel
{
public:
    ImportRowsModel(const QList<DeviceCsv::ImportRow> &rows, QObject *parent)
        : QAbstractTableModel(parent),
          m_rows(rows), m_headers{cDeviceImportDialog::tr("Line"), cDeviceImportDialog::tr("Name"),
                                  cDeviceImportDialog::tr("IP address"), cDeviceImportDialog::tr("Port"),
                                  cDeviceImportDialog::tr("Result")},
          m_added(cDeviceImportDialog::tr("Added"))
    {}

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const DeviceCsv::ImportRow &row = m_rows.at(index.row());
        if (role == Qt::ForegroundRole)
            return row.accepted() ? QVariant() : QVariant(Contrast::readableOnBase(QColor(Qt::darkRed)));
        // A cell cut short by the view keeps its whole text in the tool tip.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        // The passcode stays out of the preview: it is a secret, and nothing about it needs reading.
        // A refused name is shown as harmlessly as a stored one.
        switch (index.column()) {
        case 0:
            return QString::number(row.line);
        case 1:
            return DeviceRules::shownName(row.name);
        case 2:
            return DeviceRules::shownName(row.ip);
        case 3:
            return DeviceRules::shownName(row.port);
        default:
            return row.accepted() ? m_added : row.problem;
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return m_headers.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const QList<DeviceCsv::ImportRow> m_rows;
    const QStringList m_headers;
    const QString m_added;
};

} // namespace

cDeviceImportDialog::cDeviceImportDialog(const QList<DeviceCsv::ImportRow> &rows, QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(tr("Import Devices"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    tv_rows = new QTableView(this);
    tv_rows->setObjectName(QStringLiteral("tv_rows"));
    tv_rows->setModel(new ImportRowsModel(rows, tv_rows));
    Accessibility::name(tv_rows, tr("Rows to import"));
    tv_rows->verticalHeader()->hide();
    // Rows of one height: the view places them without measuring each.
    tv_rows->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tv_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_rows->setTabKeyNavigation(false);
    tv_rows->setWordWrap(false);
    tv_rows->setTextElideMode(Qt::ElideMiddle);
    accepted =
        std::count_if(rows.cbegin(), rows.cend(), [](const DeviceCsv::ImportRow &row) { return row.accepted(); });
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
