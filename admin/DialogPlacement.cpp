/*
 * Works out where a dialog opens and moves it there. dialogPosition() is pure arithmetic on
 * rectangles, while placeDialog() collects the real ones, so the dialog must have its final size
 * before the call.
 */
#include "admin/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint dialogPosition(Placement variant, const QRect &opener, const QSize &dialog, const QRect &available, int xShift)
{
    int x = opener.x();
    int y = opener.y();
    switch (variant) {
    case Placement::CentredUpperQuarter:
        // An opener at x 100, 800 wide, puts a 300 wide dialog at 100 + 250 = 350.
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

    // On an area 1920 wide from 0, a 400 wide dialog at 1600 would end at 2000, so it moves to
    // 1512.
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
    // Without an opener the screen's available area takes its place.
    const QRect openerFrame = opener ? opener->frameGeometry() : available;
    dialog->move(dialogPosition(variant, openerFrame, dialog->frameGeometry().size(), available, xShift));
}
