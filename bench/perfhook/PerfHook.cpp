// A Qt generic plugin for tools/perf-e2e.sh: loaded into the unchanged doorlinx binary through
// QT_QPA_GENERIC_PLUGINS, it shows the status window once the event loop runs (the View menu sits
// behind the login) and notes when the main window first painted. Nothing of it is in the product.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace {

qint64 realtimeNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QWidget *topLevel(const char *className)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), className) == 0)
            return widget;
    }
    return nullptr;
}

class Hook final : public QObject
{
public:
    Hook()
    {
        qApp->installEventFilter(this);
        if (qEnvironmentVariableIntValue("DOORLINX_PERF_SHOW_STATUS") == 1) {
            QTimer::singleShot(0, this, [] {
                if (QWidget *status = topLevel("cStatusWindow"))
                    status->show();
            });
        }
    }

    ~Hook() override
    {
        QFile out(qEnvironmentVariable("DOORLINX_PERF_PAINTS_FILE"));
        if (out.fileName().isEmpty() || !out.open(QIODevice::WriteOnly))
            return;
        for (auto it = paints.cbegin(); it != paints.cend(); ++it)
            out.write(it.key() + ' ' + QByteArray::number(it.value()) + '\n');
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && countPaints) {
            const QObject *named = object;
            while (named && named->objectName().isEmpty())
                named = named->parent();
            const QObject *parent = object->parent();
            ++paints[QByteArray(object->metaObject()->className()) + '@' +
                     (named ? named->objectName().toLatin1() : QByteArray("?")) + " in " +
                     (parent ? parent->metaObject()->className() : "-")];
        }
        if (!painted && event->type() == QEvent::Paint && object->isWidgetType() &&
            qstrcmp(static_cast<QWidget *>(object)->window()->metaObject()->className(), "Doorlinx") == 0) {
            painted = true;
            // DOORLINX_PERF_T0 is the launcher's CLOCK_REALTIME in ns just before it started us.
            const qint64 t0 = qEnvironmentVariable("DOORLINX_PERF_T0").toLongLong();
            QFile out(qEnvironmentVariable("DOORLINX_PERF_STARTUP_FILE"));
            if (t0 > 0 && !out.fileName().isEmpty() && out.open(QIODevice::WriteOnly))
                out.write(QByteArray::number(double(realtimeNs() - t0) * 1e-6, 'f', 3) + '\n');
            if (!countPaints)
                qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    bool painted = false;
    // Paint events per widget class and nearest object name, written to DOORLINX_PERF_PAINTS_FILE.
    const bool countPaints = !qEnvironmentVariableIsEmpty("DOORLINX_PERF_PAINTS_FILE");
    QMap<QByteArray, int> paints;
};

} // namespace

class PerfHookPlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "perfhook.json")

public:
    QObject *create(const QString &, const QString &) override { return new Hook; }
};

#include "PerfHook.moc"
