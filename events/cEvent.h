#pragma once

#include "protocol/cEventKind.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One thing that happened at one device, as the history stores it and the alerts see it.
struct cEvent
{
    QDateTime time; // UTC
    QString deviceName;
    QString deviceIp;
    cEventKind kind = cEventKind::Ring;
    QString detail;

    QLatin1String kindText() const { return eventKindText(kind); }
    // "2026-12-18T16:09:25.123Z": the form kept in History.db and in exports.
    QString isoTime() const { return time.toUTC().toString(Qt::ISODateWithMs); }

    bool operator==(const cEvent &other) const
    {
        return time == other.time && deviceName == other.deviceName && deviceIp == other.deviceIp &&
               kind == other.kind && detail == other.detail;
    }
};

Q_DECLARE_METATYPE(cEvent)
