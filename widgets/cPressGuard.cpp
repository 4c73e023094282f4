/*
 * Drops mouse and activation key events on a button for holdMs after hold(). watch() has to come
 * first, since it installs the event filter that does the dropping; hold() then records a deadline
 * and takes click focus away. The filter tests the deadline on each such event, while a
 * single-shot timer leads to release(), which puts the saved focus policy back.
 */
#include "widgets/cPressGuard.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {

bool activates(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        switch (static_cast<const QKeyEvent *>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace

cPressGuard::cPressGuard(int holdMs, QObject *parent) : QObject(parent), holdMs(holdMs)
{}

void cPressGuard::watch(QAbstractButton *button)
{
    button->installEventFilter(this);
    // The pointer serves only as a hash key here. Removing it keeps a later button at the same
    // address from inheriting a hold.
    connect(button, &QObject::destroyed, this, [this](QObject *gone) {
        heldUntil.remove(gone);
        focusPolicyOf.remove(gone);
    });
}

void cPressGuard::hold(QAbstractButton *button)
{
    heldUntil.insert(button, QDeadlineTimer(holdMs));
    // Qt gives the focus on a press before any filter sees it.
    if (button->focusPolicy() & Qt::ClickFocus) {
        // A second hold finds Qt::TabFocus, which lacks the click bit, so it can't overwrite the
        // saved policy.
        focusPolicyOf.insert(button, button->focusPolicy());
        button->setFocusPolicy(Qt::TabFocus);
    }
    // With holdMs 500 and holds at 0 and 300 ms, the first timer fires at 500, finds the deadline
    // at 800 and leaves the policy alone.
    QTimer::singleShot(holdMs, this, [this, guarded = QPointer<QAbstractButton>(button)] {
        if (guarded)
            release(guarded);
    });
}

void cPressGuard::release(QAbstractButton *button)
{
    // Held again meanwhile: that hold's own timer releases it.
    if (holds(button))
        return;
    const auto found = focusPolicyOf.constFind(button);
    if (found == focusPolicyOf.constEnd())
        return;
    button->setFocusPolicy(*found);
    focusPolicyOf.erase(found);
}

bool cPressGuard::holds(const QAbstractButton *button) const
{
    const auto found = heldUntil.constFind(button);
    return found != heldUntil.constEnd() && !found->hasExpired();
}

bool cPressGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (activates(event)) {
        const auto found = heldUntil.constFind(watched);
        if (found != heldUntil.constEnd() && !found->hasExpired())
            return true;
    }
    return QObject::eventFilter(watched, event);
}
