#pragma once

// A main screen built the way the application builds it, on the virtual clock, with its
// document editor ready for typing.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "editor/DocumentEditor.h"
#include "library/DbManager.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace editortest {

struct Editor {
    explicit Editor(platform::DeviceIdiom idiom = platform::DeviceIdiom::Tablet) : env(idiom) { }

    DocumentEditor& document() { return screen.documentEditor(); }
    platform::TextView& text() { return *document().textView(); }
    long tag() { return document().openDocumentIndex(); }
    LumoItem record(long orderIndex) { return screen.library().getLumoRecordAt_tableName(static_cast<int>(orderIndex), "scribels_table"); }

    // The state before any document is open: the welcome document start-up opens is left.
    void closeDocument()
    {
        document().setOpenDocumentIndex(DocumentEditor::kNoOpenDocumentTag);
        text().setText(std::string());
    }

    // Types as the keyboard does: the text view tells the controller of the change.
    void type(const std::string& characters) { text().insertText(characters); }

    std::vector<std::string> toastTexts()
    {
        std::vector<std::string> texts;
        for (auto& button : ToastManager::sharedManager().shownButtons())
            texts.push_back(button->notification()->description());
        return texts;
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
};

}
