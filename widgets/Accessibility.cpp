#include "widgets/Accessibility.h"

#include "widgets/Contrast.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace Accessibility {

namespace {

QString labelText(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return QString();
    for (const QObject *child : parent->children()) {
        const auto *label = qobject_cast<const QLabel *>(child);
        if (label && label->buddy() == control) {
            QString text = label->text();
            text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
            text.remove(QLatin1Char('&'));
            text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
            return text;
        }
    }
    return QString();
}

// A combo box known by its name or its label, its current entry as its value.
class NamedComboBox final : public QAccessibleWidget
{
public:
    explicit NamedComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // Without a name or a label of its own, what Qt reads on Linux: the entry shown.
            QString name = widget()->accessibleName();
            if (name.isEmpty())
                name = labelText(widget());
            return name.isEmpty() ? combo()->currentText() : name;
        }
        case QAccessible::Value:
            return combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The list it opens, as the standard combo box has it.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("QComboBox")) {
        // An editable one keeps Qt's interface, which speaks for its line edit too.
        auto *combo = static_cast<QComboBox *>(widget);
        return combo->isEditable() ? nullptr : new NamedComboBox(combo);
    }
    // Reached only for a class that no interface of its own speaks for: a plain widget.
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

// A ring just outside the control with the focus, in a colour that stands out from its border.
class FocusRing final : public QFocusFrame
{
public:
    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(focusRingColour(palette()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// Follows the focus while the keyboard is in use.
class FocusTracker final : public QObject
{
public:
    explicit FocusTracker(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this] { follow(); });
    }

    QWidget *target() const { return ring && ring->isVisible() ? ring->widget() : nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::Shortcut:
            if (!keyboard) {
                keyboard = true;
                // Follows once the key has done what it does (a shortcut may move the focus).
                QMetaObject::invokeMethod(
                    this, [this] { follow(); }, Qt::QueuedConnection);
            }
            break;
        case QEvent::MouseButtonPress:
            if (keyboard) {
                keyboard = false;
                follow();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        QWidget *focus = QApplication::focusWidget();
        // A spin box or an editable combo box holds the focus in its line edit; the ring goes round it all.
        while (focus && focus->parentWidget() && focus->parentWidget()->focusProxy() == focus)
            focus = focus->parentWidget();
        if (!keyboard || !focus || focus->isWindow() || qobject_cast<const QFocusFrame *>(focus)) {
            if (ring)
                ring->setWidget(nullptr);
            return;
        }
        if (!ring)
            ring = new FocusRing(focus->parentWidget());
        ring->setWidget(focus);
        ring->show();
        ring->raise();
        ring->update();
    }

    bool keyboard = false;
    QPointer<FocusRing> ring;
};

QPointer<FocusTracker> tracker;

} // namespace

void install()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    QAccessible::installFactory(&factory);
    tracker = new FocusTracker(qApp);
    qApp->installEventFilter(tracker);
}

QColor unfocusedBorder(const QPalette &palette)
{
    return palette.color(QPalette::Window).darker(140);
}

QColor focusRingColour(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const QColor border = unfocusedBorder(palette);
    QColor colour = palette.color(QPalette::Highlight);
    // The three backgrounds pull one way on a light palette and the other on a dark one; a few rounds
    // settle it.
    for (int round = 0; round < 4; ++round) {
        colour = Contrast::readable(colour, border, 3.0);
        colour = Contrast::readable(colour, window, 3.0);
        colour = Contrast::readable(colour, base, 3.0);
    }
    return colour;
}

QWidget *focusRingTarget()
{
    return tracker ? tracker->target() : nullptr;
}

void label(QLabel *label, QWidget *control)
{
    install();
    label->setBuddy(control);
}

QLabel *labelFor(const QString &text, QWidget *control, QWidget *parent)
{
    auto *made = new QLabel(text, parent);
    label(made, control);
    return made;
}

void name(QWidget *control, const QString &name)
{
    install();
    control->setAccessibleName(name);
}

} // namespace Accessibility
