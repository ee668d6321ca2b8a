#pragma once

// PaneHistory: the pages one web pane went through and the place it stands at. Going back
// or forward moves the place and stays within the list; a new page after going back
// replaces the entries ahead of it.

#include <string>
#include <vector>

class PaneHistory {
public:
    const std::vector<std::string>& entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // The place the pane stands at; 0 while the list is empty.
    int index() const { return m_index; }
    // The entry at the pane's place; null while the list is empty.
    const std::string* current() const;
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < static_cast<int>(m_entries.size()); }

    // Puts the page after the current place and stands on it; answers false, changing
    // nothing, when the pane stands on that page already.
    bool push(const std::string& entry);
    // One place back or forward; at either end the place stays where it is.
    void back();
    void forward();
    // Stands on a place held before, after a step that could not be taken.
    void returnTo(int index);
    void clear();

private:
    std::vector<std::string> m_entries;
    int m_index { 0 };
};
