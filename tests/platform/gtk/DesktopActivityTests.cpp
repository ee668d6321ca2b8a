// What the desktop tells the application besides input: low memory, and the window no
// longer being the active one.

#include "support/gui/GuiTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowActivity.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

using namespace platform;

// GLib's memory monitor is one per process; its warning is the application's memory
// warning.
TEST(DesktopActivity, TheDesktopsLowMemoryWarningReachesTheApplication)
{
    REQUIRE_DISPLAY();
    gtk::DesktopBackend backend;
    int warnings = 0;
    // The observer counts each warning delivered; token is held to the end of the test.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kApplicationDidReceiveMemoryWarningNotification, [&](const Notification&) { ++warnings; });

    // GLib hands back the default monitor as a new reference, released once the test is done with
    // it.
    GMemoryMonitor* monitor = g_memory_monitor_dup_default();
    ASSERT_TRUE(monitor);
    // Emits the monitor's own signal at the low level, as a warning from the desktop would arrive.
    g_signal_emit_by_name(monitor, "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
    EXPECT_EQ(warnings, 0) << "delivered on a later turn, not inside the desktop's signal";
    // Turning the run loop delivers the warning; exactly one must reach the observer.
    EXPECT_TRUE(backend.runLoop().runUntil([&] { return warnings == 1; }, 10));
    g_object_unref(monitor);
}

TEST(DesktopActivity, AHiddenWindowIsToldAsNoLongerActive)
{
    REQUIRE_DISPLAY();
    gtk::DesktopBackend backend;
    int resigned = 0;
    auto token
        = NotificationCenter::defaultCenter().addObserver(kWindowDidResignActiveNotification, [&](const Notification&) { ++resigned; });
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto& shown = backend.show(window);
    ASSERT_TRUE(backend.runLoop().runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown.nativeWindow())); }, 10));
    // Showing the window may already have counted a resignation, so only a rise past this count is
    // taken as the answer to hiding it.
    const int before = resigned;
    // Hiding the native window is the desktop taking the window out of sight.
    gtk_widget_set_visible(GTK_WIDGET(shown.nativeWindow()), false);
    EXPECT_TRUE(backend.runLoop().runUntil([&] { return resigned > before; }, 10));
}

// Out of sight and back is the desktop's background and foreground, told once each.
TEST(DesktopActivity, AHiddenWindowGoesToTheBackgroundAndComesBack)
{
    REQUIRE_DISPLAY();
    gtk::DesktopBackend backend;
    // Records both notifications in the order they arrive, so a foreground told when the window is
    // first shown would appear as an extra entry.
    std::vector<std::string> told;
    auto away = NotificationCenter::defaultCenter().addObserver(
        kWindowDidEnterBackgroundNotification, [&](const Notification&) { told.push_back("away"); });
    auto back = NotificationCenter::defaultCenter().addObserver(
        kWindowWillEnterForegroundNotification, [&](const Notification&) { told.push_back("back"); });
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto& shown = backend.show(window);
    ASSERT_TRUE(backend.runLoop().runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown.nativeWindow())); }, 10));

    // Hidden, the window must give exactly one entry; shown again, exactly one more.
    gtk_widget_set_visible(GTK_WIDGET(shown.nativeWindow()), false);
    EXPECT_TRUE(backend.runLoop().runUntil([&] { return told.size() == 1; }, 10));
    gtk_widget_set_visible(GTK_WIDGET(shown.nativeWindow()), true);
    EXPECT_TRUE(backend.runLoop().runUntil([&] { return told.size() == 2; }, 10));
    EXPECT_EQ(told, (std::vector<std::string> { "away", "back" })) << "showing the window at the start is no return";
}
