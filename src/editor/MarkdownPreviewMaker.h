#pragma once

// MarkdownPreviewMaker: makes the document preview's page on a worker, so the run loop
// never waits on the Markdown library, whose cost grows faster than the text (a long run
// of brackets costs it seconds). One page is made at a time; a text asked for while one
// is being made waits, and only the newest waiting text is made. Only the newest text's
// page is handed on: an older one that arrives later is dropped. A page that has not
// arrived within kTimeBound seconds (the run loop's clock) is given up: `tooCostly` is
// told once and the page is dropped when it comes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MarkdownPreviewMaker {
public:
    static constexpr double kTimeBound = 5.0;

    using Ready = std::function<void(std::string page)>;
    using TooCostly = std::function<void()>;
    MarkdownPreviewMaker(Ready ready, TooCostly tooCostly);
    ~MarkdownPreviewMaker();
    MarkdownPreviewMaker(const MarkdownPreviewMaker&) = delete;
    MarkdownPreviewMaker& operator=(const MarkdownPreviewMaker&) = delete;

    void make(std::string text);
    // Whether a page is being made or waits to be.
    bool isUnderway() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
