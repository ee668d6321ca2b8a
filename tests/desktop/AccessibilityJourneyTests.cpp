// The window as a screen reader meets it: accessibility on, on a session bus and an
// accessibility bus of the test's own, the tree read through the bus by a reader script
// (pyatspi) while the window goes on answering. For each screen state, a table of the
// controls that must be exposed with their role and name, and whether they take the focus
// and are sensitive; the document's text and caret read, and an insert made, through the bus.

#include "DesktopJourney.h"

#include "browser/URLBar.h"
#include "editor/TextStylePicking.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "peers/OriginServer.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/UndoManager.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

using namespace platform;

namespace journey {

namespace {

struct BusNode {
    std::string role;
    std::string name;
    std::string description;
    std::string states;
    std::string actions;
    // The node it lies in.
    std::string parentRole;
    std::string parentName;
    // Where it lies, in the window's pixels.
    Rect box;

    bool focusable() const { return states.find('f') != std::string::npos; }
    bool sensitive() const { return states.find('s') != std::string::npos; }
};

struct BusText {
    std::string role;
    std::string name;
    std::string text;
    int caret { -1 };
    // Where the node and its first character lie, in the window's pixels.
    Rect box;
    Rect firstCharacter;
};

// "x,y,width,height" as the reader prints it.
Rect rectOf(const std::string& numbers)
{
    double v[4] = {};
    return std::sscanf(numbers.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]) == 4 ? Rect(v[0], v[1], v[2], v[3]) : Rect();
}

struct BusTree {
    std::string application;
    std::vector<BusNode> nodes;
    std::vector<BusText> texts;
    std::string problem;

    const BusNode* find(const std::string& role, const std::string& name) const
    {
        for (const auto& node : nodes) {
            if (node.role == role && node.name == name)
                return &node;
        }
        return nullptr;
    }
    const BusText* text(const std::string& name) const
    {
        for (const auto& text : texts) {
            if (text.name == name)
                return &text;
        }
        return nullptr;
    }
    std::string listing() const
    {
        std::string out;
        for (const auto& node : nodes)
            out += "  " + node.role + " '" + node.name + "' [" + node.states + "] in " + node.parentRole + " '" + node.parentName + "' at "
                + std::to_string(int(node.box.minX())) + "," + std::to_string(int(node.box.minY())) + " "
                + std::to_string(int(node.box.width())) + "x" + std::to_string(int(node.box.height())) + "\n";
        return out;
    }
};

std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    if (!line.empty() && line.back() == separator)
        fields.emplace_back();
    return fields;
}

std::string readerScript()
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/read_accessible_tree.py";
}

// One row of a state's table: a control that must be exposed so.
struct Exposed {
    std::string role;
    std::string name;
    bool focusable;
    bool sensitive;
};

// A control read inside a container: a menu's item, a list's item, a tab list's tab.
struct Contained {
    std::string role;
    std::string name;
    std::string containerRole;
    std::string containerName;
};

// The texts the window's text mirrors hold, found in its widgets.
std::vector<std::string> mirroredTexts(GtkWidget* widget)
{
    std::vector<std::string> texts;
    if (GTK_IS_TEXT_VIEW(widget) && gtk_widget_has_css_class(widget, "tellora-mirror")) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        char* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
        texts.emplace_back(text);
        g_free(text);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        auto held = mirroredTexts(child);
        texts.insert(texts.end(), held.begin(), held.end());
    }
    return texts;
}

}

class AccessibilityJourney : public DesktopJourney {
protected:
    void SetUp() override
    {
        if (!guitest::useAccessibilityBus())
            GTEST_SKIP() << "no accessibility bus: " << guitest::displayProblem();
        DesktopJourney::SetUp();
    }

