#include "app/Doorlinx.h"

#include "admin/DialogPlacement.h"
#include "base/IniSettings.h"
#include "base/SettingsKeys.h"
#include "events/cEventStream.h"
#include "history/cHistoryStore.h"
#include "history/cHistoryWindow.h"
#include "history/cRetention.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

void Doorlinx::setupHistory()
{
    historyStore = std::make_unique<cHistoryStore>();
    connect(historyStore.get(), &cHistoryStore::problem, this,
            [this](const QString &message) { statusBar()->showMessage(message); });
    historyStore->open();
    connect(eventStream.get(), &cEventStream::eventOccurred, historyStore.get(),
            [store = historyStore.get()](const cEvent &event) { store->append(event); });

    retention = std::make_unique<cRetention>(historyStore.get());
    bool valid = false;
    int days = Ini::value(*settings, Settings::historyKeepDays).toInt(&valid);
    // A hand-edited value that is no number must not turn the clean-up off.
    if (!valid || days < 0)
        days = cRetention::defaultDays;
    // After start-up, so a large clean-up never delays the window.
    QTimer::singleShot(0, retention.get(), [this, days] { retention->setDays(days); });

    historyAct = new QAction(tr("&History"), this);
    historyAct->setStatusTip(tr("Show/Hide the History window"));
    historyAct->setCheckable(true);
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
        historyWindow = new cHistoryWindow(historyStore.get(), this);
        connect(historyWindow, &cHistoryWindow::closed, historyAct, [this] { historyAct->setChecked(false); });
        connect(this, &Doorlinx::deviceListUpdated, historyWindow, &cHistoryWindow::deviceListUpdated);
        historyWindow->deviceListUpdated(deviceList);
        // Without a stored geometry it opens beside the main window, not over it.
        placeSecondaryWindow(historyWindow, this,
                             !Ini::value(*settings, Settings::historyWindowGeometry).toByteArray().isEmpty());
    }
    if (historyWindow->isHidden()) {
        historyWindow->show();
        keepWholeOnScreen(historyWindow, this);
        historyWindow->raise();
    } else {
        historyWindow->close();
    }
    historyAct->setChecked(historyWindow->isVisible());
}

void Doorlinx::applyHistoryDays(int days)
{
    Ini::setValue(*settings, Settings::historyKeepDays, days);
    Ini::sync(*settings);
    retention->setDays(days);
}
