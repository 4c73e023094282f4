/*
 * Computes where windows and dialogs open and moves them there. dialogPosition is pure arithmetic
 * on rectangles, and placeDialog feeds it the live geometry of the opener and its screen.
 * placeSecondaryWindow picks one of two rules, both of which hand the arithmetic to
 * WindowPlacement. keepWholeOnScreen is a later correction that may also resize. Positions are
 * those of the outer frame, as QWidget::move expects, so sizes must include the frame too.
 */
#include "widgets/DialogPlacement.h"

#include "base/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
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

void placeDialog(QWidget *dialog, const QWidget *opener, Placement variant, int xShift)
{
    QScreen *screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Without an opener the screen area takes its place, so the dialog is placed relative to the
    // primary screen.
    const QRect openerFrame = opener ? opener->frameGeometry() : available;
    dialog->move(dialogPosition(variant, openerFrame, dialog->frameGeometry().size(), available, xShift));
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
    // Null margins mean the window system has added no frame so far.
    if (margins.isNull() && framed)
        margins = marginsOf(framed);
    const QSize room = available.size().shrunkBy(margins);
    const QSize size = window->size();
    // The minimum size is applied last and wins over the room: with room for 1000 and a minimum of
    // 1100, the width becomes 1100.
    if (size.width() > room.width() || size.height() > room.height())
        window->resize(std::max(window->minimumWidth(), std::min(size.width(), room.width())),
                       std::max(window->minimumHeight(), std::min(size.height(), room.height())));
    const QSize outer = window->size().grownBy(margins);
    const QPoint at = window->frameGeometry().topLeft();
    // QRect::right() is left + width - 1, hence the + 1. The outer max lets the top left corner
    // win when the window is larger than the area, which keeps the start of the title bar visible.
    const QPoint inside(std::max(available.left(), std::min(at.x(), available.right() + 1 - outer.width())),
                        std::max(available.top(), std::min(at.y(), available.bottom() + 1 - outer.height())));
    if (inside != at)
        window->move(inside);
}