    // Runs the reader with these arguments while the window goes on answering the bus;
    // the lines it printed.
    std::vector<std::string> runReader(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command { "/usr/bin/python3", readerScript() };
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<const char*> argv;
        argv.reserve(command.size() + 1);
        for (const auto& argument : command)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        GError* error = nullptr;
        GSubprocess* reader = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
        if (!reader) {
            ADD_FAILURE() << "the reader starts: " << (error ? error->message : "");
            g_clear_error(&error);
            return {};
        }
        struct Outcome {
            bool done { false };
            std::string out;
        };
        auto* outcome = new std::shared_ptr<Outcome>(std::make_shared<Outcome>());
        std::shared_ptr<Outcome> kept = *outcome;
        g_subprocess_communicate_utf8_async(
            reader, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* shared = static_cast<std::shared_ptr<Outcome>*>(data);
                char* out = nullptr;
                g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
                if (out)
                    (*shared)->out = out;
                g_free(out);
                (*shared)->done = true;
                delete shared;
            },
            outcome);
        const bool finished = waitFor([&] { return kept->done; }, 120);
        if (!finished)
            g_subprocess_force_exit(reader);
        g_object_unref(reader);
        EXPECT_TRUE(finished) << "the reader finishes";
        return split(kept->out, '\n');
    }

    BusTree readTree()
    {
        BusTree tree;
        for (const auto& line : runReader({ "tree", std::to_string(::getpid()) })) {
            const auto fields = split(line, '\t');
            if (fields.empty())
                continue;
            if (fields[0] == "application" && fields.size() > 1)
                tree.application = fields[1];
            else if (fields[0] == "node" && fields.size() >= 9)
                tree.nodes.push_back({ fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], rectOf(fields[8]) });
            else if (fields[0] == "text" && fields.size() >= 7)
                tree.texts.push_back({ fields[1], fields[2], fields[3], std::stoi(fields[4]), rectOf(fields[5]), rectOf(fields[6]) });
            else if (fields[0] == "error")
                tree.problem = line;
        }
        return tree;
    }

    // After the step has settled: every row of the table is on the bus as shown, and every
    // control the window shows has a name.
    BusTree expectExposed(const std::string& state, const std::vector<Exposed>& table)
    {
        expectSoundLayout(state);
        BusTree tree = readTree();
        EXPECT_TRUE(tree.problem.empty()) << state << ": " << tree.problem;
        for (const auto& row : table) {
            const BusNode* node = tree.find(row.role, row.name);
            if (!node) {
                ADD_FAILURE() << state << ": no " << row.role << " named '" << row.name << "' on the bus; it has:\n" << tree.listing();
                continue;
            }
            EXPECT_EQ(node->focusable(), row.focusable) << state << ": " << row.role << " '" << row.name << "' takes the focus";
            EXPECT_EQ(node->sensitive(), row.sensitive) << state << ": " << row.role << " '" << row.name << "' is sensitive";
        }
        return tree;
    }

    void expectContained(const std::string& state, const BusTree& tree, const std::vector<Contained>& table)
    {
        for (const auto& row : table) {
            const BusNode* node = tree.find(row.role, row.name);
            if (!node) {
                ADD_FAILURE() << state << ": no " << row.role << " named '" << row.name << "' on the bus; it has:\n" << tree.listing();
                continue;
            }
            EXPECT_EQ(node->parentRole + " '" + node->parentName + "'", row.containerRole + " '" + row.containerName + "'")
                << state << ": " << row.role << " '" << row.name << "' lies in its container";
        }
    }

    std::string act(const std::string& role, const std::string& name, const std::string& action)
    {
        const auto lines = runReader({ "act", std::to_string(::getpid()), role, name, action });
        return lines.empty() ? std::string() : lines.front();
    }
};

