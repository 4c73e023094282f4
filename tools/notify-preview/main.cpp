// notify-preview: a minimal org.freedesktop.Notifications service on the session bus. Each
// notification is a frameless window in the upper right corner of the screen; its actions are
// buttons that send ActionInvoked. Every call is printed on standard output.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantMap>

#include <cstdio>

namespace {
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

// QtDBus exports the public slots as the methods of the interface named in Q_CLASSINFO, so their
// names, argument types and return types form the wire signature and can't be changed freely. The
// slots share the map of open windows, keyed by the id that Notify returns and CloseNotification
// takes.
class Service : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        // A nonzero replaces is reused as the id and leaves the counter alone; zero takes the next
        // number. The first new notification gets 1, and an update with replaces=1 returns 1
        // again.
        const uint id = replaces != 0 ? replaces : ++last;
        // A hint the caller left out prints as 0 or as an empty string, since value() then yields
        // an invalid QVariant.
        std::printf("Notify id=%u app=%s icon=%s summary=\"%s\" body=\"%s\" actions=[%s] urgency=%d sound=%s "
                    "desktop-entry=%s timeout=%d\n",
                    id, qPrintable(app), qPrintable(icon), qPrintable(summary), qPrintable(body),
                    qPrintable(actions.join(QLatin1Char(','))), hints.value(QStringLiteral("urgency")).toInt(),
                    qPrintable(hints.value(QStringLiteral("sound-name")).toString()),
                    qPrintable(hints.value(QStringLiteral("desktop-entry")).toString()), timeout);
        // Piped output is block-buffered, so without the flush a reading script would see the line
        // late.
        std::fflush(stdout);
        // take() gives null for an unknown id, which delete accepts. Removing the old window here
        // also keeps it out of the count that places the new one.
        delete windows.take(id);
        auto *frame = new QFrame(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        frame->setFrameStyle(QFrame::Box);
        // The text colour goes with the pale background, whatever the desktop palette.
        frame->setStyleSheet(QStringLiteral("QFrame { background: #fdf6e3; color: #1a1a1a; border: 2px solid #b22; }"));
        auto *layout = new QVBoxLayout(frame);
        auto *title = new QLabel(QStringLiteral("<b>%1</b>").arg(summary.toHtmlEscaped()));
        title->setStyleSheet(QStringLiteral("border: none; font-size: 14pt;"));
        layout->addWidget(title);
        auto *text = new QLabel(body);
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("border: none;"));
        layout->addWidget(text);
        auto *buttons = new QHBoxLayout;
        // The list alternates key and label: "default", "Open", "x" makes one button, "Open", and
        // the unpaired "x" is skipped.
        for (int i = 0; i + 1 < actions.size(); i += 2) {
            auto *button = new QPushButton(actions.at(i + 1));
            const QString key = actions.at(i);
            // The id and key are captured by value because the click comes after Notify has
            // returned.
            connect(button, &QPushButton::clicked, this, [this, id, key] {
                QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
                signal << id << key;
                QDBusConnection::sessionBus().send(signal);
            });
            buttons->addWidget(button);
        }
        layout->addLayout(buttons);
        frame->resize(360, frame->sizeHint().height());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The 360-wide frame ends about 20 pixels from the right edge. With two windows open, the
        // third starts 20 + 240 = 260 below the top.
        frame->move(screen.right() - 380, screen.top() + 20 + 120 * int(windows.size()));
        frame->show();
        windows.insert(id, frame);
        return id;
    }

    void CloseNotification(uint id)
    {
        std::printf("CloseNotification id=%u\n", id);
        std::fflush(stdout);
        delete windows.take(id);
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
        // Reason 3 means closed by this call; the cast keeps it an unsigned D-Bus argument.
        signal << id << uint(3);
        QDBusConnection::sessionBus().send(signal);
    }

    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

    // The return value is the first D-Bus output, and the reference parameters follow in order.
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion)
    {
        vendor = QStringLiteral("Doorlinx tools");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("notify-preview");
    }

private:
    uint last = 0;
    QMap<uint, QFrame *> windows;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Service service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so a client that sees the name appear can call it
    // at once.
    if (!bus.registerObject(path, &service, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notify-preview: cannot own org.freedesktop.Notifications\n");
        return 1;
    }
    return app.exec();
}

#include "main.moc"
