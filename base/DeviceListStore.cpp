#include "base/DeviceListStore.h"

#include "base/Ini.h"
#include "base/PasscodeScrambler.h"

#include <QHash>
#include <QSet>

#include <QSettings>
#include <algorithm>
#include <array>
#include <iterator>

namespace {

const char *const fields[] = {Settings::DeviceField::name,     Settings::DeviceField::ip,
                              Settings::DeviceField::port,     Settings::DeviceField::passcode,
                              Settings::DeviceField::software, Settings::DeviceField::hardware,
                              Settings::DeviceField::id};
// Positions in `fields`.
enum Field { Name, Ip, Port, Passcode, Software, Hardware, Id };

// A value as store() leaves it: plain text (QSettings reads back a list or a typed value otherwise).
bool isText(const QVariant &value, const QString &expected)
{
    return value.userType() == QMetaType::QString && value.toString() == expected;
}

// Where the array lies and what its size line says, with the group entered.
struct ArrayShape
{
    bool sized = false; // a size line that is a number
    int size = 0;
    // Every key is in the exact spelling of the array, each entry named as store() names it.
    bool exact = true;
    QList<int> entries; // the entries present (child groups "1", "2", ...), ascending
    int highest() const { return entries.isEmpty() ? 0 : entries.last(); }
};

// The stored spellings of the group; the one to read is first.
QStringList groupSpellings(QSettings &settings)
{
    const QString group = QString::fromLatin1(Settings::deviceListGroup);
    QStringList spellings = Ini::groupSpellings(settings, group);
    const qsizetype exact = spellings.indexOf(group);
    if (exact > 0)
        spellings.move(exact, 0);
    return spellings;
}

// The seven values of an entry as read, in the order of `fields`; invalid where a key is absent.
using Values = std::array<QVariant, std::size(fields)>;

// The entry holds the seven keys in their exact spelling and nothing else, each value as store()
// would write it for `record`.
// `expected`: the seven names, sorted. The keys come sorted from allKeys(); they are sorted here only
// when not.
bool isCanonical(const QStringList &keys, const QStringList &expected, const Values &values, const DeviceRecord &record,
                 const QString &passcodeKey)
{
    if (keys.size() != expected.size())
        return false;
    if (std::is_sorted(keys.begin(), keys.end())) {
        if (keys != expected)
            return false;
    } else {
        QStringList sorted = keys;
        sorted.sort();
        if (sorted != expected)
            return false;
    }
    const QString written[] = {record.name,
                               record.ip,
                               QString::number(record.port),
                               scramblePasscode(record.passcode, record.ip, passcodeKey, false),
                               record.software,
                               record.hardware,
                               record.id};
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (!isText(values.at(i), written[i]))
            return false;
    }
    return true;
}

// The keys directly in each entry of the array, by the entry's number, from one listing of every key
// of the device-list group: per entry listings would walk the keys again a thousand times. The array's
// name and the entries' keys are matched in any case, as everywhere in the file, so a hand-edited
// "Device\1\name" beside "device\1\ip" is one entry. Each key is as stored, relative to the group.
// An entry that holds deeper keys only is there with none.
using EntryKeys = QHash<int, QStringList>;

ArrayShape arrayShape(QSettings &settings, const QStringList &allKeys, EntryKeys &keysOf)
{
    ArrayShape shape;
    const QLatin1String array(Settings::deviceArray);
    QString sizeKey;
    for (const QString &key : allKeys) {
        if (key.size() <= array.size() || key.at(array.size()) != QLatin1Char('/') ||
            QStringView(key).left(array.size()).compare(array, Qt::CaseInsensitive) != 0)
            continue;
        const bool exactArray = QStringView(key).left(array.size()) == array;
        const qsizetype start = array.size() + 1;
        const qsizetype slash = key.indexOf(QLatin1Char('/'), start);
        if (slash < 0) {
            // The size line: the exact spelling wins over any other.
            if (key.mid(start).compare(QLatin1String("size"), Qt::CaseInsensitive) == 0 &&
                (sizeKey.isEmpty() || exactArray))
                sizeKey = key;
            continue;
        }
        bool ok = false;
        const QStringView name = QStringView(key).mid(start, slash - start);
        const int index = name.toInt(&ok);
        if (!ok || index <= 0)
            continue;
        if (!exactArray || name != QString::number(index))
            shape.exact = false;
        QStringList &entry = keysOf[index];
        if (key.indexOf(QLatin1Char('/'), slash + 1) < 0)
            entry << key;
    }
    if (!sizeKey.isEmpty()) {
        shape.exact = shape.exact && sizeKey.startsWith(array);
        shape.size = settings.value(sizeKey).toString().trimmed().toInt(&shape.sized);
    }
    shape.entries = keysOf.keys();
    std::sort(shape.entries.begin(), shape.entries.end());
    return shape;
}

} // namespace

