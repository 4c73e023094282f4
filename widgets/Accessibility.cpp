#include "widgets/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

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

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&factory);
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
