#include "app/Doorlinx.h"

#include "app/FirstStartHelp.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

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
    setFirstStartHintText();
    connect(statusBar(), &QStatusBar::messageChanged, this, [this] { updateFirstStartHint(); });
    updateFirstStartHint();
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
}
