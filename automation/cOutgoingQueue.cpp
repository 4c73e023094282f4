/*
 * Keeps waiting messages in arrival order in a list, and keeps the index of retained topics and
 * the count of bounded entries in step with it.
 */
#include "automation/cOutgoingQueue.h"

void cOutgoingQueue::push(Entry entry)
{
    if (entry.retained) {
        // The broker keeps only the latest value of a retained topic; so does the queue.
        const auto queued = m_retained.find(entry.topic);
        // Only the payload changes: the entry keeps its place and kind, and a full queue drops
        // nothing.
        if (queued != m_retained.end()) {
            (*queued)->payload = std::move(entry.payload);
            return;
        }
    }
    const bool bounded = entry.kind != Kind::Control;
    // With capacity 2 and an event and a state queued, a new event evicts the state, even if the
    // queued event is older.
    if (bounded && m_bounded >= m_capacity && !dropOldest(Kind::State) && !dropOldest(Kind::Event))
        return;
    m_entries.push_back(std::move(entry));
    const Iterator added = std::prev(m_entries.end());
    if (added->retained)
        m_retained.insert(added->topic, added);
    if (bounded)
        ++m_bounded;
}

void cOutgoingQueue::pop()
{
    if (!m_entries.empty())
        erase(m_entries.begin());
}

void cOutgoingQueue::clear()
{
    m_entries.clear();
    m_retained.clear();
    m_bounded = 0;
}

void cOutgoingQueue::erase(Iterator it)
{
    // The topic is read from the entry, so the index is updated before the entry is destroyed.
    if (it->retained)
        m_retained.remove(it->topic);
    if (it->kind != Kind::Control)
        --m_bounded;
    m_entries.erase(it);
}

bool cOutgoingQueue::dropOldest(Kind kind)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->kind == kind) {
            erase(it);
            ++(kind == Kind::Event ? m_droppedEvents : m_droppedStates);
            return true;
        }
    }
    return false;
}
