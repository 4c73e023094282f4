#include "base/WindowPlacement.h"

#include <algorithm>
#include <limits>

namespace WindowPlacement {

namespace {

// `window` moved the least distance so that it lies inside `area`; its top-left corner wins when it
// is the larger of the two.
QPoint clampedInto(QPoint position, const QSize &window, const QRect &area)
{
    position.setX(std::max(area.x(), std::min(position.x(), area.x() + area.width() - window.width())));
    position.setY(std::max(area.y(), std::min(position.y(), area.y() + area.height() - window.height())));
    return position;
}

// Squared distance between the centres of two rectangles, doubled to stay in whole numbers.
qint64 distance(const QRect &a, const QRect &b)
{
    const qint64 dx = qint64(a.x()) * 2 + a.width() - (qint64(b.x()) * 2 + b.width());
    const qint64 dy = qint64(a.y()) * 2 + a.height() - (qint64(b.y()) * 2 + b.height());
    return dx * dx + dy * dy;
}

} // namespace

QPoint besideMainWindow(const QRect &main, const QSize &window, const QRect &available)
{
    const int right = main.x() + main.width();
    const int left = main.x() - window.width();
    const int roomRight = available.x() + available.width() - right;
    const int roomLeft = main.x() - available.x();
    int x = right;
    if (roomRight < window.width() && (roomLeft >= window.width() || roomLeft > roomRight))
        x = left;
    return clampedInto(QPoint(x, main.y()), window, available);
}

QPoint onScreen(const QPoint &stored, const QSize &window, const QList<QRect> &screens)
{
    const QRect frame(stored, window);
    if (screens.isEmpty())
        return stored;
    const QRect *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens) {
        if (screen.intersects(frame))
            return stored;
        const qint64 d = distance(screen, frame);
        if (d < best) {
            best = d;
            nearest = &screen;
        }
    }
    return clampedInto(stored, window, *nearest);
}

} // namespace WindowPlacement
