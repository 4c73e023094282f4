#include "widgets/Contrast.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    const auto mix = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())));
}

} // namespace

double luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

QColor readableOnAll(const QColor &wanted, const QList<QColor> &backgrounds, double minimum)
{
    const auto reads = [&backgrounds, minimum](const QColor &colour) {
        return std::all_of(backgrounds.cbegin(), backgrounds.cend(),
                           [&colour, minimum](const QColor &b) { return ratio(colour, b) >= minimum; });
    };
    if (reads(wanted))
        return wanted;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor &first = backgrounds.first();
    const QColor &towards = ratio(black, first) >= ratio(white, first) ? black : white;
    // Twenty steps are fine enough to stay close to the hue asked for.
    for (int step = 1; step < 20; ++step) {
        const QColor candidate = mixed(wanted, towards, step / 20.0);
        if (reads(candidate))
            return candidate;
    }
    return towards;
}

} // namespace

QColor readable(const QColor &wanted, const QColor &background, double minimum)
{
    return readableOnAll(wanted, {background}, minimum);
}

QColor readableOnBase(const QColor &wanted)
{
    const QPalette palette = QGuiApplication::palette();
    return readableOnAll(
        wanted,
        {palette.color(QPalette::Active, QPalette::Base), palette.color(QPalette::Active, QPalette::AlternateBase)},
        textMinimum);
}

} // namespace Contrast
