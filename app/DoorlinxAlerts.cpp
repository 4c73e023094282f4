#include "app/Doorlinx.h"

#include "alerts/cAlertHub.h"
#include "alerts/cAlertSettingsBox.h"
#include "alerts/cDesktopNotifier.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cTrayIcon.h"
#include "app/ui_Doorlinx.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "protocol/SIP_Device.h"
#include "widgets/DialogPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QWindow>

namespace {
// The installed menu entry, packaging/com.veltrona.doorlinx.desktop, without its suffix.
const QString desktopEntry = QStringLiteral("com.veltrona.doorlinx");
} // namespace

void Doorlinx::createAlerts()
{
    QGuiApplication::setDesktopFileName(desktopEntry);
    plainTitle = windowTitle();

    cAlertHub *alertHub = site->alerts();
    overviewModel = std::make_unique<cDeviceOverviewModel>();
    notifier = new cDesktopNotifier(desktopEntry, this);
    notifier->keepLastingIdsIn(cDesktopNotifier::lastingIdsFile());
    tray = new cTrayIcon(this);

    // Straight from the stream, so an alert never waits for the display tick.
    connect(site.get(), &cSite::eventOccurred, overviewModel.get(), &cDeviceOverviewModel::eventOccurred);
    connect(this, &Doorlinx::deviceListUpdated, overviewModel.get(), &cDeviceOverviewModel::setDevices);
    connect(site.get(), &cSite::deviceStateChanged, overviewModel.get(), &cDeviceOverviewModel::deviceStateChanged);
    connect(alertHub, &cAlertHub::alertChanged, notifier, &cDesktopNotifier::alertChanged);
    connect(alertHub, &cAlertHub::missedChanged, notifier, &cDesktopNotifier::missedChanged);
    connect(alertHub, &cAlertHub::missedChanged, overviewModel.get(),
            [model = overviewModel.get()](const QString &ip, const QString &, int count) {
                model->setUnseenMissed(ip, count);
            });
    connect(alertHub, &cAlertHub::doorOpened, notifier, &cDesktopNotifier::doorOpened);
    connect(alertHub, &cAlertHub::answeredElsewhere, notifier, &cDesktopNotifier::answeredElsewhere);
    connect(site.get(), &cSite::answeredElsewhere, overviewModel.get(), &cDeviceOverviewModel::answeredElsewhere);
    connect(alertHub, &cAlertHub::ringStarted, this, &Doorlinx::ringStarted);
    connect(alertHub, &cAlertHub::summaryChanged, this, &Doorlinx::alertSummaryChanged);
    alertSummaryTimer = new QTimer(this);
    alertSummaryTimer->setSingleShot(true);
    alertSummaryTimer->setInterval(0);
    connect(alertSummaryTimer, &QTimer::timeout, this, &Doorlinx::showAlertSummary);
    // The tray's menu offers what a device's state allows: a change of a device it lists redraws it.
    connect(site.get(), &cSite::deviceStateChanged, this, [this](SIP_Device *device) {
        if (site->alerts()->isNotable(device->ip()) && !alertSummaryTimer->isActive())
            alertSummaryTimer->start();
    });
    // The combo box is made anew with the list: its marks with it.
    connect(this, &Doorlinx::deviceListUpdated, this, &Doorlinx::alertSummaryChanged);
    connect(ui->cb_device, &QComboBox::currentIndexChanged, this, &Doorlinx::markSeenIfShown);

    connect(notifier, &cDesktopNotifier::buttonInvoked, this, [this](const QString &ip, cCallButton button) {
        pressDeviceButton(ip, button, QStringLiteral("notification"));
    });
    connect(notifier, &cDesktopNotifier::showInvoked, this, &Doorlinx::showDevice);
    connect(notifier, &cDesktopNotifier::overviewInvoked, this, &Doorlinx::showDeviceOverview);
    connect(tray, &cTrayIcon::showRequested, this, [this] { showDevice(QString()); });
    connect(tray, &cTrayIcon::deviceRequested, this, &Doorlinx::showDevice);
    connect(tray, &cTrayIcon::buttonRequested, this,
            [this](const QString &ip, cCallButton button) { pressDeviceButton(ip, button, QStringLiteral("tray")); });
    connect(tray, &cTrayIcon::overviewRequested, this, &Doorlinx::showDeviceOverview);
    connect(tray, &cTrayIcon::quitRequested, this, &Doorlinx::quitFromTray);

    // Its own action, always enabled and also on the window itself: the View menu is locked while
    // logged out, the overview is not.
    overviewAct = new QAction(tr("&Device Overview"), this);
    overviewAct->setObjectName(QStringLiteral("overviewAct"));
    overviewAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    overviewAct->setStatusTip(tr("Shows every device at a glance"));
    connect(overviewAct, &QAction::triggered, this, &Doorlinx::showDeviceOverview);
    addAction(overviewAct);
    viewMenu->addAction(overviewAct);
}

cDeviceOverview *Doorlinx::deviceOverview()
{
    // Made when first wanted: the model follows the devices meanwhile, and a hidden window with its
    // view and sorting need not delay the first frame.
    if (!overview) {
        overview = std::make_unique<cDeviceOverview>(overviewModel.get());
        windowsToPlace.insert(overview.get(), Ini::hasPosition(settings(), Settings::deviceOverviewPosition));
        connect(overview.get(), &cDeviceOverview::deviceChosen, this, &Doorlinx::showDevice);
        connect(overview.get(), &cDeviceOverview::buttonChosen, this, [this](const QString &ip, cCallButton button) {
            pressDeviceButton(ip, button, QStringLiteral("overview"));
        });
    }
    return overview.get();
}

