#pragma once

// The main screen's interface definition, one function per area of the screen. Each adds
// its views to the tree in drawing order (later above earlier) and connects its controls;
// MainInterface.cpp calls them in the order the areas lie on top of each other.

#include "mainscreen/InterfaceTree.h"

#include <memory>

namespace platform {
class Toolbar;
class View;
}

namespace mainscreen {

// What the areas after the panes build on.
struct BrowserArea {
    std::shared_ptr<platform::View> browsersView;
    std::shared_ptr<platform::Toolbar> mainToolBar;
};

// The document window under the panes; returns the window.
std::shared_ptr<platform::View> defineDocument(InterfaceTree& tree, const std::shared_ptr<platform::View>& root);
// The panes' area, the three panes and the main tool bar with the shared browser buttons.
BrowserArea definePanes(InterfaceTree& tree, const std::shared_ptr<platform::View>& root);
// The sketch over the panes and its pen bar in the main tool bar.
void defineSketch(InterfaceTree& tree, const BrowserArea& area);
// The launcher panel, parked below the screen.
void defineLauncher(InterfaceTree& tree, const std::shared_ptr<platform::View>& root);
// The URL bar and the find bar, parked below the screen.
void defineAddressBars(InterfaceTree& tree, const std::shared_ptr<platform::View>& root);
// The document's key-button bar in the document window, parked below the screen (tablet).
void defineKeyboardBar(InterfaceTree& tree, const std::shared_ptr<platform::View>& document);
// The button the folded document window leaves on the main tool bar.
void defineFoldedDocumentButton(InterfaceTree& tree, const std::shared_ptr<platform::View>& root);
// The speech tool bar above the screen and the MP3 export's bar in the main tool bar.
void defineSpeech(InterfaceTree& tree, const std::shared_ptr<platform::View>& root, const BrowserArea& area);

}
