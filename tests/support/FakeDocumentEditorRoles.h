#pragma once

// FakeDocumentEditorRoles: the screen around the document editor in every role it plays
// for it, as small as the feature needs it. A screen view and a real library file of the
// test's own (rebuilt from the schema, so the documents table starts empty); a new document
// is recorded in it the way the screen records one (the editor's title and text at the
// table's end, which becomes the open document). Delayed work runs on the run loop while
// the fake lives. It records the notices, the new documents, the sheets' choices, the
// mails and the previews; the launcher's typing flag is a plain field, and the panes, their
// root and the main tool bar are plain views, the panes' frames before the full-screen
// editor plain rectangles.

#include "editor/DocumentEditor.h"
#include "editor/DocumentEditorRoles.h"

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "library/LumoItem.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeDocumentEditorRoles final : public DocumentEditorAllRoles {
public:
    // The library file's name in the documents folder; each test names its own.
    explicit FakeDocumentEditorRoles(const std::string& libraryName)
    {
        library.initDb(libraryName);
        for (std::size_t n = 0; n < panes.size(); ++n) {
            panes.at(n) = std::make_shared<platform::View>(platform::Rect(0, 44 + 300.0 * static_cast<double>(n), 768, 300));
            panesRoot->addSubview(panes.at(n));
        }
    }
    ~FakeDocumentEditorRoles() override { platform::RunLoop::main()->cancelPrevious(m_lifetime.get()); }
    FakeDocumentEditorRoles(const FakeDocumentEditorRoles&) = delete;
    FakeDocumentEditorRoles& operator=(const FakeDocumentEditorRoles&) = delete;

    // The editor the new documents are recorded for.
    void attach(DocumentEditor& documentEditor) { editor = &documentEditor; }

    std::shared_ptr<platform::View> mainView() override { return screen; }
    bool isPad() const override { return pad; }
    bool isLandscape() const override { return landscape; }
    void showNotice(const std::string& text, double) override { notices.push_back(text); }
    void showPaneNotice(int pane, const std::string& text, double) override
    {
        notices.push_back("pane " + std::to_string(pane) + ": " + text);
    }
    void afterDelay(double seconds, const std::string& selector, std::function<void()> work) override
    {
        std::weak_ptr<const void> alive = m_lifetime;
        platform::RunLoop::main()->performAfter(seconds, alive, selector, platform::Value(), [alive, work = std::move(work)] {
            if (!alive.expired())
                work();
        });
    }
    void cancelDelayed(const std::string& selector) override
    {
        platform::RunLoop::main()->cancelPrevious(m_lifetime.get(), selector, platform::Value());
    }

    bool maySaveDocument() const override { return maySave; }
    DbManager* documentLibrary() override { return withLibrary ? &library : nullptr; }
    void recordNewDocument() override
    {
        ++newDocuments;
        if (!editor || !withLibrary)
            return;
        const char* table = library::tableName(library::LibraryTable::Scribels);
        LumoItem record;
        record.title = editor->title();
        record.kType = std::string(kTypeScribel);
        record.kUUID = platform::makeUUIDString();
        record.isEditable = true;
        record.scribelContent = editor->text();
        record.orderIndex = library.getLumoRecordsCount(table);
        // As the screen does, the window takes the new record's index before it is stored.
        editor->setOpenDocumentIndex(record.orderIndex);
        library.saveRecordLumorandeDB_parent_tableName(record, nullptr, table);
    }
    void fillPaneFields(LumoItem& record) override { record.url1 = paneAddress; }

    std::shared_ptr<platform::View> paneView(int pane) override { return isPane(pane) ? panes.at(index(pane)) : nullptr; }
    platform::Rect previousPaneFrame(int pane) override { return isPane(pane) ? previousPaneFrames.at(index(pane)) : platform::Rect(); }
    void setPreviousPaneFrame(int pane, platform::Rect frame) override
    {
        if (isPane(pane))
            previousPaneFrames.at(index(pane)) = frame;
    }
    double availableHeight() override { return screen->bounds().height(); }
    std::shared_ptr<platform::View> panesRootView() override { return panesRoot; }
    std::shared_ptr<platform::View> mainToolBar() override { return toolBar; }
    bool isTypingInLauncherField() const override { return typing; }
    void setTypingInLauncherField(bool typingNow) override { typing = typingNow; }
    void leaveOfflinePage() override { ++offlinePagesLeft; }

    std::function<void(const CommandSheet&, int)> sheetCommandHandler() override
    {
        return [this](const CommandSheet&, int index) { sheetChoices.push_back(index); };
    }
    void presentMail(const std::shared_ptr<platform::MailComposeViewController>& composer) override { mails.push_back(composer); }
    void showPreviewInPaneThree(const std::string&, const std::string& title) override { previews.push_back(title); }

    std::shared_ptr<platform::View> screen { std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024)) };
    DbManager library;
    DocumentEditor* editor { nullptr };
    bool withLibrary { true };
    bool maySave { true };
    bool pad { true };
    bool landscape { false };
    std::string paneAddress { "http://pane.test/" };
    std::shared_ptr<platform::View> panesRoot { std::make_shared<platform::View>(platform::Rect(0, 44, 768, 980)) };
    // Panes 1..3 (index 0 is pane 1).
    std::array<std::shared_ptr<platform::View>, 3> panes;
    std::array<platform::Rect, 3> previousPaneFrames;
    std::shared_ptr<platform::View> toolBar { std::make_shared<platform::View>() };
    bool typing { false };
    int offlinePagesLeft { 0 };

    std::vector<std::string> notices;
    int newDocuments { 0 };
    std::vector<int> sheetChoices;
    std::vector<std::shared_ptr<platform::MailComposeViewController>> mails;
    std::vector<std::string> previews;

private:
    static bool isPane(int pane) { return pane >= 1 && pane <= 3; }
    static std::size_t index(int pane) { return static_cast<std::size_t>(pane - 1); }

    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
};

}
