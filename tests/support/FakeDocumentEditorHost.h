#pragma once

// FakeDocumentEditorHost: the screen around the document editor, as small as the feature
// needs it. A screen view and a real library file of the test's own (rebuilt from the
// schema, so the documents table starts empty); a new document is recorded in it the way
// the screen records one (the editor's title and text at the table's end, which becomes
// the open document). Delayed work runs on the run loop while the fake lives. It records
// the notices, the new documents, the sheets' choices, the mails and the previews; the
// launcher's typing flag is a plain field, and the panes' root and the main tool bar are
// plain views.

#include "editor/DocumentEditor.h"

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "library/LumoItem.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeDocumentEditorHost final : public DocumentEditorHost {
public:
    // The library file's name in the documents folder; each test names its own.
    explicit FakeDocumentEditorHost(const std::string& libraryName) { library.initDb(libraryName); }
    ~FakeDocumentEditorHost() override { platform::RunLoop::main()->cancelPrevious(m_lifetime.get()); }
    FakeDocumentEditorHost(const FakeDocumentEditorHost&) = delete;
    FakeDocumentEditorHost& operator=(const FakeDocumentEditorHost&) = delete;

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

    std::shared_ptr<platform::View> paneView(int) override { return nullptr; }
    platform::Rect previousPaneFrame(int) override { return {}; }
    void setPreviousPaneFrame(int, platform::Rect) override { }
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
    std::shared_ptr<platform::View> panesRoot { std::make_shared<platform::View>() };
    std::shared_ptr<platform::View> toolBar { std::make_shared<platform::View>() };
    bool typing { false };
    int offlinePagesLeft { 0 };

    std::vector<std::string> notices;
    int newDocuments { 0 };
    std::vector<int> sheetChoices;
    std::vector<std::shared_ptr<platform::MailComposeViewController>> mails;
    std::vector<std::string> previews;

private:
    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
};

}
