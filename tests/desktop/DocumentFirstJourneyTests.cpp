// The document first, in the real window with the real keys and mouse, at the window sizes
// a person uses and on the phone: the caret keys as a text editor's, the line typed always
// in sight, and the document's room beside a page and alone. The layout check after each
// step fails when the caret lies outside the text a person sees, or the text is too short.

#include "DesktopJourney.h"

#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "peers/OriginServer.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <cmath>

using namespace platform;
using journey::AnimationClock;
using journey::LayoutCheck;

namespace {

struct WindowSize {
    int width, height;
};

constexpr WindowSize kTabletSizes[] = { { 768, 1024 }, { 1280, 800 }, { 1920, 1080 }, { 800, 600 } };

// Where the document first differs from what was typed, for a failure's message.
std::string whereTheyDiffer(const std::string& now, const std::string& expected)
{
    std::size_t at = 0;
    while (at < now.size() && at < expected.size() && now[at] == expected[at])
        ++at;
    const std::size_t from = at > 30 ? at - 30 : 0;
    return "the document has '" + now.substr(from, 60) + "' for '" + expected.substr(from, 60) + "'";
}

class DocumentFirstJourney : public journey::DesktopJourney {
protected:
    void SetUp() override { startAs(DeviceIdiom::Tablet); }

    void startAs(DeviceIdiom idiom)
    {
        DeviceInfo::setIdiom(idiom);
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        site = std::make_unique<peers::OriginServer>();
        site->route("/page",
            peers::Answer::text("<html><head><title>A page</title></head><body style='background:#fff'><h1>A page</h1>"
                                "<p>Words on the page beside the document.</p></body></html>",
                "text/html"));
    }

    void TearDown() override
    {
        site.reset();
        journey::DesktopJourney::TearDown();
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
    }

    void resizeTo(const WindowSize& size)
    {
        shown->resize(size.width, size.height);
        ASSERT_TRUE(waitFor([&] {
            const Size now = guitest::windowSize(*shown);
            return now.width == size.width && now.height == size.height && (size.width > size.height) == isLandscape()
                && std::abs(shown->contentScale() * window->bounds().height() - size.height) < 1 && AnimationClock::settled();
        })) << "the window takes "
            << name(size);
    }

