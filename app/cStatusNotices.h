#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QStatusBar;

// The standing messages of the main window's status bar. Each has a cause and stays until its cause
// is cleared; a menu's status tip replaces them for a moment and they come back when it is gone.
// When several stand, all are shown, in the order of the causes below (the bind failure first).
class cStatusNotices final : public QObject
{
    Q_OBJECT

public:
    enum Cause {
        Bind,           // the socket is not on the configured address and port
        Send,           // the last frame could not be sent
        ConfigFile,     // Doorlinx.ini read-only, or damaged and copied aside
        Save,           // a save of Doorlinx.ini failed
        HomeAutomation, // the bridge to the building's automation: connected, or why not
        Site,           // a desk's gateway, or this window's serving of desks: offline, refused
    };

    explicit cStatusNotices(QStatusBar *bar);

    // An empty text clears the cause. `compact` (optional) is what the bar shows instead when the
    // whole text does not fit it (the tool tip always has the whole one).
    void set(Cause cause, const QString &text, const QString &compact = QString());
    QString text() const;

private:
    void show();

    QStatusBar *bar;
    QMap<Cause, QString> notices;
    QMap<Cause, QString> compacts;
};
