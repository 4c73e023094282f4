#include "app/cStatusNotices.h"

#include <QFontMetrics>
#include <QStatusBar>
#include <QStringList>
#include <QWidget>

cStatusNotices::cStatusNotices(QStatusBar *bar) : QObject(bar), bar(bar)
{
    connect(bar, &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (message.isEmpty() && !notices.isEmpty())
            show();
    });
}

void cStatusNotices::set(Cause cause, const QString &text, const QString &compact)
{
    if (text.isEmpty())
        compacts.remove(cause);
    else
        compacts.insert(cause, compact);
    if (text.isEmpty() ? notices.remove(cause) == 0 : notices.value(cause) == text)
        return;
    if (!text.isEmpty())
        notices.insert(cause, text);
    show();
}

QString cStatusNotices::text() const
{
    return QStringList(notices.values()).join(QStringLiteral("; "));
}

void cStatusNotices::show()
{
    const QString message = text();
    // The bar of a narrow window cuts a long message off: the whole of it is the tool tip.
    bar->setToolTip(message);
    if (message.isEmpty()) {
        bar->clearMessage();
        return;
    }
    // Shown whole first, so the bar hides its normal widgets; what stays beside the message are the
    // permanent ones (the login label). The bar draws its message from 6 pixels in to 2 before them;
    // a few more stay free for the layout's spacing.
    bar->showMessage(message);
    int room = bar->window()->width() - 24;
    for (QWidget *child : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden() && !child->isWindow())
            room -= child->sizeHint().width();
    }
    const QFontMetrics metrics(bar->font());
    // Several notices stand whole side by side (the tool tip has them all); one alone is fitted.
    if (notices.size() > 1 || metrics.horizontalAdvance(message) <= room)
        return;
    // A shorter form of the same notice, where it has one and that fits: cut in the middle, the
    // reason would be what goes.
    const QString compact = compacts.value(notices.firstKey());
    if (!compact.isEmpty() && metrics.horizontalAdvance(compact) <= room) {
        bar->showMessage(compact);
        return;
    }
    // Everything before the first ": " names the cause (the address and port of a bind failure) and
    // stays whole; the middle of the rest gives way.
    const qsizetype colon = message.indexOf(QLatin1String(": "));
    const QString head = colon < 0 ? QString() : message.left(colon + 1);
    const QString rest = message.mid(head.size());
    bar->showMessage(head +
                     metrics.elidedText(rest, Qt::ElideMiddle, std::max(0, room - metrics.horizontalAdvance(head))));
}