    static std::string name(const WindowSize& size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

    std::shared_ptr<TextView> text() { return documentTextView(); }
    TextRange selection() { return text()->selectedRange(); }

    // A click into the document's text gives it the keys.
    void clickIntoTheText()
    {
        clickOn(*text());
        ASSERT_TRUE(waitFor([&] { return text()->isFirstResponder(); })) << "the document takes the typing";
    }

    // Types the keys and waits for the document to hold `expected`.
    void typeAndExpect(const std::string& typed, const std::string& expected, const std::string& step)
    {
        journey::type(typed);
        ASSERT_TRUE(waitFor([&] { return documentText() == expected; })) << step << ": " << whereTheyDiffer(documentText(), expected);
    }

    void pressAndWait(const std::vector<std::string>& keys, const std::function<bool()>& done, const std::string& step)
    {
        guitest::pressKeys(keys);
        ASSERT_TRUE(waitFor(done)) << step << ": caret at " << selection().location << "+" << selection().length;
    }

    // The unit offset where the last line `line` ("line 12") starts in the document.
    std::size_t startOf(const std::string& line)
    {
        const std::string& all = documentText();
        std::size_t at = all.rfind("\n" + line + "\n");
        if (at == std::string::npos)
            at = all.rfind("\n" + line);
        return text::utf16Length(std::string_view(all).substr(0, at + 1));
    }

    // The issue's own steps, then sixty lines typed and the caret keys through them.
    void typeAndMoveThroughSixtyLines(const std::string& size)
    {
        clickIntoTheText();
        const std::string before = documentText();
        // Select all, Ctrl+End, a letter: the letter goes at the end, the text stays.
        pressAndWait(
            { "Control_L", "a" }, [&] { return selection().length == text()->length(); }, size + ", Ctrl+A");
        pressAndWait(
            { "Control_L", "End" },
            [&] {
                return selection() == TextRange { text()->length(), 0 };
            },
            size + ", Ctrl+End");
        typeAndExpect("X", before + "X", size + ", a letter after Ctrl+A and Ctrl+End");
        expectSoundLayout(size + ", a letter at the end");

        // Thirteen lines, then a line the key buttons once hid: it is in sight as it is typed.
        auto lines = [](int from, int to) {
            std::string typed;
            for (int line = from; line <= to; ++line)
                typed += "\nline " + std::to_string(line);
            return typed;
        };
        std::string expected = before + "X" + lines(1, 13);
        typeAndExpect(lines(1, 13), expected, size + ", thirteen lines");
        expected += "\nWHERE AM I TYPING";
        typeAndExpect("\nWHERE AM I TYPING", expected, size + ", the fourteenth line");
        expectSoundLayout(size + ", the line typed after thirteen");
        expected += lines(15, 60);
        typeAndExpect(lines(15, 60), expected, size + ", sixty lines");
        expectSoundLayout(size + ", sixty lines typed");

        // Home and End: the line's ends; Up keeps the column.
        pressAndWait(
            { "Home" },
            [&] {
                return selection() == TextRange { startOf("line 60"), 0 };
            },
            size + ", Home");
        for (int i = 0; i < 3; ++i)
            guitest::pressKey("Right");
        pressAndWait(
            { "Up" },
            [&] {
                return selection() == TextRange { startOf("line 59") + 3, 0 };
            },
            size + ", Right three times and Up");
        for (int i = 0; i < 4; ++i)
            guitest::pressKey("Up");
        ASSERT_TRUE(waitFor([&] { return selection() == TextRange { startOf("line 55") + 3, 0 }; })) << size << ": Up keeps the column";
        pressAndWait(
            { "End" },
            [&] {
                return selection() == TextRange { startOf("line 55") + 7, 0 };
            },
            size + ", End");
        // Shift+Home selects the line; Ctrl+Backspace takes the selection only.
        pressAndWait(
            { "Shift_L", "Home" },
            [&] {
                return selection() == TextRange { startOf("line 55"), 7 };
            },
            size + ", Shift+Home");
        pressAndWait(
            { "Control_L", "BackSpace" }, [&] { return documentText().rfind("\n\nline 56") != std::string::npos; },
            size + ", Ctrl+Backspace over a selection");
        typeAndExpect("line 55", expected, size + ", the line typed again");
        // Ctrl+Left and Ctrl+Right by words; Ctrl+Backspace a word.
        pressAndWait(
            { "Control_L", "Left" },
            [&] {
                return selection() == TextRange { startOf("line 55") + 5, 0 };
            },
            size + ", Ctrl+Left");
        pressAndWait(
            { "Control_L", "Left" },
            [&] {
                return selection() == TextRange { startOf("line 55"), 0 };
            },
            size + ", Ctrl+Left again");
        pressAndWait(
            { "Control_L", "Right" },
            [&] {
                return selection() == TextRange { startOf("line 55") + 4, 0 };
            },
            size + ", Ctrl+Right");
        // Ctrl+Home: the document's start, in sight; Page Down a screen at a time, in sight.
        pressAndWait(
            { "Control_L", "Home" },
            [&] {
                return selection() == TextRange { 0, 0 };
            },
            size + ", Ctrl+Home");
        expectSoundLayout(size + ", Ctrl+Home");
        std::size_t last = 0;
        for (int page = 1; page <= 3; ++page) {
            pressAndWait(
                { "Next" }, [&] { return selection().location > last; }, size + ", Page Down " + std::to_string(page));
            last = selection().location;
            expectSoundLayout(size + ", Page Down " + std::to_string(page));
        }
        pressAndWait(
            { "Shift_L", "Prior" }, [&] { return selection().length > 0; }, size + ", Shift+Page Up");
        pressAndWait(
            { "Left" }, [&] { return selection().length == 0; }, size + ", Left ends the selection");
        expectSoundLayout(size + ", Page Up");
        // Ctrl+End: the last line in sight again; a word typed there, and undone.
        pressAndWait(
            { "Control_L", "End" },
            [&] {
                return selection() == TextRange { text()->length(), 0 };
            },
            size + ", Ctrl+End");
        expectSoundLayout(size + ", back at the end");
        pressAndWait(
            { "Control_L", "BackSpace" }, [&] { return documentText() == expected.substr(0, expected.size() - 2); },
            size + ", Ctrl+Backspace takes the last word");
        pressAndWait(
            { "Control_L", "z" }, [&] { return documentText() == expected; }, size + ", Ctrl+Z");
        expectSoundLayout(size + ", undone");
    }

    // A page opened in pane 3 from its magnifier, as a person opens one: the document keeps
    // its room above it; alone, it fills the screen; and back.
    void openAPageBesideTheDocument(const std::string& size)
    {
        journey::Pane third = pane(3);
        third.forgetPageReport();
        press("newURL3", third.browserView());
        auto field = named<TextField>("URLToolBarTextField");
        ASSERT_TRUE(waitFor([&] { return field->isFirstResponder() && AnimationClock::settled(); })) << size << ": the URL bar comes up";
        journey::type(site->url("/page"));
        guitest::pressKey("Return");
        ASSERT_TRUE(waitFor([&] { return third.hasPageReport() && !third.webView()->isLoading(); })) << size << ": the page opens";
        expectRoomBesideThePage(size);
    }

    void expectRoomBesideThePage(const std::string& size)
    {
        expectSoundLayout(size + ", a page beside the document");
        LayoutCheck check(*screen, *window, shown);
        EXPECT_GE(check.shownTextArea().height(), check.usefulTextHeight()) << size << ": the document's text keeps its room";
        EXPECT_GE(check.shownPageHeight(3), check.usefulPageHeight()) << size << ": the page has its room";
    }

    void theDocumentAloneAndBack(const std::string& size)
    {
        press("showScribels", named("mainToolBar"));
        ASSERT_TRUE(waitFor([&] { return screen->documentEditor().scribelsVisible() && AnimationClock::settled(); }));
        expectSoundLayout(size + ", the document alone");
        const Rect area = LayoutCheck(*screen, *window, shown).shownTextArea();
        EXPECT_GE(area.maxY(), LayoutCheck(*screen, *window, shown).screen().maxY() - 2 * text()->font().lineHeight())
            << size << ": alone, the text reaches the screen's foot";
        press("toggleBrowsersView", mainView());
        ASSERT_TRUE(waitFor([&] { return !screen->documentEditor().scribelsVisible() && AnimationClock::settled(); }));
        expectSoundLayout(size + ", the document back beside the panes");
    }

    std::unique_ptr<peers::OriginServer> site;
};

}

TEST_F(DocumentFirstJourney, TheCaretKeysMoveAsInATextEditorAndTheTypedLineStaysInSight)
{
    for (const auto& size : kTabletSizes) {
        if (HasFatalFailure())
            return;
        resizeTo(size);
        // Each size types on at the end of what the last one left.
        typeAndMoveThroughSixtyLines(name(size));
    }
}

TEST_F(DocumentFirstJourney, ThePhoneKeysMoveAsInATextEditorAndTheTypedLineStaysInSight)
{
    TearDown();
    startAs(DeviceIdiom::Phone);
    if (IsSkipped() || HasFatalFailure())
        return;
    expectSoundLayout("the phone's first start");
    typeAndMoveThroughSixtyLines("the phone");
}

TEST_F(DocumentFirstJourney, TheDocumentKeepsItsRoomBesideAPageAndAloneFillsTheScreen)
{
    openAPageBesideTheDocument("the first start");
    for (const auto& size : kTabletSizes) {
        if (HasFatalFailure())
            return;
        resizeTo(size);
        expectRoomBesideThePage(name(size));
        theDocumentAloneAndBack(name(size));
    }
}

TEST_F(DocumentFirstJourney, ThePhoneShowsTheDocumentBesideAPage)
{
    TearDown();
    startAs(DeviceIdiom::Phone);
    if (IsSkipped() || HasFatalFailure())
        return;
    expectSoundLayout("the phone's first start");
    openAPageBesideTheDocument("the phone");
    clickIntoTheText();
    expectSoundLayout("the phone, typing beside a page");
}
