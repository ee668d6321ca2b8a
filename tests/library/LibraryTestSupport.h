#pragma once

// Shared by the library tests: a fresh library file per test, and a log catcher.

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace librarytest {

class LogCatcher {
public:
    LogCatcher()
    {
        platform::setLogSink([this](std::string_view line) { m_lines.emplace_back(line); });
    }
    ~LogCatcher() { platform::setLogSink({}); }
    const std::vector<std::string>& lines() const { return m_lines; }
    bool contains(std::string_view text) const
    {
        for (const std::string& line : m_lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    void clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

// A unique file name in the documents folder for the running test.
inline std::string testFileName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (c == '/')
            c = '-';
    }
    return "." + name + ".sqlite";
}

inline std::string documentsPath(const std::string& name)
{
    return platform::Folders::documents() + "/" + name;
}

// testFileName() plus `suffix`, with every file a previous run of the same test left in
// the documents folder under that name (the file, its journal, kept copies) removed.
inline std::string freshTestFileName(const std::string& suffix = {})
{
    std::string name = testFileName() + suffix;
    platform::Result<std::vector<std::string>> entries = platform::FileManager::contentsOfDirectory(platform::Folders::documents());
    for (const std::string& entry : entries.valueOr({})) {
        if (entry.rfind(name, 0) == 0)
            (void)platform::FileManager::removeItem(documentsPath(entry));
    }
    return name;
}

inline LumoItem makeRecord(std::string title, const char* type, int orderIndex, std::string uuid = {})
{
    LumoItem item;
    item.title = std::move(title);
    item.kType = std::string(type);
    item.orderIndex = orderIndex;
    item.url1 = "https://example.org/" + std::to_string(orderIndex);
    item.url2 = std::string();
    item.url3 = std::string();
    item.kUUID = uuid.empty()
        ? "00000000-0000-4000-8000-" + std::string(12 - std::to_string(orderIndex).size(), '0') + std::to_string(orderIndex)
        : uuid;
    item.GPSLocation = "Unused";
    item.tags = "Unused";
    item.isEditable = true;
    item.offlineHTMLURL = std::string();
    item.language = "EnglishUs";
    item.scribelContent = std::string();
    item.date = platform::Date { 1700000000 };
    return item;
}

// A store opened on a new, empty library file of the test's own name.
class StoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_name = testFileName();
        ASSERT_TRUE(library::writeLibraryFile(documentsPath(m_name), {}).ok());
        m_store.initDb(m_name);
        ASSERT_TRUE(m_store.isOpen());
    }

    // Inserts records titled by `titles` at orderIndex 0.. into `table`.
    void fill(const char* table, const char* type, const std::vector<std::string>& titles)
    {
        int start = m_store.getLumoRecordsCount(table);
        for (std::size_t i = 0; i < titles.size(); ++i)
            ASSERT_TRUE(
                m_store.saveRecordLumorandeDB_parent_tableName(makeRecord(titles[i], type, start + static_cast<int>(i)), nullptr, table));
    }

    std::vector<std::string> titlesOf(const char* table)
    {
        std::vector<std::string> titles;
        for (const LumoItem& item : m_store.getLumoRecords_filter(table, ""))
            titles.push_back(item.title.value_or("<absent>"));
        return titles;
    }

    std::vector<int> orderIndexesOf(const char* table)
    {
        std::vector<int> indexes;
        for (const LumoItem& item : m_store.getLumoRecords_filter(table, ""))
            indexes.push_back(item.orderIndex);
        return indexes;
    }

    std::string m_name;
    DbManager m_store;
};

}