TEST_F(AccessibilityJourney, EachScreenStateIsExposedWithRolesAndNames)
{
    const BusTree start = expectExposed("the start",
        {
            { "push button", "Show the library", true, true },
            { "push button", "Type an address", true, true },
            { "push button", "Page commands (halo)", true, true },
            { "push button", "Page commands (halo), pane 3", true, true },
            { "push button", "Close pane 3", true, true },
            { "text", "Address, pane 3", true, true },
            { "text", "Document title", true, true },
            { "text", "Document: How to use Tellora", true, true },
            { "filler", "Pane 3", false, true },
        });
    EXPECT_EQ(start.application, "tellora") << "the program is named on the bus";
    if (const BusNode* reload = start.find("push button", "Reload the page"))
        EXPECT_EQ(reload->description, "") << "a button's key is its key shortcuts, not also its description (said twice)";
    else
        ADD_FAILURE() << "the reload button is on the bus:\n" << start.listing();
    std::size_t panes = 0;
    for (const auto& node : start.nodes)
        panes += node.name.rfind("Pane ", 0) == 0;
    EXPECT_GE(panes, 1u) << "each shown page is named after its pane:\n" << start.listing();

    // An arrangement of the panes is a toggle: pressed while it is on, and said so.
    const std::string halves = "Half and half: pane 3 above pane 2 (again: back)";
    if (const BusNode* toggle = start.find("push button", halves + ", not pressed"))
        EXPECT_EQ(toggle->states.find('p'), std::string::npos) << "off at the start";
    else
        ADD_FAILURE() << "the halves button is on the bus, not pressed:\n" << start.listing();
    EXPECT_EQ(act("push button", halves + ", not pressed", "proxy.activate"), "acted\t1");
    BusTree halved;
    EXPECT_TRUE(waitFor([&] {
        halved = readTree();
        const BusNode* toggle = halved.find("push button", halves + ", pressed");
        return toggle && toggle->states.find('p') != std::string::npos;
    })) << "pressed once the panes lie in halves:\n"
        << halved.listing();
    EXPECT_EQ(act("push button", halves + ", pressed", "proxy.activate"), "acted\t1");
    ASSERT_TRUE(waitFor([&] { return AnimationClock::settled(); }));

    // The halo: its items are menu items, named by their tooltips; a dimmed one is not
    // sensitive.
    openHaloFrom(*pane(3).haloButton());
    ASSERT_TRUE(waitFor([&] { return isHaloOpen() && haloItems().size() > 2 && haloItems().front()->alpha() > 0.9; }));
    const BusTree halo = expectExposed("the halo open", {});
    for (const auto& item : haloItems()) {
        const auto said = accessibilityOf(*item);
        const BusNode* node = said ? halo.find("menu item", said->name.empty() ? toolTipOf(*item) : said->name) : nullptr;
        if (node)
            EXPECT_EQ(node->sensitive(), item->tag() != HaloMenuViewController::kDisabledTag) << node->name << ": dimmed is not sensitive";
    }
    std::size_t menuItems = 0;
    for (const auto& node : halo.nodes)
        menuItems += node.role == "menu item" && !node.name.empty() && node.focusable() && node.parentRole == "menu";
    EXPECT_GE(menuItems, haloItems().size() - 1) << "every halo item is a named menu item of the halo's menu:\n" << halo.listing();
    expectContained("the halo open", halo, { { "push button", "Close the halo", "menu", "Halo commands" } });
    EXPECT_EQ(act("push button", "Close the halo", "proxy.activate"), "acted\t1");
    ASSERT_TRUE(waitFor([&] { return !isHaloOpen(); })) << "the halo's middle button closes it";

    // The launcher, opened through the bus as a screen reader's "activate" does: its rows
    // are lists of their icons, and its row switcher a tab list.
    peers::OriginServer server;
    server.route("/kept", peers::Answer::text("<html><head><title>Kept page</title></head><body>kept</body></html>", "text/html"));
    auto kept = loadIntoCurrentPane(server.url("/kept"));
    ASSERT_TRUE(waitFor([&] { return kept.title()->text() == "Kept page"; })) << kept.historyReport();
    RunLoop::main()->post([&] { addCurrentPageToLibrary(); });
    ASSERT_TRUE(waitFor([&] { return isLauncherShown(); })) << "the launcher shows where the page went";
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << "and goes";
    EXPECT_EQ(act("push button", "Show the library", "proxy.activate"), "acted\t1");
    ASSERT_TRUE(waitFor([&] { return isLauncherShown(); })) << "the activate action opens the launcher";
    const BusTree launcher = expectExposed("the launcher open",
        {
            { "text", "Launcher search", true, true },
            { "push button", "Close the library", true, true },
            { "list item", "Kept page", true, true },
            { "page tab", "Bookmarks", true, true },
            { "page tab", "Read Later", true, true },
        });
    expectContained("the launcher open", launcher,
        {
            { "list item", "Kept page", "list", "Bookmarks" },
            { "page tab", "Bookmarks", "page tab list", "Library rows" },
            { "page tab", "Most Visited", "page tab list", "Library rows" },
        });
    if (const BusNode* bookmarks = launcher.find("page tab", "Bookmarks")) {
        EXPECT_NE(bookmarks->states.find('e'), std::string::npos) << "the row shown is the selected tab";
    }
    // An icon's second action is its hold's: the icons show their delete buttons.
    // The menu action holds a finger on the icon, lifted a while after the hold has done its
    // work: the icon then stops standing out.
    auto iconsLaidDown = [&] {
        auto row = named<ScrollView>("bookmarksScrollView");
        const auto icons = row ? row->subviews() : std::vector<std::shared_ptr<View>> {};
        return std::all_of(icons.begin(), icons.end(), [](const auto& icon) { return icon->transform().isIdentity(); });
    };
    EXPECT_EQ(act("list item", "Kept page", "proxy.menu"), "acted\t1");
    ASSERT_TRUE(waitFor([&] { return screen->launcher().isEditingLauncher() && iconsLaidDown() && AnimationClock::settled(); }))
        << "the menu action on an icon starts editing the icons";
    expectExposed("the launcher's icons edited", { { "push button", "Delete Kept page", true, true } });
    EXPECT_EQ(act("list item", "Kept page", "proxy.menu"), "acted\t1");
    ASSERT_TRUE(waitFor([&] { return !screen->launcher().isEditingLauncher() && iconsLaidDown(); })) << "and again ends it";
    toggleLauncher();
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown(); }));

    // The URL bar.
    openURLBar(3);
    expectExposed("the URL bar",
        {
            { "text", "Address", true, true },
            { "entry", "Search the web", true, true },
            { "push button", "Cancel", true, true },
        });
    EXPECT_EQ(act("push button", "Cancel", "proxy.activate"), "acted\t1");
    ASSERT_TRUE(waitFor([&] {
        return AnimationClock::settled() && !LayoutCheck(*screen, *window).showsInWindow(*screen->urlBar().addressBar());
    })) << "the URL bar's Cancel, activated through the bus, puts it away";

    // The find bar.
    guitest::pressKeys({ "Control_L", "f" });
    ASSERT_TRUE(waitFor([&] {
        auto field = named<TextField>("findOnPage");
        return field && field->isFirstResponder();
    })) << "the find bar opens";
    expectExposed("the find bar",
        {
            { "text", "Find on page", true, true },
            { "push button", "Previous match", true, true },
            { "push button", "Next match", true, true },
            { "push button", "Done", true, true },
        });

    // A pop-up notification is an alert for as long as it shows, its message its description.
    showNotice("Saved", "The page is kept in the library", 30);
    const BusTree notice = expectExposed("a pop-up notification", { { "push button", "Close the message", true, true } });
    const BusNode* announced = nullptr;
    for (const auto& node : notice.nodes) {
        if (node.name == "Saved" && node.description == "The page is kept in the library")
            announced = &node;
    }
    ASSERT_TRUE(announced) << "the notification is on the bus:\n" << notice.listing();
    EXPECT_TRUE(announced->role == "alert" || announced->role == "notification") << announced->role;

    // An alert's window is an alert dialog.
    auto alert = AlertView::create("Delete the document?", "It cannot be brought back.", {}, std::string("Cancel"), { "Delete" });
    alert->show();
    ASSERT_TRUE(waitFor([&] { return !shown->shownPanels().empty(); })) << "the alert shows";
    const BusTree alerted = readTree();
    const BusNode* dialog = nullptr;
    for (const auto& node : alerted.nodes) {
        if (node.name == "Delete the document?" && node.role != "label")
            dialog = &node;
    }
    ASSERT_TRUE(dialog) << "the alert is on the bus:\n" << alerted.listing();
    // GTK 4.8 says an alert dialog is a dialog on the bus (a plain window is a frame).
    EXPECT_EQ(dialog->role, "dialog") << "the alert's window is an alert dialog";
    EXPECT_EQ(dialog->description, "It cannot be brought back.");
    EXPECT_TRUE(alerted.find("push button", "Cancel")) << alerted.listing();
    alert->tapButton(alert->cancelButtonIndex());
    EXPECT_TRUE(waitFor([&] { return shown->shownPanels().empty(); })) << "the alert goes";
}

