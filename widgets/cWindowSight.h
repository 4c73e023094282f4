#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Tells whether a top-level window can be seen: shown, exposed, and on an X server not wholly covered
// by other windows. Qt reports a covered X11 window as exposed and lets it paint on; the server does
// tell when a window is fully obscured, once asked to.
class cWindowSight final : public QObject
{
    Q_OBJECT

public:
    explicit cWindowSight(QWidget *window);
    ~cWindowSight() override;

    bool inSight() const { return seen; }

signals:
    void sightChanged(bool inSight);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class NativeWatch;
    friend class NativeWatch;

    void watchNative();
    void setObscured(bool obscured);
    void update();

    QPointer<QWidget> window;
    QPointer<QObject> handle;
    quint32 nativeId = 0;
    bool obscured = false;
    bool seen = false;
};
