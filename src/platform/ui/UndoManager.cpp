/*
 * Records undo actions in groups on two deques and replays the newest group on undo or redo. While
 * one runs, m_collecting points to a fresh group, and add sends every registration there instead
 * of a stack. That group then lands on the opposite stack, which is how redo and re-undo arise.
 * Outside a run, a registration joins the open group when grouping is nested, or else forms its
 * own group. Trimming to the level limit drops the oldest groups from the front.
 */
#include "platform/ui/UndoManager.h"

namespace platform {

void UndoManager::registerUndo(std::weak_ptr<const void> target, Action action)
{
    add(Step { std::move(target), true, std::move(action) });
}

void UndoManager::registerUndo(Action action)
{
    // No target means the step is never skipped when its group runs.
    add(Step { {}, false, std::move(action) });
}

void UndoManager::add(Step step)
{
    // Checked before clearing redo, so registrations made by undo or redo itself never wipe the
    // redo stack.
    if (m_collecting) {
        m_collecting->steps.push_back(std::move(step));
        return;
    }
    m_redo.clear();
    if (m_level > 0) {
        m_open.steps.push_back(std::move(step));
        return;
    }
    Group group;
    group.steps.push_back(std::move(step));
    m_undo.push_back(std::move(group));
    trim();
}

void UndoManager::beginUndoGrouping()
{
    // Grouping calls made by actions during a run are ignored, so they cannot break the group
    // being collected.
    if (m_collecting)
        return;
    ++m_level;
}

void UndoManager::endUndoGrouping()
{
    // An end with no open group does nothing; only the outermost end closes the group, and an
    // empty group is dropped.
    if (m_collecting || m_level == 0)
        return;
    if (--m_level > 0)
        return;
    if (!m_open.steps.empty()) {
        m_undo.push_back(std::move(m_open));
        trim();
    }
    m_open = Group();
}

void UndoManager::trim()
{
    // A limit of 0 means unlimited. With a limit of 3 and four groups, the oldest at the front is
    // removed.
    while (m_levels > 0 && m_undo.size() > m_levels)
        m_undo.pop_front();
}

void UndoManager::setLevelsOfUndo(std::size_t levels)
{
    m_levels = levels;
    trim();
    while (m_levels > 0 && m_redo.size() > m_levels)
        m_redo.pop_front();
}

bool UndoManager::canUndo() const
{
    // An open group not yet closed still counts, since undo closes it before running.
    return !m_undo.empty() || !m_open.steps.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redo.empty();
}

void UndoManager::run(std::deque<Group>& from, bool& flag)
{
    Group group = std::move(from.back());
    from.pop_back();
    Group inverse;
    inverse.name = group.name;
    flag = true;
    m_collecting = &inverse;
    // Steps of a group are undone last first.
    for (auto it = group.steps.rbegin(); it != group.steps.rend(); ++it) {
        // Steps whose weak target has expired are skipped; steps registered without a target
        // always run.
        if (it->weak && it->target.expired())
            continue;
        it->action();
    }
    m_collecting = nullptr;
    flag = false;
    // When nothing was registered during the run, no group is added to the other stack.
    if (inverse.steps.empty())
        return;
    // The inverse's own steps were registered in undo order; keep them so that running
    // them last first replays the original order.
    auto& to = &from == &m_undo ? m_redo : m_undo;
    to.push_back(std::move(inverse));
    while (m_levels > 0 && to.size() > m_levels)
        to.pop_front();
}

void UndoManager::undo()
{
    // Closes every open nesting level, so the group being built becomes the newest one undone.
    while (m_level > 0)
        endUndoGrouping();
    // A run already in progress blocks re-entry from an action.
    if (m_undo.empty() || m_undoing || m_redoing)
        return;
    run(m_undo, m_undoing);
}

void UndoManager::redo()
{
    if (m_redo.empty() || m_undoing || m_redoing)
        return;
    run(m_redo, m_redoing);
}

void UndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_open = Group();
    m_level = 0;
}

void UndoManager::setActionName(std::string name)
{
    // Names the open group if any, or else the newest undo group; with neither, the name is
    // dropped.
    if (m_level > 0)
        m_open.name = std::move(name);
    else if (!m_undo.empty())
        m_undo.back().name = std::move(name);
}

std::string UndoManager::undoActionName() const
{
    return m_undo.empty() ? std::string() : m_undo.back().name;
}

std::string UndoManager::redoActionName() const
{
    return m_redo.empty() ? std::string() : m_redo.back().name;
}

}
