#include "widgets/cFormScale.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <vector>

namespace {

// Mean advance of a letter and line height of the font the forms were drawn for, in pixels.
constexpr qreal drawnAdvance = 5.56;
constexpr qreal drawnHeight = 14.0;
// A window manager's frame: its borders and title bar.
constexpr int frameWidth = 16;
constexpr int frameHeight = 48;
const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

int scaled(int value, qreal factor)
{
    return int(std::lround(value * factor));
}

bool isContainer(const QWidget *widget)
{
    // Compares the exact class, not inheritance: a QLabel is a QFrame too, but must not be entered
    // as a container.
    const QMetaObject *meta = widget->metaObject();
    return meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject ||
           meta == &QGroupBox::staticMetaObject;
}

} // namespace

cFormScale::cFormScale(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // A mean advance of 6.95 pixels gives 6.95 / 5.56 = 1.25. A narrower font is held at 1.
    sx = std::max(1.0, metrics.horizontalAdvance(sample) / sample.size() / drawnAdvance);
    sy = std::max(1.0, metrics.height() / drawnHeight);
}

cFormScale::cFormScale(const QFont &font, const QSize &drawn, const QRect &available) : cFormScale(font)
{
    // A form drawn 1000 wide on an area of 1216 has room for (1216 - 16) / 1000 = 1.2, so a factor
    // of 1.25 drops to 1.2. An empty size or area leaves the factor uncapped and avoids dividing
    // by zero.
    if (drawn.width() > 0 && available.width() > 0)
        sx = std::max(1.0, std::min(sx, qreal(available.width() - frameWidth) / drawn.width()));
    if (drawn.height() > 0 && available.height() > 0)
        sy = std::max(1.0, std::min(sy, qreal(available.height() - frameHeight) / drawn.height()));
}

cFormScale cFormScale::of(const QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return cFormScale(window->font(), window->size(), screen ? screen->availableGeometry() : QRect());
}

// Each window fits itself at start-up, most of them with the same font and screen: measuring the
// font's letters was a good part of making a window, so a fit is worked out once per font, drawing
// and screen.
cFormScale cFormScale::fitted(QFont *font, const QSize &drawn, const QRect &available)
{
    struct Fit
    {
        QFont font;
        QSize drawn;
        QRect available;
        cFormScale scale;
        QFont result;
    };
    static std::vector<Fit> fits;
    for (const Fit &fit : fits) {
        if (fit.drawn == drawn && fit.available == available && fit.font == *font) {
            *font = fit.result;
            return fit.scale;
        }
    }
    const QFont given = *font;
    const cFormScale scale = measuredFit(font, drawn, available);
    constexpr size_t keptFits = 32;
    if (fits.size() >= keptFits)
        fits.clear();
    fits.push_back({given, drawn, available, scale, *font});
    return scale;
}

cFormScale cFormScale::measuredFit(QFont *font, const QSize &drawn, const QRect &available)
{
    const cFormScale natural(*font);
    if (drawn.isEmpty() || available.isEmpty())
        return natural;
    const qreal roomX = qreal(available.width() - frameWidth) / drawn.width();
    const qreal roomY = qreal(available.height() - frameHeight) / drawn.height();
    if (natural.sx <= roomX && natural.sy <= roomY)
        return natural;
    // Below its drawing only where the drawing itself, with the thinnest of frames, is too large.
    constexpr int thinFrame = 24;
    const bool tooWide = drawn.width() + thinFrame / 3 > available.width();
    const bool tooHigh = drawn.height() + thinFrame > available.height();
    const qreal fx = std::min(natural.sx, tooWide ? roomX : std::max(1.0, roomX));
    const qreal fy = std::min(natural.sy, tooHigh ? roomY : std::max(1.0, roomY));
    if (fx >= 1.0 && fy >= 1.0)
        return {fx, fy};
    // Below the drawing: the font shrinks until its letters fit the smaller form, as the drawn
    // font fits the drawing. A font too small to read is not worth it; the smallest is kept then.
    constexpr int smallestPixels = 6;
    QFont candidate = *font;
    int pixels = QFontInfo(*font).pixelSize();
    for (; pixels > smallestPixels; --pixels) {
        candidate.setPixelSize(pixels);
        const QFontMetricsF metrics(candidate);
        if (metrics.horizontalAdvance(sample) / sample.size() / drawnAdvance <= fx &&
            metrics.height() / drawnHeight <= fy)
            break;
    }
    candidate.setPixelSize(pixels);
    *font = candidate;
    return {fx, fy};
}

cFormScale cFormScale::fitted(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QFont font = window->font();
    const cFormScale scale = fitted(&font, window->size(), screen ? screen->availableGeometry() : QRect());
    if (font != window->font())
        window->setFont(font);
    return scale;
}

int cFormScale::x(int value) const
{
    return scaled(value, sx);
}

int cFormScale::y(int value) const
{
    return scaled(value, sy);
}

QSize cFormScale::size(const QSize &size) const
{
    return {x(size.width()), y(size.height())};
}

QRect cFormScale::rect(const QRect &rect) const
{
    // Edges are scaled, not sizes, so widgets that touch in the drawing still touch and never overlap.
    const int left = x(rect.x());
    const int top = y(rect.y());
    return {left, top, x(rect.x() + rect.width()) - left, y(rect.y() + rect.height()) - top};
}

void cFormScale::apply(QWidget *root) const
{
    if (sx == 1.0 && sy == 1.0)
        return;
    // Equal minimum and maximum mark a fixed dimension; width and height are tested separately, as
    // a widget may fix only one.
    const auto scaleFixed = [this](QWidget *widget) {
        const QSize min = widget->minimumSize();
        const QSize max = widget->maximumSize();
        if (min.width() == max.width() && min.width() > 0)
            widget->setFixedWidth(x(min.width()));
        if (min.height() == max.height() && min.height() > 0)
            widget->setFixedHeight(y(min.height()));
    };
    // The root gets only its fixed dimensions scaled; its position and any free size are left to
    // the caller.
    scaleFixed(root);
    QList<QWidget *> pending{root};
    while (!pending.isEmpty()) {
        QWidget *parent = pending.takeFirst();
        const bool placedByHand = !parent->layout();
        for (QObject *child : parent->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget || widget->isWindow())
                continue;
            // Read before scaleFixed, which can resize the widget at once: a fixed width of 100
            // would otherwise become 125 and then 156.
            const QRect drawn = widget->geometry();
            scaleFixed(widget);
            if (placedByHand)
                widget->setGeometry(rect(drawn));
            if (isContainer(widget))
                pending.append(widget);
        }
    }
}
