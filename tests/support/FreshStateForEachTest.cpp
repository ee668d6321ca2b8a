/*
 * A googletest listener that gives each test its own folder root and resets process-wide platform
 * state as the test starts. When the test ends, it puts the process environment back to the
 * snapshot taken at the start. setProcessEnvironment changes a variable and, through the installed
 * listener, writes it into that snapshot so the change outlasts the test.
 */
#include "support/FreshStateForEachTest.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// Points at the most recently constructed listener, for setProcessEnvironment to reach.
FreshStateForEachTest* installedListener = nullptr;

std::map<std::string, std::string> currentEnvironment()
{
    std::map<std::string, std::string> variables;
    // environ ends with a null entry, and the null check on entry covers a missing array.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view line(*entry);
        auto equals = line.find('=');
        // Entries without '=' are skipped, and for a repeated name emplace keeps the first.
        if (equals != std::string_view::npos)
            variables.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return variables;
}

}

FreshStateForEachTest::FreshStateForEachTest(std::string runRoot) : m_runRoot(std::move(runRoot))
{
    installedListener = this;
}

void FreshStateForEachTest::OnTestStart(const testing::TestInfo&)
{
    // The count goes up before use, so with root "/tmp/run" the first test gets "/tmp/run/test-1".
    const std::string root = m_runRoot + "/test-" + std::to_string(++m_tests);
    platform::Folders::setRoot(root);
    // Programs a test starts (the local services, the application) find the same root.
    ::setenv("TELLORA_HOME", root.c_str(), 1);
    writeTestUserSettings();
    platform::UserDefaults::resetStandard();
    platform::Settings::reset();
    platform::DeviceInfo::reset();
    platform::Clock::install(nullptr);
    platform::setWallClockForTesting({});
    platform::setLogSink({});
    // Taken last, so this test's TELLORA_HOME is part of the snapshot that OnTestEnd restores.
    m_environment = currentEnvironment();
}

void FreshStateForEachTest::OnTestEnd(const testing::TestInfo&)
{
    // Two passes: first unset variables the test added, then restore any it removed or changed.
    auto now = currentEnvironment();
    for (const auto& [name, value] : now) {
        if (!m_environment.contains(name))
            ::unsetenv(name.c_str());
    }
    for (const auto& [name, value] : m_environment) {
        auto found = now.find(name);
        if (found == now.end() || found->second != value)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

void FreshStateForEachTest::keepForTheProcess(const std::string& name, const std::optional<std::string>& value)
{
    // Updating the snapshot keeps OnTestEnd from undoing the change; erasing the name makes
    // OnTestEnd unset the variable.
    if (value)
        m_environment[name] = *value;
    else
        m_environment.erase(name);
}

void setProcessEnvironment(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
    // With no listener constructed, only the process environment changes.
    if (installedListener)
        installedListener->keepForTheProcess(name, value);
}

}
