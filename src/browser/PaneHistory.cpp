/*
 * Keeps a pane's visited entries and an index into them. push drops the entries ahead of the
 * index, and back and forward keep the index within the list.
 */
#include "browser/PaneHistory.h"

#include <algorithm>

const std::string* PaneHistory::current() const
{
    if (m_index < 0 || m_index >= static_cast<int>(m_entries.size()))
        return nullptr;
    return &m_entries[static_cast<std::size_t>(m_index)];
}

bool PaneHistory::push(const std::string& entry)
{
    // For example, with ["a","b"] at index 1, push("b") changes nothing.
    if (const std::string* here = current(); here && *here == entry)
        return false;
    // With ["a","b","c"] at index 0, push("d") leaves ["a","d"] at index 1.
    if (canGoForward())
        m_entries.resize(static_cast<std::size_t>(m_index) + 1);
    m_entries.push_back(entry);
    m_index = static_cast<int>(m_entries.size()) - 1;
    return true;
}

void PaneHistory::back()
{
    m_index = std::max(m_index - 1, 0);
}

void PaneHistory::forward()
{
    // The upper bound is the last index, or 0 when the list is empty.
    m_index = std::clamp(m_index + 1, 0, std::max(static_cast<int>(m_entries.size()) - 1, 0));
}

void PaneHistory::returnTo(int index)
{
    m_index = index;
}

void PaneHistory::clear()
{
    m_entries.clear();
    // The index returns to 0, the value it holds while the list is empty.
    m_index = 0;
}