// The about screen is read (its words are its description) and takes the keyboard; Escape
// closes it as a tap beside it does, curtain and all, so that every control is back.
TEST_F(AccessibilityJourney, TheAboutScreenIsReadAndEscapeBringsTheControlsBack)
{
    guitest::pressKey("Tab");
    RunLoop::main()->post([&] { screen->halo().showAboutScreen(); });
    ASSERT_TRUE(waitFor([&] { return screen->halo().isAboutLumorandeViewVisible() && AnimationClock::settled(); })) << "the about screen";
    // (It covers the panes' bars on purpose: no layout check here.)
    const BusTree about = readTree();
    if (const BusNode* node = about.find("push button", "About Tellora")) {
        EXPECT_TRUE(node->focusable());
        EXPECT_NE(node->description.find("write, browse and listen"), std::string::npos) << "its words are read: " << node->description;
    } else {
        ADD_FAILURE() << "the about screen is on the bus:\n" << about.listing();
    }
    EXPECT_FALSE(about.find("push button", "Reload the page")) << "the controls under its curtain are out of reach";
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !screen->halo().isAboutLumorandeViewVisible() && AnimationClock::settled(); })) << "Escape closes it";
    BusTree after;
    EXPECT_TRUE(waitFor([&] { return (after = readTree()).find("push button", "Reload the page") != nullptr; }, 10))
        << "the curtain goes with it: the controls are back:\n"
        << after.listing();
}

