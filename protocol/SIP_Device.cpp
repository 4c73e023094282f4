#include "protocol/SIP_Device.h"

#include "protocol/FrameCodec.h"

#include <QSettings>
#include <QTimer>

SIP_Device::SIP_Device(const QString &name, const QString &ip, quint16 port, const QString &passcode,
                       const QString &software, const QString &hardware, const QString &id)
    : m_name(name), m_ip(ip), m_passcode(passcode), m_software(software), m_hardware(hardware), m_id(id), m_port(port),
      m_settings(std::make_unique<QSettings>(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat)),
      m_timeoutTimer(new QTimer(this)), m_relay1Timer(new QTimer(this)), m_relay2Timer(new QTimer(this)),
      m_ioTimer(new QTimer(this))
{
    for (QTimer *timer : {m_timeoutTimer, m_relay1Timer, m_relay2Timer, m_ioTimer})
        timer->setSingleShot(true);
    connect(m_timeoutTimer, &QTimer::timeout, this, &SIP_Device::timedOut);
    connect(m_relay1Timer, &QTimer::timeout, this, &SIP_Device::turnOffRelay1);
    connect(m_relay2Timer, &QTimer::timeout, this, &SIP_Device::turnOffRelay2);
    connect(m_ioTimer, &QTimer::timeout, this, &SIP_Device::ioOff);
}

SIP_Device::~SIP_Device() = default;

void SIP_Device::setBlocked(bool block)
{
    m_blocked = block;
}

void SIP_Device::incSendSeqNr()
{
    m_sendSeqNr = m_sendSeqNr % 255 + 1;
}

// TODO(protocol): sending with repetition, acknowledgement and status interpretation.
void SIP_Device::sendCommand(const QString &)
{}
void SIP_Device::acknowledge(const QString &)
{}
void SIP_Device::getDatagram(QString, quint16, QString)
{}
void SIP_Device::resend()
{}
void SIP_Device::timedOut()
{}
void SIP_Device::turnOffRelay1()
{}
void SIP_Device::turnOffRelay2()
{}
void SIP_Device::ioOff()
{}
