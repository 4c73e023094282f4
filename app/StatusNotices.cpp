/*
 * Keeps one text per cause and shows the standing ones joined in the status bar, putting them back
 * when a temporary message ends.
 */
#include "app/StatusNotices.h"

#include <QStatusBar>
#include <QStringList>

StatusNotices::StatusNotices(QStatusBar *bar) : QObject(bar), bar(bar)
{
    connect(bar, &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (message.isEmpty() && !notices.isEmpty())
            show();
    });
}

void StatusNotices::set(Cause cause, const QString &text)
{
    // The test also does the removal: clearing a cause that was not set, or repeating its text,
    // changes nothing and leaves the bar alone.
    if (text.isEmpty() ? notices.remove(cause) == 0 : notices.value(cause) == text)
        return;
    if (!text.isEmpty())
        notices.insert(cause, text);
    show();
}

QString StatusNotices::text() const
{
    return QStringList(notices.values()).join(QStringLiteral("; "));
}

void StatusNotices::show()
{
    const QString message = text();
    if (message.isEmpty())
        bar->clearMessage();
    else
        bar->showMessage(message);
}
