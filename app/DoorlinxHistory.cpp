/*
 * Puts a checkable history entry in the view menu and keeps one history window behind it. The
 * window is built only when it is first asked for; after that the same action shows or closes it,
 * and logout closes it too. The day limits at the end go straight to the site object.
 */
#include "app/Doorlinx.h"

#include "alerts/cAlertHub.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "history/cHistoryWindow.h"
#include "history/cLocalHistorySource.h"
#include "site/cDeskHistory.h"
#include "widgets/DialogPlacement.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

// viewMenu and logoutAct must exist before this runs, because both are used here.
void Doorlinx::setupHistory()
{
    historyAct = new QAction(tr("&History"), this);
    historyAct->setStatusTip(tr("Show/Hide the History window"));
    historyAct->setCheckable(true);
    // triggered, unlike toggled, is not emitted by setChecked, so the setChecked calls below
    // cannot call showHistory again.
    connect(historyAct, &QAction::triggered, this, &Doorlinx::showHistory);
    viewMenu->addAction(historyAct);
    connect(logoutAct, &QAction::triggered, this, [this] {
        if (historyWindow)
            historyWindow->close();
    });
}

void Doorlinx::showHistory()
{
    if (!historyWindow) {
        // A desk has no History.db of its own: it reads the gateway's.
        cHistorySource *source = nullptr;
        if (cDeskLink *desk = site->desk())
            source = new cDeskHistory(site.get(), desk, this);
        else
            source = new cLocalHistorySource(site->history(), this);
        historyWindow = new cHistoryWindow(source, this);
        connect(historyWindow, &cHistoryWindow::closed, historyAct, [this] { historyAct->setChecked(false); });
        connect(this, &Doorlinx::deviceListUpdated, historyWindow, &cHistoryWindow::deviceListUpdated);
        connect(historyWindow, &cHistoryWindow::missedRingsSeen, site->alerts(), [this](const QStringList &ips) {
            for (const QString &ip : ips)
                site->alerts()->markSeen(ip);
        });
        // The signal connected above only brings later changes, so the current list is handed over
        // once by hand.
        historyWindow->deviceListUpdated(site->devices());
        // Without a stored geometry it opens beside the main window, not over it.
        placeSecondaryWindow(historyWindow, this,
                             !Ini::value(settings(), Settings::historyWindowGeometry).toByteArray().isEmpty());
    }
    if (historyWindow->isHidden()) {
        historyWindow->show();
        keepWholeOnScreen(historyWindow, this);
        historyWindow->raise();
    } else {
        historyWindow->close();
    }
    // A click has already flipped the check mark, so it is set again from what the window really
    // does.
    historyAct->setChecked(historyWindow->isVisible());
}

void Doorlinx::applyHistoryDays(int days)
{
    site->setHistoryDays(days);
}

void Doorlinx::applyLogDays(int days)
{
    site->setLogDays(days);
}