namespace DeviceListStore {

bool isIntact(QSettings &settings)
{
    const QStringList spellings = groupSpellings(settings);
    if (spellings.isEmpty())
        return true;
    settings.beginGroup(spellings.first());
    EntryKeys keysOf;
    const ArrayShape shape = arrayShape(settings, settings.allKeys(), keysOf);
    settings.endGroup();
    // An empty group is what a fresh start leaves; otherwise the size line must name the last entry.
    if (!shape.sized)
        return shape.entries.isEmpty();
    return shape.size == shape.highest();
}

Loaded load(QSettings &settings, const QString &passcodeKey)
{
    Loaded result;
    // Every spelling of the group is dropped at the next store; the exact one is read when present.
    // Listing the groups scans every key of the file, so it is done once here.
    result.groupSpellings = groupSpellings(settings);
    settings.beginGroup(result.groupSpellings.isEmpty() ? QString::fromLatin1(Settings::deviceListGroup)
                                                        : result.groupSpellings.first());
    // One listing of the group's keys, which walks them all, serves the entries, their keys and the
    // count below.
    const QStringList allKeys = settings.allKeys();
    const QString array = QString::fromLatin1(Settings::deviceArray);
    EntryKeys keysOf;
    const ArrayShape shape = arrayShape(settings, allKeys, keysOf);
    // The entries present count, whatever the size line says: a file cut short before its size line,
    // or a list written by hand without one, must not load as empty and then be stored so.
    // Canonical so far: the one exact spelling of the group and of the array, a plain size line that
    // names exactly the entries "1".."size".
    bool canonical = result.groupSpellings == QStringList{QString::fromLatin1(Settings::deviceListGroup)} &&
                     shape.exact && shape.sized && shape.entries.size() == shape.size &&
                     shape.highest() == shape.size &&
                     isText(settings.value(array + QStringLiteral("/size")), QString::number(shape.size));
    QStringList expected;
    for (const char *field : fields)
        expected << QLatin1String(field);
    expected.sort();
    QSet<QString> loaded;
    loaded.reserve(shape.entries.size());
    result.devices.reserve(shape.entries.size());
    for (const int entry : shape.entries) {
        // The entry's keys serve all seven lookups, in whatever case they are written.
        const QStringList keys = keysOf.value(entry);
        if (keys.isEmpty()) {
            canonical = false;
            continue; // a hole in a hand-edited array, not an entry
        }
        Values values;
        QStringList names;
        names.reserve(keys.size());
        for (const QString &stored : keys)
            names << stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1);
        for (size_t i = 0; i < std::size(fields); ++i) {
            const QLatin1String field(fields[i]);
            for (qsizetype k = 0; k < names.size(); ++k) {
                // Equal in any case means equal in length: most names are told apart by that alone.
                const QString &name = names.at(k);
                if (name.size() == field.size() && name.compare(field, Qt::CaseInsensitive) == 0) {
                    values[i] = settings.value(keys.at(k));
                    break;
                }
            }
        }
        const auto text = [&](Field i) { return values.at(i).toString(); };
        DeviceRecord record;
        record.ip = text(Ip);
        if (loaded.contains(record.ip)) {
            canonical = false;
            continue;
        }
        loaded.insert(record.ip);
        record.name = text(Name);
        record.port = quint16(values.at(Port).toUInt());
        record.passcode = scramblePasscode(text(Passcode), record.ip, passcodeKey, true);
        record.software = text(Software);
        record.hardware = text(Hardware);
        record.id = text(Id);
        if (canonical)
            canonical = isCanonical(names, expected, values, record, passcodeKey);
        result.devices.append(std::move(record));
    }
    // Every entry "1".."size" holds its seven keys: with the size line that is all the group may hold.
    result.canonical =
        canonical && allKeys.size() == 1 + qsizetype(std::size(fields)) * qsizetype(result.devices.size());
    settings.endGroup();
    return result;
}

void store(QSettings &settings, const QList<DeviceRecord> &devices, const QStringList &staleSpellings,
           const QString &passcodeKey)
{
    if (Ini::writesBlocked(settings))
        return;
    for (const QString &stored : staleSpellings)
        settings.remove(stored);
    const QString group = QString::fromLatin1(Settings::deviceListGroup);
    settings.remove(group);
    settings.beginGroup(group);
    settings.beginWriteArray(QString::fromLatin1(Settings::deviceArray));
    for (int i = 0; i < devices.size(); ++i) {
        const DeviceRecord &device = devices.at(i);
        settings.setArrayIndex(i);
        settings.setValue(QLatin1String(Settings::DeviceField::name), device.name);
        settings.setValue(QLatin1String(Settings::DeviceField::ip), device.ip);
        settings.setValue(QLatin1String(Settings::DeviceField::port), device.port);
        settings.setValue(QLatin1String(Settings::DeviceField::passcode),
                          scramblePasscode(device.passcode, device.ip, passcodeKey, false));
        settings.setValue(QLatin1String(Settings::DeviceField::software), device.software);
        settings.setValue(QLatin1String(Settings::DeviceField::hardware), device.hardware);
        settings.setValue(QLatin1String(Settings::DeviceField::id), device.id);
    }
    settings.endArray();
    settings.endGroup();
    Ini::forgetNames(settings);
}

} // namespace DeviceListStore
