#pragma once

// Each test starts as the first test of a new process would, whatever ran before it and in
// whichever order: CTest runs a program one suite at a time, and a whole program may run
// shuffled. Before each test the listener gives it a folder root of its own (documents,
// caches, a configuration folder holding no user defaults and the test settings, its own
// temporary folder), has the user defaults and the settings read again from there, makes
// the device a tablet again and puts back the real clock, the real wall clock and the
// log's standard error; after the test it puts back the environment variables the test
// changed, but for those a process sets up once for all its tests through
// setProcessEnvironment. The roots stay until the process ends, so an object an earlier
// test left behind still finds its files.
//
// State a library above the foundation keeps (the application, the shared managers, the
// interface delegate) is reset by the fixtures of the suites that use it.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace testsupport {

class FreshStateForEachTest final : public testing::EmptyTestEventListener {
public:
    // The tests' roots are made inside `runRoot`.
    explicit FreshStateForEachTest(std::string runRoot);

    void OnTestStart(const testing::TestInfo&) override;
    void OnTestEnd(const testing::TestInfo&) override;

    // The variable as the end of every test leaves it from now on.
    void keepForTheProcess(const std::string& name, const std::optional<std::string>& value);

private:
    std::string m_runRoot;
    unsigned m_tests { 0 };
    std::map<std::string, std::string> m_environment;
};

// Sets an environment variable (or removes it, given no value) for the rest of the
// process: for what a process sets up once for all its tests, such as the test display.
void setProcessEnvironment(const std::string& name, const std::optional<std::string>& value);

}
