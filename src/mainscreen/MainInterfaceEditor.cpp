// The document's part of the main screen: the document window under the panes (its tool
// bar with the read-aloud, undo and redo buttons, the title, the counters and the
// full-screen switch, then the text), and the tablet's key-button bar that rises above the
// keyboard while the document is edited.

#include "mainscreen/MainInterfaceAreas.h"

#include "views/PassThroughView.h"

#include "editor/DocumentEditor.h"
#include "editor/EditorBottomGradient.h"

#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

#include <algorithm>

using namespace platform;

namespace mainscreen {

namespace {

constexpr double kBar = InterfaceLayout::kBarHeight;
// Parked bars wait below the screen (in every orientation the main view is shorter).
constexpr double kParkedY = 1005;

}

std::shared_ptr<View> defineDocument(InterfaceTree& tree, const std::shared_ptr<View>& root)
{
    const auto& layout = tree.layout();
    const double W = layout.width;
    const double H = layout.height;
    // The phone's buttons are narrow enough to leave the title and the counters room.
    const double b = layout.pad ? 40 : 22;
    const Color tint = palette::onLight();

    // The document screen lies under the panes; it is only the document window, so a touch
    // beside a sticky note reaches the panes. It slides in alone, the panes pushed off to
    // the right, and out to the left.
    auto screen = tree.outlet("scribelsRootView", PassThroughView::create(Rect(0, 0, W, H)), root);
    screen->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The way back to the panes waits under the main tool bar and shows when the bar
    // slides away with them.
    auto back = tree.plain(Toolbar::create(Rect(0, 0, W, kBar)), root);
    back->setBarStyle(BarStyle::Black);
    back->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto toPanes = tree.plain(tree.iconButton(Rect(4, 0, b, kBar), "web-browser", "Web", palette::onDark()), back);
    tree.connect(toPanes, "toggleBrowsersView");

    auto document = tree.outlet("scribelsView", View::create(Rect(0, 0, W, H)), screen);
    document->setBackgroundColor(Color::white());
    document->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    document->setTag(DocumentEditor::kNoOpenDocumentTag);

    // The document tool bar, under the main tool bar.
    auto bar = tree.outlet("scribelToolBar", View::create(Rect(0, kBar, W, kBar)), document);
    bar->setBackgroundColor(palette::paper());
    bar->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto line = tree.plain(View::create(Rect(0, kBar - 1, W, 1)), bar);
    line->setBackgroundColor(Color::grey(0.75));
    line->setAutoresizingMask(AutoresizingFlexibleWidth);

    // Closing puts the document away; opening it again from the library brings it back.
    auto close = tree.outlet("closeScribelButton", tree.iconButton(Rect(4, 0, b, kBar), "window-close", "Close", tint), bar);
    tree.connect(close, "closeScribel");
    auto readAloud = tree.outlet("scribelReadAloudButton", tree.iconButton(Rect(4 + b, 0, b, kBar), "audio-volume-high", "Say", tint), bar);
    tree.connect(readAloud, "didPressHaloMenuButton");
    auto undo = tree.plain(tree.iconButton(Rect(4 + 2 * b, 0, b, kBar), "edit-undo", "Undo", tint), bar);
    tree.connect(undo, "undoTextView");
    auto redo = tree.plain(tree.iconButton(Rect(4 + 3 * b, 0, b, kBar), "edit-redo", "Redo", tint), bar);
    tree.connect(redo, "redoTextView");
    auto font = tree.outlet("changeFontSize", tree.iconButton(Rect(4 + 4 * b, 0, b, kBar), "preferences-desktop-font", "Aa", tint), bar);
    tree.connect(font, "increaseDecreaseFontSize");
    auto options = tree.plain(tree.iconButton(Rect(4 + 5 * b, 0, b, kBar), "view-more", "More", tint), bar);
    tree.connect(options, "scribelToolbarOptions");
    const double buttonsEnd = 4 + 6 * b + 4;

    auto enlarge = tree.outlet("maximizeEditor", tree.iconButton(Rect(W - 4 - b, 0, b, kBar), "view-fullscreen", "Full", tint), bar);
    tree.connect(enlarge, "didPressFullEditorScreen");
    keepAtRight(enlarge);
    auto shrink = tree.outlet(
        "minimizeEditor", tree.iconButton(Rect(W - 4 - b, 0, b, kBar), "view-restore", "Back", tint), bar, Visibility::Hidden);
    tree.connect(shrink, "didPressMinimizeEditorScreen");
    keepAtRight(shrink);

    // The title in the middle; the counters at the right on the tablet, under the title
    // on the phone.
    Rect titleFrame;
    Rect counterFrame;
    if (layout.pad) {
        // In portrait the counters keep room for their two lines.
        const double portraitWidth = std::min(400.0, W - b - 8 - 104 - buttonsEnd);
        titleFrame = layout.landscape ? Rect(312, 7, 400, 30) : Rect(std::max(184.0, buttonsEnd), 7, portraitWidth, 30);
        counterFrame = Rect(titleFrame.maxX() + 4, 2, W - b - 8 - titleFrame.maxX() - 4, 40);
    } else {
        double left = buttonsEnd;
        titleFrame = Rect(left, 2, W - b - 8 - left, 26);
        counterFrame = Rect(left, 28, titleFrame.width(), 14);
    }
    auto title = tree.outlet("scribelTitle", TextField::create(titleFrame), bar);
    title->setFont(Font::boldSystemFont(layout.pad ? 18 : 14));
    title->setTextAlignment(TextAlignment::Center);
    title->setPlaceholder("New Document Title");
    title->setReturnKeyType(ReturnKeyType::Done);
    // The tablet's title stays in the middle of a wider bar; the phone's fills it.
    layout.pad ? keepCentred(title) : stretchWidth(title);
    tree.connect(title, "documentTitleTouched", ControlEventTouchDown);
    auto counter = tree.outlet("scribelCharsWordsCounter", Label::create(counterFrame), bar);
    counter->setBackgroundColor(Color::clear());
    counter->setOpaque(false);
    counter->setFont(Font::systemFont(layout.pad ? 11 : 8));
    counter->setNumberOfLines(layout.pad ? 2 : 1);
    counter->setTextColor(Color::grey(0.4));
    counter->setTextAlignment(layout.pad ? TextAlignment::Right : TextAlignment::Center);
    layout.pad ? keepAtRight(counter) : stretchWidth(counter);

    // The phone closes its keyboard from the tool bar, where the title was.
    if (!layout.pad) {
        auto close = tree.outlet(
            "hideKeyboardButton", tree.titleButton(Rect(layout.landscape ? 415 : 125, 3, 60, 38), "Done", tint), bar, Visibility::Hidden);
        tree.connect(close, "closeiPhoneKeyboarAction");
    }

    // The text, from under the tool bars down; the layout operations size it.
    const double margin = layout.pad ? (layout.landscape ? 22 : 25) : 4;
    double top = layout.pad ? 90 : 91;
    double height = layout.pad ? (layout.landscape ? 658 : 872) : (layout.landscape ? 300 : 348);
    auto text = tree.outlet("scribelContentTextView", TextView::create(Rect(margin, top, W - 2 * margin, height)), document);
    text->setBackgroundColor(Color::white());
    text->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto fade = tree.outlet("editorBottomGradient",
        std::make_shared<EditorBottomGradient>(
            Rect(margin, top + height - EditorBottomGradient::kHeight, W - 2 * margin, EditorBottomGradient::kHeight)),
        document, Visibility::Hidden);
    fade->setAutoresizingMask(AutoresizingFlexibleWidth);

    // The sticky note's paper, shown only while the window is a note over the panes.
    auto paper = tree.outlet("stickyNoteBkg", View::create(Rect(20, 10, 425 - 20, 270 - 10)), document, Visibility::Hidden);
    paper->setBackgroundColor(palette::paper());
    paper->layer().setCornerRadius(8);
    document->sendSubviewToBack(paper);
    return document;
}

void defineFoldedDocumentButton(InterfaceTree& tree, const std::shared_ptr<View>& root)
{
    const auto& layout = tree.layout();
    const double b = layout.pad ? 40 : 26;
    auto button = tree.outlet("minimizedScribelToolbar",
        tree.iconButton(Rect(200, 2, b, kBar - 4), "accessories-text-editor", "Note", palette::onLight()), root, Visibility::Hidden);
    button->setBackgroundColor(palette::paper());
    button->layer().setCornerRadius(6);
    tree.connect(button, "maximizeScribelToolbar");
}

void defineKeyboardBar(InterfaceTree& tree, const std::shared_ptr<View>& document)
{
    const auto& layout = tree.layout();
    if (!layout.pad)
        return;
    const double W = layout.width;
    const Color tint = palette::onLight();
    auto bar = tree.outlet("scribelKeyboardToolBar", Toolbar::create(Rect(0, kParkedY, W, kBar)), document);
    bar->setAutoresizingMask(AutoresizingFlexibleWidth);

    struct Key {
        const char* title;
        const char* icon;
        const char* action;
    };
    const Key keys[] = {
        { "#", nullptr, "scribelHash_key" },
        { ";", nullptr, "scribelPuntoComa_key" },
        { ":", nullptr, "scribelDosPuntos_key" },
        { "*", nullptr, "scribelAsterisco_key" },
        { "-", nullptr, "scribelMenos_key" },
        { "'", nullptr, "scribelTilde_key" },
        { "\"", nullptr, "scribelComillas_key" },
        { "<<", "go-first", "scribelWordBackCursor" },
        { "<", "go-previous", "scribelCursorBack" },
        { ">", "go-next", "scribelCursorForward" },
        { ">>", "go-last", "scribelWordForwardCursor" },
        { "Preview", "document-print-preview", "previewHTMLScribelKey" },
    };
    const double width = 52;
    double x = 8;
    for (const auto& key : keys) {
        Rect frame(x, 5, width - 6, kBar - 10);
        auto button = key.icon ? tree.iconButton(frame, key.icon, key.title, tint) : tree.titleButton(frame, key.title, tint);
        button->setBackgroundColor(Color::white());
        button->layer().setCornerRadius(6);
        if (!key.icon)
            button->titleLabel()->setFont(Font::boldSystemFont(20));
        tree.plain(button, bar);
        tree.connect(button, key.action);
        x += width;
    }
}

}