TEST_F(AccessibilityJourney, ThePhoneIsExposedWithRolesAndNames)
{
    TearDown();
    DeviceInfo::setIdiom(DeviceIdiom::Phone);
    SetUp();
    if (IsSkipped() || HasFatalFailure()) {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        return;
    }
    expectExposed("the phone's start",
        {
            { "push button", "Show the library", true, true },
            { "push button", "Type an address", true, true },
            { "push button", "Page commands (halo)", true, true },
        });
    DeviceInfo::setIdiom(DeviceIdiom::Tablet);
}

// Pane 3's grip, on the keyboard: Down and Up move the pane's top edge a step, and the
// screen reader is told the share of the height the pane now takes.
TEST_F(AccessibilityJourney, APaneGripMovesByTheArrowsAndSaysThePanesNewShare)
{
    auto grip = named<View>("dragBrowser3");
    auto sheet = pane(3).browserView();
    ASSERT_TRUE(grip && sheet);
    const std::string name = "Resize pane 3 (Up and Down)";
    // The welcome has been read, and its end said: nothing else is said over the grip's words.
    auto speechState = named<Label>("speechState");
    ASSERT_TRUE(speechState);
    ASSERT_TRUE(waitFor([&] { return speechState->text() == "Reading ended" && !isSpeaking() && AnimationClock::settled(); }))
        << "the welcome is read: " << speechState->text();
    // On the keyboard (a request for the keyboard is a keyboard user's only).
    guitest::pressKey("Tab");
    RunLoop::main()->post([&] { moveAccessibilityFocus(*grip); });
    ASSERT_TRUE(waitFor([&] {
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(shown->nativeWindow()));
        return focused && gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(focused)) == GTK_ACCESSIBLE_ROLE_SEPARATOR;
    })) << "the grip takes the keyboard";
    const double area = sheet->superview()->bounds().height();
    for (const char* key : { "Down", "Up", "Up" }) {
        const double before = sheet->frame().minY();
        const double step = std::string(key) == "Down" ? 40 : -40;
        guitest::pressKey(key);
        // (The grip's middle, where the drag takes it, lies a few points below the top.)
        ASSERT_TRUE(waitFor([&] { return std::abs(sheet->frame().minY() - (before + step)) < 5; }))
            << key << " moves the pane's top by a step: " << before << " -> " << sheet->frame().minY();
        const int share = int(std::lround(100 * (area - sheet->frame().minY()) / area));
        const std::string said = "Pane 3 takes " + std::to_string(share) + "% of the height";
        BusTree tree;
        EXPECT_TRUE(waitFor([&] {
            tree = readTree();
            const BusNode* node = tree.find("separator", name);
            return node && node->description.find(said) != std::string::npos;
        })) << key
            << ": the grip says '" << said << "', not '" << (tree.find("separator", name) ? tree.find("separator", name)->description : "")
            << "'";
    }
}

