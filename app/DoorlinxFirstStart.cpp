#include "app/Doorlinx.h"

#include "app/FirstStartHelp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include <functional>

namespace {
// Calls `moved` whenever the watched widget is resized or laid out again.
class cGeometryWatch final : public QObject
{
public:
    cGeometryWatch(QObject *parent, std::function<void()> moved) : QObject(parent), m_moved(std::move(moved)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            m_moved();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_moved;
};
} // namespace

// While no device is configured, the status bar says how to begin. The hint is a normal status-bar
// widget, so every temporary message covers it: a menu's status tip for as long as it shows, and the
// bind failure, which comes back after each tip, for good. Of the two, the bind failure wins.
void Doorlinx::setupFirstStartHint()
{
    // On lines of its own, so the hint fits whole beside the login label; the default password
    // itself is never shown, only where to find it.
    const QString programDir = QCoreApplication::applicationDirPath();
    firstStartHelp =
        FirstStartHelp::find(programDir, FirstStartHelp::manualRoots(programDir), FirstStartHelp::sourceReadme());
    firstStartHint = new QLabel(statusBar());
    firstStartHint->setObjectName(QStringLiteral("lbl_firstStartHint"));
    firstStartHint->hide();
    // Local devices stay the way the hint names; the other way, a desk of a gateway, is offered on
    // the hint's last line at the bar's right edge, under the login label: the fixed window is too
    // narrow for both side by side and too low for a third line.
    if (!site->isDesk()) {
        firstStartGateway = new QToolButton(statusBar());
        firstStartGateway->setObjectName(QStringLiteral("pb_firstStartGateway"));
        firstStartGateway->setText(tr("Or connect to a gateway..."));
        firstStartGateway->setToolTip(tr("Settings > Site...: this window becomes a desk of a gateway on a broker"));
        firstStartGateway->setAccessibleName(firstStartGateway->text());
        // A line of text, underlined as a link is, framed while it has the focus or the mouse.
        firstStartGateway->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid transparent; padding: 0px 2px; text-decoration: underline; }"
            "QToolButton:focus, QToolButton:hover { border-color: palette(highlight); }"));
        firstStartGateway->hide();
        connect(firstStartGateway, &QToolButton::clicked, this, &Doorlinx::connectToGateway);
        // Two lines at all times, the first on top: logged in, the hint says one.
        firstStartHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        firstStartHint->setMinimumHeight(2 * firstStartHint->fontMetrics().lineSpacing() +
                                         firstStartHint->contentsMargins().top() +
                                         firstStartHint->contentsMargins().bottom());
        auto *watch = new cGeometryWatch(firstStartGateway, [this] { placeFirstStartGateway(); });
        statusBar()->installEventFilter(watch);
        firstStartHint->installEventFilter(watch);
    }
    setFirstStartHintText();
    connect(statusBar(), &QStatusBar::messageChanged, this, [this] { updateFirstStartHint(); });
    updateFirstStartHint();
}

void Doorlinx::placeFirstStartGateway()
{
    if (!firstStartGateway)
        return;
    if (!firstStartHint->isVisible()) {
        firstStartGateway->hide();
        return;
    }
    const QFontMetrics metrics(firstStartHint->font());
    const QStringList lines = firstStartHint->text().split(QLatin1Char('\n'));
    const QRect inside = firstStartHint->contentsRect().translated(firstStartHint->mapTo(statusBar(), QPoint()));
    // The hint's lines start at its top: the offer goes after the second one, or in its place.
    const int lineHeight = metrics.lineSpacing();
    const int lastTop = inside.top() + lineHeight;
    const int lastEnd = inside.left() + (lines.size() > 1 ? metrics.horizontalAdvance(lines.at(1)) : 0);
    const QRect bar = statusBar()->contentsRect();
    const int gap = metrics.horizontalAdvance(QStringLiteral("  "));
    const int room = bar.right() + 1 - lastEnd - gap;
    // Never over the hint: shortened when the room is short; its accessible name keeps it whole.
    const QString full = firstStartGateway->accessibleName();
    const QFontMetrics own = firstStartGateway->fontMetrics();
    const int frame = firstStartGateway->sizeHint().width() - own.horizontalAdvance(firstStartGateway->text());
    const QString shown =
        frame + own.horizontalAdvance(full) <= room ? full : own.elidedText(full, Qt::ElideRight, room - frame);
    if (shown != firstStartGateway->text())
        firstStartGateway->setText(shown);
    // One line high, its frame included, so it keeps off the login label's line.
    const QSize size(std::min(firstStartGateway->sizeHint().width(), std::max(0, room)),
                     firstStartGateway->fontMetrics().height() + 2);
    firstStartGateway->setGeometry(
        QRect(QPoint(bar.right() + 1 - size.width(),
                     std::min(lastTop + (lineHeight - size.height()) / 2, bar.bottom() + 1 - size.height())),
              size));
    firstStartGateway->setVisible(room > frame);
    firstStartGateway->raise();
}

// The text changes with the login only, so it is made then, not at every status-bar message.
void Doorlinx::setFirstStartHintText()
{
    // A long README path must not widen the fixed window: the line naming the manual page is known
    // to fit beside the login label, so a path gets that room; the tool tip holds it whole.
    const bool in = logoutAct && logoutAct->isEnabled();
    const QFontMetrics metrics(firstStartHint->font());
    const FirstStartHelp::Place manual{true, {}};
    const int room = metrics.horizontalAdvance(FirstStartHelp::hintText(manual).section(QLatin1Char('\n'), 0, 0));
    firstStartHint->setText(FirstStartHelp::hintText(firstStartHelp, &metrics, room, in));
    firstStartHint->setToolTip(FirstStartHelp::hintText(firstStartHelp, nullptr, 0, in));
}

void Doorlinx::updateFirstStartHint()
{
    if (!firstStartHint)
        return;
    const bool wanted = site->devices().isEmpty();
    // The status bar takes the height of the tallest widget it holds, hidden or not: the hint is
    // held only while wanted, so the bar keeps its height under a tip and is one line again once a
    // device exists.
    if (wanted != firstStartHintHeld) {
        if (wanted)
            statusBar()->addWidget(firstStartHint, 1);
        else
            statusBar()->removeWidget(firstStartHint);
        firstStartHintHeld = wanted;
    }
    // The current message, not the one a signal carried: a handler before this one may have put
    // the bind failure back.
    firstStartHint->setVisible(wanted && statusBar()->currentMessage().isEmpty());
    placeFirstStartGateway();
}
