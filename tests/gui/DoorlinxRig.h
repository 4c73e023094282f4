#pragma once

// A main window with devices from a prepared Doorlinx.ini and peer sockets playing them on loopback.
#include "GuiTestSupport.h"

#include "app/Doorlinx.h"
#include "protocol/FrameCodec.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace TestSupport {

class DoorlinxRig
{
public:
    // Devices "A" on 127.0.0.2 and "B" on 127.0.0.3 (passcode 1234), when `devices` allows (on
    // Windows both on 127.0.0.1: see deviceAddress()).
    explicit DoorlinxRig(int devices = 2)
    {
        clientPort = freePort();
        QList<IniDevice> list;
        const Peer *peers[] = {&a, &b};
        for (int i = 0; i < devices && i < 2; ++i)
            list.append({QString(QChar(u'A' + i)), peers[i]->address().toString(), QString::number(peers[i]->port()),
                         QStringLiteral("1234"), QString()});
        const QByteArray ini =
            "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n" + deviceListIni(list);
        dir.writeIni(ini);
        window = std::make_unique<Doorlinx>();
        window->show();
    }

    // Sends a status frame from device A (or B) with a fresh sequence number.
    void status(const QString &code, const QString &param = QString(), Peer *from = nullptr)
    {
        Peer &peer = from ? *from : a;
        peer.send(statusFrame(quint8(nextSeq++ % 256), code, param).toLatin1(), QHostAddress(QHostAddress::LocalHost),
                  clientPort);
    }

    template<typename T = QWidget> T *widget(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    QString text(const char *name) const { return widget<QLineEdit>(name)->text(); }

    // The command carried by the next command frame a device peer receives ("" on timeout).
    static QString commandOf(const QByteArray &frame)
    {
        const QString text = QString::fromLatin1(frame);
        const ClientFrameFields fields = parseClientFrame(text);
        return fields.kind == ClientFrameFields::Command ? fields.body.toString() : QString();
    }

    WorkDir dir;
    Peer a{deviceAddress(1)};
    Peer b{deviceAddress(2)};
    quint16 clientPort = 0;
    std::unique_ptr<Doorlinx> window;
    int nextSeq = 1;
};

} // namespace TestSupport