// A pop-over's controls lie on the bus where the window draws them: each one's own picture
// matches the window's picture at the place the bus gives, and matches it worse a few
// pixels off.
TEST_F(AccessibilityJourney, APopoversControlsLieWhereTheWindowDrawsThem)
{
    press("increaseDecreaseFontSize", mainView());
    std::shared_ptr<PVPopoverController> popover;
    ASSERT_TRUE(waitFor([&] {
        popover = screen->textStylePicking().popover();
        return popover && popover->isPopoverVisible() && AnimationClock::settled();
    })) << "the text style pop-over opens";
    const BusTree tree = readTree();
    std::shared_ptr<Image> picture;
    ASSERT_TRUE(waitFor([&] { return bool(picture = shown->capture()); })) << "the window's picture";
    const BitmapImage& window = *picture->bitmap();
    const double scale = shown->contentScale();
    const Point origin = shown->contentOrigin();
    auto pixel = [](const BitmapImage& image, int x, int y) {
        std::uint32_t value = 0;
        std::memcpy(&value, image.argb32().data() + (std::size_t(y) * std::size_t(image.width()) + std::size_t(x)) * 4, 4);
        return value;
    };
    // The mean difference per channel between the view's own opaque pixels and the window's
    // with the view's picture laid at `at` (window pixels).
    auto difference = [&](const BitmapImage& own, Point at) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < own.height(); y += 2) {
            for (int x = 0; x < own.width(); x += 2) {
                const std::uint32_t mine = pixel(own, x, y);
                const int wx = int(at.x) + x, wy = int(at.y) + y;
                if ((mine >> 24) != 0xff || wx < 0 || wy < 0 || wx >= window.width() || wy >= window.height())
                    continue;
                const std::uint32_t theirs = pixel(window, wx, wy);
                for (int shift : { 0, 8, 16 })
                    sum += std::abs(int((mine >> shift) & 0xff) - int((theirs >> shift) & 0xff));
                count += 3;
            }
        }
        return count ? sum / count : 255.0;
    };
    const std::vector<std::pair<std::string, std::string>> controls {
        { "check box", "Default Style" },
        { "push button", "Font size" },
        { "list item", "Font, AmericanTypewriter" },
        { "list item", "Color" },
        { "list item", "Apply Default Style" },
    };
    auto content = popover->contentViewController()->view();
    for (const auto& [role, name] : controls) {
        const BusNode* node = tree.find(role, name);
        if (!node) {
            ADD_FAILURE() << "no " << role << " '" << name << "' on the bus:\n" << tree.listing();
            continue;
        }
        std::shared_ptr<View> view;
        std::function<void(const std::shared_ptr<View>&)> search = [&](const std::shared_ptr<View>& under) {
            const auto said = accessibilityOf(*under);
            if (!view && !under->isHidden() && said && said->name == name)
                view = under;
            for (const auto& inside : under->subviews())
                search(inside);
        };
        search(content);
        ASSERT_TRUE(view) << name << " is in the pop-over";
        const auto own = ViewRenderer::renderImage(*view, scale);
        ASSERT_TRUE(own && own->bitmap()) << name << " draws";
        const Point at { node->box.minX() - origin.x, node->box.minY() - origin.y };
        const double there = difference(*own->bitmap(), at);
        EXPECT_LT(there, 12) << role << " '" << name << "': its picture is the window's at the bus's place " << node->box.minX() << ","
                             << node->box.minY();
        for (const Point off : { Point { 6, 0 }, Point { -6, 0 }, Point { 0, 6 }, Point { 0, -6 } })
            EXPECT_LE(there, difference(*own->bitmap(), { at.x + off.x, at.y + off.y }))
                << role << " '" << name << "': it matches better " << off.x << "," << off.y << " pixels off the bus's place";
    }
    guitest::pressKey("Escape");
    EXPECT_TRUE(waitFor([&] { return !popover->isPopoverVisible() && AnimationClock::settled(); })) << "Escape closes the pop-over";
}

