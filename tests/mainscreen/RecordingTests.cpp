#include "mainscreen/StartUpEnvironment.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Recording, DocumentRecordBecomesTheOpenDocumentWithItsFolderAndIcon)
{
    mainscreentest::StartUpEnvironment env;
    auto controller = env.buildController();
    auto& db = *controller->dbManager;
    int before = db.getLumoRecordsCount("scribels_table");
    controller->editor.scribelTitle->setText("Plan");
    controller->editor.scribelContentTextView->setText("steps");

    controller->updateLumorandeDB("scribels_table");
    controller->updateLumorandeDB("scribels_table");
    ASSERT_EQ(db.getLumoRecordsCount("scribels_table"), before + 2);
    EXPECT_EQ(controller->editor.scribelsView->tag(), before + 1);

    LumoItem first = db.getLumoRecordAt_tableName(before, "scribels_table");
    LumoItem second = db.getLumoRecordAt_tableName(before + 1, "scribels_table");
    EXPECT_EQ(second.title, "Plan");
    EXPECT_EQ(second.scribelContent, "steps");
    EXPECT_EQ(second.kType, "scribel");
    EXPECT_EQ(second.scribelIDLastSession, before + 1);
    ASSERT_TRUE(first.kUUID && second.kUUID);
    EXPECT_NE(*first.kUUID, *second.kUUID);
    EXPECT_TRUE(FileManager::fileExists(*library::thumbnailPath(*second.kUUID)));
}

TEST(Recording, EmptyPaneTitleIsStoredAsABlankAndUnknownTablesStoreNothing)
{
    mainscreentest::StartUpEnvironment env;
    auto controller = env.buildController();
    auto& db = *controller->dbManager;
    controller->shell.currentLumorandeViewId = 2;
    controller->pane(2)->title->setText("");
    int before = db.getLumoRecordsCount("bookmarks_table");
    controller->updateLumorandeDB("bookmarks_table");
    ASSERT_EQ(db.getLumoRecordsCount("bookmarks_table"), before + 1);
    EXPECT_EQ(db.getLumoRecordAt_tableName(before, "bookmarks_table").title, " ");

    controller->updateLumorandeDB("no_such_table");
    EXPECT_EQ(db.getLumoRecordsCount("bookmarks_table"), before + 1);
}