void Doorlinx::pressDeviceButton(QString ip, cCallButton button, QString origin)
{
    if (!site->perform(ip, button, origin))
        return;
    // The call taken or placed goes on in the main window, so Open Door and Hang Up are at hand
    // there, and in a notification and the tray once it is connected.
    if (button == cCallButton::Call)
        site->alerts()->followCall(ip);
    if (button == cCallButton::Accept || button == cCallButton::Call) {
        const int index = ui->cb_device->findData(ip);
        if (index >= 0 && index != ui->cb_device->currentIndex())
            ui->cb_device->setCurrentIndex(index);
    }
}

void Doorlinx::showDevice(QString ip)
{
    selectDevice(ip);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void Doorlinx::showDeviceOverview()
{
    deviceOverview();
    if (overview->isHidden())
        placeOnFirstShowing(overview.get());
    overview->show();
    overview->selectLongestRing();
    keepWholeOnScreen(overview.get(), this);
    overview->raise();
    overview->activateWindow();
}

void Doorlinx::ringStarted(const QString &ip)
{
    // Qt counts this window active while one of its own windows (the History) is, and a minimised or
    // hidden one too: only this window itself, shown and focused, is left alone.
    QWindow *own = windowHandle();
    QWindow *focus = QGuiApplication::focusWindow();
    if (own && focus == own && isVisible() && !isMinimized())
        return;
    if (own && focus && focus != own && focus->transientParent() == own) {
        // Qt drops the request while a window of this one has the focus; let go of it for the moment
        // of asking.
        focus->setTransientParent(nullptr);
        own->alert(0);
        focus->setTransientParent(own);
    } else {
        QApplication::alert(this);
    }
    emit attentionRequested(ip);
}

void Doorlinx::alertSummaryChanged()
{
    // The title and the tray tell the ring at once; a burst of rings is drawn together.
    const QString title = mainWindowTitle(plainTitle, site->alerts()->ringingCount());
    if (title != windowTitle())
        setWindowTitle(title);
    if (!alertSummaryTimer->isActive())
        alertSummaryTimer->start();
}

void Doorlinx::showAlertSummary()
{
    tray->update(*site->alerts());
    updateSelectorMarks();
}

namespace {
// A ringing device: a red bell; unseen missed rings: their count on amber; a blocked device: a
// no-entry sign.
QIcon selectorMark(bool ringing, int unseen, bool blocked)
{
    constexpr int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (ringing) {
        painter.setBrush(QColor(220, 30, 30));
        painter.drawPie(QRect(2, 1, 12, 18), 0, 180 * 16);
        painter.drawRect(2, 9, 12, 3);
        painter.drawEllipse(QRect(6, 12, 4, 4));
    } else if (blocked) {
        painter.setBrush(QColor(90, 90, 90));
        painter.drawEllipse(pixmap.rect().adjusted(1, 1, -1, -1));
        painter.setBrush(Qt::white);
        painter.drawRect(4, 7, 8, 2);
    } else {
        painter.setBrush(QColor(240, 150, 0));
        painter.drawEllipse(pixmap.rect());
        QFont font;
        font.setBold(true);
        font.setPixelSize(unseen > 9 ? 8 : 11);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, unseen > 9 ? QStringLiteral("9+") : QString::number(unseen));
    }
    painter.end();
    return QIcon(pixmap);
}
} // namespace

void Doorlinx::updateSelectorMarks()
{
    // What each entry shows now is kept beside it, so only a change repaints an icon.
    constexpr int markRole = Qt::UserRole + 7;
    for (int i = 0; i < ui->cb_device->count(); ++i) {
        const QString ip = ui->cb_device->itemData(i).toString();
        const bool ringing = site->alerts()->alertOf(ip) == cRingAlert::Ringing;
        const int unseen = site->alerts()->unseenMissed(ip);
        const SIP_Device *device = i < site->devices().size() ? site->devices().at(i) : nullptr;
        const bool blocked = device && device->isBlocked();
        const int mark = ringing ? -1 : blocked ? -2 : unseen;
        const QVariant shown = ui->cb_device->itemData(i, markRole);
        if (shown.isValid() ? shown.toInt() == mark : mark == 0)
            continue;
        ui->cb_device->setItemData(i, mark, markRole);
        ui->cb_device->setItemIcon(i, mark == 0 ? QIcon() : selectorMark(ringing, unseen, blocked));
    }
}

void Doorlinx::markSeenIfShown()
{
    if (!site || !isVisible() || isMinimized() || !isActiveWindow())
        return;
    if (SIP_Device *device = selectedDevice())
        site->alerts()->markSeen(device->ip());
}

void Doorlinx::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        markSeenIfShown();
    QMainWindow::changeEvent(event);
}

bool Doorlinx::keepsRunningInTray(QCloseEvent *event)
{
    // Only the window's own close button hides it; File/Close, the tray's Quit and a shutdown signal
    // still end the program.
    if (!event->spontaneous() || !tray->isAvailable() || !cAlertSettingsBox::keepInTray(settings()))
        return false;
    hide();
    event->ignore();
    return true;
}

void Doorlinx::quitFromTray()
{
    // The window may be hidden in the tray, where closing it alone ends no event loop.
    if (close())
        QCoreApplication::quit();
}