// A screen reader (or a magnifier following it) finds a character where the window draws
// it: the title's first letter on the bus lies over the title's first ink in the window's
// picture, though the title is centred in its field.
TEST_F(AccessibilityJourney, ATextsCharactersLieWhereTheWindowDrawsThem)
{
    auto title = documentTitleField();
    ASSERT_TRUE(title && !title->text().empty());
    const Rect frame = title->convertRectToView(title->bounds(), nullptr);
    const BusTree tree = readTree();
    const BusText* onBus = tree.text("Document title");
    ASSERT_TRUE(onBus && !onBus->box.isEmpty() && !onBus->firstCharacter.isEmpty()) << tree.listing();
    // The bus's pixels in window points: the node lies over the field's frame.
    const double busScale = onBus->box.width() / frame.width();
    const double firstOnBus = frame.minX() + (onBus->firstCharacter.minX() - onBus->box.minX()) / busScale;

    std::shared_ptr<Image> picture;
    ASSERT_TRUE(waitFor([&] { return bool(picture = shown->capture()); })) << "the window's picture";
    const auto& bitmap = *picture->bitmap();
    const double scale = shown->contentScale();
    auto isInk = [&](int x, int y) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
        const double luminance = (0.2126 * ((pixel >> 16) & 0xff) + 0.7152 * ((pixel >> 8) & 0xff) + 0.0722 * (pixel & 0xff)) / 255;
        return luminance < 0.35;
    };
    int ink = -1;
    const int top = int(frame.minY() * scale) + 2, bottom = std::min(bitmap.height(), int(frame.maxY() * scale) - 2);
    for (int x = std::max(0, int(frame.minX() * scale)); x < std::min(bitmap.width(), int(frame.maxX() * scale)) && ink < 0; ++x) {
        for (int y = std::max(0, top); y < bottom && ink < 0; ++y) {
            if (isInk(x, y))
                ink = x;
        }
    }
    ASSERT_GE(ink, 0) << "the title is drawn in its field";
    EXPECT_NEAR(firstOnBus, ink / scale, 3) << "the first letter on the bus lies where the window draws it";
}

