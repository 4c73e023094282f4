#include "widgets/DialogPlacement.h"

#include "base/WindowPlacement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QWidget>

#include <algorithm>

QPoint dialogPosition(Placement variant, const QRect &opener, const QSize &dialog, const QRect &available, int xShift)
{
    int x = opener.x();
    int y = opener.y();
    switch (variant) {
    case Placement::CentredUpperQuarter:
        // An opener at x 100, 800 wide, with a dialog 400 wide gives 300. A dialog wider than its
        // opener gets a negative offset and overhangs both sides equally.
        x = opener.x() + (opener.width() - dialog.width()) / 2;
        y = opener.y() + opener.height() / 4;
        break;
    case Placement::LeftVerticallyCentred:
        y = opener.y() + (opener.height() - dialog.height()) / 2;
        break;
    case Placement::TopLeft:
        break;
    }
    x += xShift;

    // The shift is already included here, so it cannot push the dialog past the edge. With an area
    // 1920 wide from 0 and a dialog 400 wide, x 1600 becomes 1512, while 1520 just fits and stays.
    if (x < available.x())
        x = available.x();
    else if (x + dialog.width() > available.x() + available.width())
        x = available.x() + available.width() - dialog.width() - 8;
    if (y < available.y())
        y = available.y();
    else if (y + dialog.height() > available.y() + available.height())
        y = available.y() + available.height() - dialog.height();
    return {x, y};
}

namespace {

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

} // namespace

QPoint dialogMovePosition(Placement variant, const QRect &opener, const QSize &size, const QMargins &margins,
                          const QMargins &openerMargins, bool shown, const QRect &available, int xShift)
{
    const bool framed = !margins.isNull();
    const QMargins frame = framed ? margins : openerMargins;
    const QPoint at = dialogPosition(variant, opener, size.grownBy(frame), available, xShift);
    // Qt moves a window it knows no frame of yet by its inside.
    return !framed && shown ? at + QPoint(frame.left(), frame.top()) : at;
}

void placeDialog(QWidget *dialog, const QWidget *opener, Placement variant, int xShift)
{
    QScreen *screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect openerFrame = opener ? opener->frameGeometry() : available;
    dialog->move(dialogMovePosition(variant, openerFrame, dialog->size(), frameMargins(dialog),
                                    opener ? frameMargins(opener->window()) : QMargins(),
                                    dialog->testAttribute(Qt::WA_WState_Created), available, xShift));
}

namespace {

// A window that has never been shown has no frame yet: assume the one the main window has.
QSize frameSize(const QWidget *window, const QWidget *framed)
{
    if (window->isVisible() || !framed)
        return window->frameGeometry().size();
    // If the framed window is 800x600 inside a frame of 816x648, a window of 400x300 counts as
    // 416x348.
    return window->size() + (framed->frameGeometry().size() - framed->size());
}

} // namespace

void placeBesideMainWindow(QWidget *window, const QWidget *main)
{
    QScreen *screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->move(
        WindowPlacement::besideMainWindow(main->frameGeometry(), frameSize(window, main), screen->availableGeometry()));
}

void keepOnScreen(QWidget *window)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    window->move(WindowPlacement::onScreen(window->pos(), window->frameGeometry().size(), screens));
}

void placeSecondaryWindow(QWidget *window, const QWidget *main, bool stored)
{
    if (stored)
        keepOnScreen(window);
    else
        placeBesideMainWindow(window, main);
}

void keepWholeOnScreen(QWidget *window, const QWidget *framed)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const auto marginsOf = [](const QWidget *w) {
        const QRect frame = w->frameGeometry();
        const QRect inner = w->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    };
    QMargins margins = marginsOf(window);
    if (margins.isNull() && framed)
        margins = marginsOf(framed);
    const QSize room = available.size().shrunkBy(margins);
    const QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height()) {
        window->resize(std::max(window->minimumWidth(), std::min(size.width(), room.width())),
                       std::max(window->minimumHeight(), std::min(size.height(), room.height())));
        // Narrowed: its tables show every column rather than scroll sideways. A table on a hidden
        // tab has no width of its own yet; the shown one's stands in for it.
        const QList<QTableView *> tables = window->findChildren<QTableView *>();
        int shownRoom = 0;
        for (QTableView *table : tables) {
            if (table->isVisible())
                shownRoom = std::max(shownRoom, table->viewport()->width());
        }
        for (QTableView *table : tables)
            fitColumnsToView(table, table->isVisible() ? table->viewport()->width() : shownRoom);
    }
    const QSize outer = window->size().grownBy(margins);
    const QPoint at = window->frameGeometry().topLeft();
    const QPoint inside(std::max(available.left(), std::min(at.x(), available.right() + 1 - outer.width())),
                        std::max(available.top(), std::min(at.y(), available.bottom() + 1 - outer.height())));
    if (inside != at)
        window->move(inside);
}

QList<int> fittedColumnWidths(const QList<int> &widths, const QList<int> &floors, int room)
{
    long long total = 0;
    long long surplus = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        total += widths[i];
        surplus += std::max(0, widths[i] - floors.value(i));
    }
    const long long excess = total - room;
    if (excess <= 0 || surplus <= 0)
        return widths;
    QList<int> fitted = widths;
    if (excess >= surplus) {
        for (qsizetype i = 0; i < fitted.size(); ++i)
            fitted[i] = std::min(widths[i], floors.value(i));
        return fitted;
    }
    long long given = 0;
    for (qsizetype i = 0; i < fitted.size(); ++i) {
        const long long own = std::max(0, widths[i] - floors.value(i));
        // Rounded up, so the sum never stays above the room.
        const long long share = std::min(own, (own * excess + surplus - 1) / surplus);
        const long long take = std::min(share, excess - given);
        fitted[i] = int(widths[i] - take);
        given += take;
    }
    return fitted;
}

void fitColumnsToView(QTableView *table, int room)
{
    QHeaderView *header = table->horizontalHeader();
    if (room <= 0 || header->length() <= room)
        return;
    QList<int> columns;
    QList<int> widths;
    QList<int> floors;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        columns << column;
        widths << header->sectionSize(column);
        floors << std::max(
            header->minimumSectionSize(),
            header->fontMetrics().horizontalAdvance(
                table->model() ? table->model()->headerData(column, Qt::Horizontal).toString() : QString()) +
                16);
    }
    const QList<int> fitted = fittedColumnWidths(widths, floors, room);
    for (qsizetype i = 0; i < columns.size(); ++i)
        header->resizeSection(columns[i], fitted[i]);
}
