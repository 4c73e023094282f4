/*
 * Combines Qt's shown and exposed states with the X server's visibility reports into one flag, and
 * signals when it changes. Show and window id changes on the widget lead to watchNative(), which
 * follows the current QWindow and, on xcb, asks the server for reports. One shared native filter
 * hands those reports to the sight whose nativeId matches. Both paths end in update(); without
 * xcb, obscured stays false and Qt's states alone decide.
 */
#include "widgets/cWindowSight.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

#if defined(DOORLINX_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

// One filter for all watched windows: the X server's visibility reports, by window id.
class cWindowSight::NativeWatch final : public QAbstractNativeEventFilter
{
public:
    static NativeWatch &instance()
    {
        static NativeWatch watch;
        return watch;
    }
    void add(cWindowSight *sight)
    {
        if (sights.empty())
            qApp->installNativeEventFilter(this);
        sights.push_back(sight);
    }
    void remove(cWindowSight *sight)
    {
        sights.erase(std::remove(sights.begin(), sights.end(), sight), sights.end());
        // The static instance can outlive the application object, so qApp may be null here.
        if (sights.empty() && qApp)
            qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
#if defined(DOORLINX_HAVE_XCB)
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client; masking it lets 0x8F match as 15, the
        // visibility event.
        if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto *visibility = static_cast<const xcb_visibility_notify_event_t *>(message);
        for (cWindowSight *sight : sights) {
            if (sight->nativeId == visibility->window)
                sight->setObscured(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        }
#else
        Q_UNUSED(eventType)
        Q_UNUSED(message)
#endif
        return false;
    }

private:
    std::vector<cWindowSight *> sights;
};

cWindowSight::cWindowSight(QWidget *watched) : QObject(watched), window(watched)
{
    window->installEventFilter(this);
    NativeWatch::instance().add(this);
    update();
}

cWindowSight::~cWindowSight()
{
    NativeWatch::instance().remove(this);
}

// Asks the X server for the window's visibility reports, on top of what Qt asked for.
void cWindowSight::watchNative()
{
    QWindow *native = window ? window->windowHandle() : nullptr;
    if (native && native != handle) {
        if (handle)
            handle->removeEventFilter(this);
        // Expose events go to the QWindow, not the widget, so the filter has to move along when
        // the handle changes.
        handle = native;
        native->installEventFilter(this);
    }
#if defined(DOORLINX_HAVE_XCB)
    // The offscreen platform answers as an X11 application too, without a connection of its own.
    const auto *x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                          ? qApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    // winId() would create a native window if there were none, hence the created test before it.
    // An id already handled returns here, so showing the same window again keeps its obscured
    // state.
    if (!x11 || !x11->connection() || !native || !window->testAttribute(Qt::WA_WState_Created) ||
        nativeId == quint32(window->winId()))
        return;
    nativeId = quint32(window->winId());
    // A report about the previous native window says nothing about this one.
    obscured = false;
    xcb_connection_t *connection = x11->connection();
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, nativeId), nullptr);
    if (!attributes)
        return;
    // Setting an event mask replaces this client's old one, so Qt's own bits must be kept: 0x20000
    // becomes 0x30000, not 0x10000.
    const quint32 mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, nativeId, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
#endif
}

void cWindowSight::setObscured(bool now)
{
    obscured = now;
    update();
}

void cWindowSight::update()
{
    const QWindow *native = window ? window->windowHandle() : nullptr;
    const bool now = window && window->isVisible() && native && native->isExposed() && !obscured;
    if (now == seen)
        return;
    // Stored before the signal, so a slot that calls inSight() reads the new value.
    seen = now;
    emit sightChanged(seen);
}

bool cWindowSight::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
        // The filter sits on both the widget and its QWindow; only the widget's events lead to a
        // new look at the handle, and that comes before update() so the result rests on the
        // current window.
        if (watched == window)
            watchNative();
        update();
        break;
    case QEvent::Hide:
    case QEvent::Expose:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