TEST_F(AccessibilityJourney, TheDocumentIsReadAndEditedThroughTheBus)
{
    guitest::pressKeys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return documentTextView() && documentText().empty() && AnimationClock::settled(); })) << "a new document";
    clickOn(*documentTextView());
    ASSERT_TRUE(waitFor([&] { return documentTextView()->isFirstResponder(); })) << "the document takes the typing";
    type("Hello");
    ASSERT_TRUE(waitFor([&] { return documentText() == "Hello"; }));
    const std::string name = "Document: " + documentTitle();
    const BusTree tree = readTree();
    const BusText* text = tree.text(name);
    ASSERT_TRUE(text) << "the document is a text node named '" << name << "':\n" << tree.listing();
    EXPECT_EQ(text->text, "Hello");
    EXPECT_EQ(text->caret, 5);

    // Away from the caret: its own step for undo.
    const auto inserted = runReader({ "insert", std::to_string(::getpid()), name, "0", "Oh, " });
    ASSERT_FALSE(inserted.empty());
    EXPECT_EQ(inserted.front(), "inserted\t1");
    ASSERT_TRUE(waitFor([&] { return documentText() == "Oh, Hello"; })) << "the insert reaches the document: " << documentText();
    const BusTree afterInsert = readTree();
    const BusText* after = afterInsert.text(name);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->text, "Oh, Hello") << "the mirror follows the document";

    documentTextView()->undoManager().undo();
    EXPECT_TRUE(waitFor([&] { return documentText() == "Hello"; })) << "undo takes the insert back: " << documentText();
}

// A long document's text reaches the screen before the mirror a screen reader reads takes
// it in, but the mirror has it before anything else runs: a query of the bus at the end of
// the frame that shows it (the bus's calls are served at the default priority) reads it whole.
TEST_F(AccessibilityJourney, ALongDocumentIsReadWholeRightAfterItShows)
{
    guitest::pressKeys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return documentTextView() && documentText().empty() && AnimationClock::settled(); })) << "a new document";
    std::string text;
    for (int paragraph = 0; text.size() < 200'000; ++paragraph)
        text += "Paragraph " + std::to_string(paragraph) + ": the river ran past old mills and quiet gardens, Caf\xc3\xa9 notes.\n";

    GtkWidget* window = static_cast<GtkWidget*>(shown->nativeWindow());
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    ASSERT_TRUE(clock);
    struct Watch {
        GtkWidget* window { nullptr };
        std::function<bool()> changed;
        bool queued { false };
        std::optional<std::vector<std::string>> read;
    } watch;
    watch.window = window;
    watch.changed = [&] { return documentText() == text; };
    const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
        auto& watch = *static_cast<Watch*>(data);
        if (watch.queued || !watch.changed())
            return;
        watch.queued = true;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto& watch = *static_cast<Watch*>(data);
                watch.read = mirroredTexts(watch.window);
                return G_SOURCE_REMOVE;
            },
            data, nullptr);
    }),
        &watch);
    RunLoop::main()->post([&] { documentTextView()->setText(text); });
    const bool read = waitFor([&] { return watch.read.has_value(); });
    g_signal_handler_disconnect(clock, painted);
    ASSERT_TRUE(read) << "a frame shows the document";
    const auto& mirrors = *watch.read;
    const bool whole = std::find(mirrors.begin(), mirrors.end(), text) != mirrors.end();
    EXPECT_TRUE(whole) << "a mirror holds the whole text at the frame's end";

    const BusTree tree = readTree();
    const BusText* onBus = tree.text("Document: " + documentTitle());
    ASSERT_TRUE(onBus) << tree.listing();
    EXPECT_EQ(onBus->text.size(), text.size() + std::count(text.begin(), text.end(), '\n'))
        << "the reader reads it whole (its newlines written \\n)";
}

}
