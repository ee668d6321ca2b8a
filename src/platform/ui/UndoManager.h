#pragma once

// UndoManager: a stack of undo groups and one of redo groups. Actions registered while an
// undo runs go to the redo stack, and the other way round; registering anything new
// clears the redo stack. A registration outside an open group is a group of its own.
// Undoing while a group is open closes it first. The number of levels, when set, bounds
// the undo stack: the oldest groups fall off.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class UndoManager {
public:
    using Action = std::function<void()>;

    // The action runs only while the target lives (a group whose targets are all gone
    // does nothing when undone).
    void registerUndo(std::weak_ptr<const void> target, Action action);
    void registerUndo(Action action);

    void beginUndoGrouping();
    void endUndoGrouping();
    std::size_t groupingLevel() const { return m_level; }

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    void removeAllActions();

    // 0 means no limit.
    std::size_t levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(std::size_t levels);
    std::size_t undoCount() const { return m_undo.size(); }
    std::size_t redoCount() const { return m_redo.size(); }

    void setActionName(std::string name);
    std::string undoActionName() const;
    std::string redoActionName() const;

private:
    struct Step {
        std::weak_ptr<const void> target;
        bool weak { false };
        Action action;
    };
    struct Group {
        std::vector<Step> steps;
        std::string name;
    };
    void add(Step step);
    void trim();
    void run(std::deque<Group>& from, bool& flag);

    std::deque<Group> m_undo;
    std::deque<Group> m_redo;
    Group m_open;
    std::size_t m_level { 0 };
    std::size_t m_levels { 0 };
    bool m_undoing { false };
    bool m_redoing { false };
    // While an undo or redo runs, what it registers collects here.
    Group* m_collecting { nullptr };
};

}
