#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a secondary window (status, advanced controls, history, overview) opens, as frame positions
// in screen coordinates. Pure geometry, so it is tested by tables without a window system.
namespace WindowPlacement {

// A window of frame size `window` that has no stored position: beside the main window's frame
// `main` on the screen area `available`, top edges level; right of it when that fits, otherwise left
// of it when that fits, otherwise on the side with more room. Always inside `available` (its top-left
// corner when the window is larger than the area), so it covers the main window only when neither
// side has room for it.
QPoint besideMainWindow(const QRect &main, const QSize &window, const QRect &available);

// A stored frame position `stored` of a window of frame size `window`, given the available areas of
// all screens. Kept as it is while the window overlaps any of them; a window that would lie off
// every screen (a monitor was removed) is moved into the screen area nearest to it. No screens:
// kept.
QPoint onScreen(const QPoint &stored, const QSize &window, const QList<QRect> &screens);

} // namespace WindowPlacement
