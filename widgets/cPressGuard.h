#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>

class QAbstractButton;

// Keeps a button that has just appeared from taking a click or a key press meant for the one it
// replaced: for a while after `hold()`, its mouse presses and its activation keys are dropped, and a
// click does not give it the focus, where a later Space would press it. Its
// shortcut, a notification's action and `click()` still work; they name what they do.
class cPressGuard final : public QObject
{
    Q_OBJECT

public:
    explicit cPressGuard(int holdMs, QObject *parent);

    void watch(QAbstractButton *button);
    void hold(QAbstractButton *button);
    bool holds(const QAbstractButton *button) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release(QAbstractButton *button);

    int holdMs;
    QHash<const QObject *, QDeadlineTimer> heldUntil;
    QHash<const QObject *, Qt::FocusPolicy> focusPolicyOf; // while held
};
