#pragma once

// A main screen built the way the application builds it, on the virtual clock, with its
// document editor ready for typing.

#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/StartUpEnvironment.h"

#include "library/DbManager.h"
#include "mainscreen/ToastManager.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace editortest {

struct Editor {
    explicit Editor(platform::DeviceIdiom idiom = platform::DeviceIdiom::Tablet) : env(idiom), controller(env.buildController()) { }

    LumorandeViewController& c() { return *controller; }
    platform::TextView& text() { return *controller->documentEditor().textView(); }
    long tag() { return controller->documentEditor().openDocumentIndex(); }
    LumoItem record(long orderIndex)
    {
        return controller->dbManager->getLumoRecordAt_tableName(static_cast<int>(orderIndex), "scribels_table");
    }

    // The state before any document is open: the welcome document start-up opens is left.
    void closeDocument()
    {
        controller->documentEditor().setOpenDocumentIndex(LumorandeViewController::kNoOpenDocumentTag);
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
    std::shared_ptr<LumorandeViewController> controller;
};

}
