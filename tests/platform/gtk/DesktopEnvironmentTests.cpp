/*
 * Checks desktopSettingsFor, which takes what the machine has, a GPU and a bus, and a way to read
 * the current environment, and returns the variables to set as name and value pairs in a fixed
 * order. Each case compares that whole list, order included, so a variable already set is shown to
 * be left alone by its absence from the result.
 */
#include "platform/gtk/DesktopEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using platform::gtk::desktopSettingsFor;
using platform::gtk::MachineFacts;

namespace {

using EnvironmentSettings = std::vector<std::pair<std::string, std::string>>;

// Runs desktopSettingsFor with each lookup answered from the map: a name absent from it reads as
// null, and one present with an empty value reads as an empty string.
EnvironmentSettings settingsFor(MachineFacts facts, const std::map<std::string, std::string>& environment)
{
    return desktopSettingsFor(facts, [&environment](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

}

// Software drawing and the quiet bus only where the machine has no GPU or no bus, and never
// over a variable the person set (an empty one counts as unset, as GTK reads it).
TEST(DesktopEnvironment, TurnsOffOnlyWhatTheMachineLacksAndKeepsThePersonsChoices)
{
    // All three variables a machine without a GPU gets when none of them is set, in the order the
    // result must have.
    const EnvironmentSettings software { { "GDK_DEBUG", "gl-disable" }, { "GSK_RENDERER", "cairo" },
        { "WEBKIT_DISABLE_DMABUF_RENDERER", "1" } };
    // facts reads as GPU first, then bus; environment holds the variables already set; expected is
    // the exact list returned.
    struct Case {
        const char* what;
        MachineFacts facts;
        std::map<std::string, std::string> environment;
        EnvironmentSettings expected;
    };
    // Worked case: in "no GPU, renderer chosen", GSK_RENDERER set to gl keeps the person's
    // renderer and also drops GDK_DEBUG from the result, leaving only
    // WEBKIT_DISABLE_DMABUF_RENDERER.
    const std::vector<Case> cases {
        { "GPU and bus", { true, true }, {}, {} },
        { "GPU, no bus", { true, false }, {}, { { "GTK_A11Y", "none" } } },
        { "no GPU", { false, true }, {}, software },
        { "no GPU, empty renderer", { false, true }, { { "GSK_RENDERER", "" } }, software },
        { "no GPU, renderer chosen", { false, true }, { { "GSK_RENDERER", "gl" } }, { { "WEBKIT_DISABLE_DMABUF_RENDERER", "1" } } },
        { "no GPU, GDK debugging", { false, true }, { { "GDK_DEBUG", "nograbs" } }, { { "WEBKIT_DISABLE_DMABUF_RENDERER", "1" } } },
        { "no GPU, GDK features off", { false, true }, { { "GDK_DISABLE", "vulkan" } }, { { "WEBKIT_DISABLE_DMABUF_RENDERER", "1" } } },
        { "no GPU, engine choice", { false, true }, { { "WEBKIT_DISABLE_DMABUF_RENDERER", "0" } },
            { { "GDK_DEBUG", "gl-disable" }, { "GSK_RENDERER", "cairo" } } },
        { "no bus, accessibility chosen", { true, false }, { { "GTK_A11Y", "atspi" } }, {} },
    };
    // Each failure names its case, so one wrong entry does not hide the others.
    for (const auto& test : cases)
        EXPECT_EQ(settingsFor(test.facts, test.environment), test.expected) << test.what;
}
