#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <list>

// What waits for the broker to take it. Retained topics keep only their latest payload. States and
// events together never exceed the capacity: when full, the oldest state goes first, then the oldest
// event (counted). Control messages (bridge status, discovery, command results) are never dropped;
// they are retained and so bounded by the number of topics, or are answers, one per command.
class cOutgoingQueue
{
public:
    enum class Kind { Control, State, Event };
    struct Entry
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
        Kind kind = Kind::Control;
    };

    explicit cOutgoingQueue(int capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

    void push(Entry entry);
    bool isEmpty() const { return m_entries.empty(); }
    const Entry &front() const { return m_entries.front(); }
    void pop();
    void clear();

    int size() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }
    int droppedEvents() const { return m_droppedEvents; }
    int droppedStates() const { return m_droppedStates; }

private:
    using Iterator = std::list<Entry>::iterator;
    void erase(Iterator it);
    bool dropOldest(Kind kind);

    int m_capacity;
    std::list<Entry> m_entries;
    QHash<QString, Iterator> m_retained; // topic -> its queued entry
    int m_bounded = 0;                   // states and events queued
    int m_droppedEvents = 0;
    int m_droppedStates = 0;
};
