#include "app/Doorlinx.h"

#include <QLabel>
#include <QSizePolicy>
#include <QStatusBar>

// While no device is configured, the status bar says how to begin. The hint is a normal status-bar
// widget, so every temporary message covers it: a menu's status tip for as long as it shows, and the
// bind failure, which comes back after each tip, for good. Of the two, the bind failure wins.
void Doorlinx::setupFirstStartHint()
{
    // Two lines, so the hint fits whole beside the login label; the default password itself is
    // never shown, only where to find it.
    firstStartHint = new QLabel(tr("Login (password: man doorlinx),\nthen Settings > Manage Devices"));
    firstStartHint->setObjectName(QStringLiteral("lbl_firstStartHint"));
    statusBar()->addWidget(firstStartHint, 1);
    connect(statusBar(), &QStatusBar::messageChanged, this, [this] { updateFirstStartHint(); });
    updateFirstStartHint();
}

void Doorlinx::updateFirstStartHint()
{
    if (!firstStartHint)
        return;
    const bool wanted = deviceList.isEmpty();
    // While wanted, the hint keeps its room under a tip, so the status bar does not change height at
    // every menu entry; once a device exists the room goes with it.
    QSizePolicy policy = firstStartHint->sizePolicy();
    if (policy.retainSizeWhenHidden() != wanted) {
        policy.setRetainSizeWhenHidden(wanted);
        firstStartHint->setSizePolicy(policy);
    }
    // The current message, not the one a signal carried: a handler before this one may have put
    // the bind failure back.
    firstStartHint->setVisible(wanted && statusBar()->currentMessage().isEmpty());
}
