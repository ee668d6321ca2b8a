// The document editor's actions, by the names the interface's controls give them.

#include "editor/DocumentEditor.h"

#include "platform/ui/ActionRegistry.h"
#include "platform/ui/Button.h"

using namespace platform;

// Registers the editor's actions under the names the interface's controls use. A table pairs each
// name with a no-argument member function, and each pair is registered as a call on this editor.
// The one action that needs its pressed button is added after the loop. Each registration is keyed
// to m_lifetime.
void DocumentEditor::registerActions(ActionRegistry& registry)
{
    using Method = void (DocumentEditor::*)();
    // Each entry maps one control name to a `void()` member, e.g. "undoTextView" to undoTextView.
    // Adding an action is one more pair here. The loop copies `method` into its lambda because a
    // structured binding cannot be captured directly before C++20.
    static constexpr std::pair<const char*, Method> kActions[] = {
        { "showScribels", &DocumentEditor::showScribels },
        { "scribelHash_key", &DocumentEditor::scribelHash_key },
        { "scribelPuntoComa_key", &DocumentEditor::scribelPuntoComa_key },
        { "scribelDosPuntos_key", &DocumentEditor::scribelDosPuntos_key },
        { "scribelAsterisco_key", &DocumentEditor::scribelAsterisco_key },
        { "scribelMenos_key", &DocumentEditor::scribelMenos_key },
        { "scribelTilde_key", &DocumentEditor::scribelTilde_key },
        { "scribelComillas_key", &DocumentEditor::scribelComillas_key },
        { "scribelCursorBack", &DocumentEditor::scribelCursorBack },
        { "scribelCursorForward", &DocumentEditor::scribelCursorForward },
        { "scribelWordBackCursor", &DocumentEditor::scribelWordBackCursor },
        { "scribelWordForwardCursor", &DocumentEditor::scribelWordForwardCursor },
        { "undoTextView", &DocumentEditor::undoTextView },
        { "redoTextView", &DocumentEditor::redoTextView },
        { "didPressFullEditorScreen", &DocumentEditor::didPressFullEditorScreen },
        { "didPressMinimizeEditorScreen", &DocumentEditor::didPressMinimizeEditorScreen },
        { "closeiPhoneKeyboarAction", &DocumentEditor::closeiPhoneKeyboarAction },
        { "maximizeScribelToolbar", &DocumentEditor::maximizeScribelToolbar },
        { "closeScribel", &DocumentEditor::closeScribel },
    };
    // The actions end with the editor: its lifetime keys them.
    for (const auto& [name, method] : kActions)
        registry.add(name, m_lifetime, [this, method = method] { (this->*method)(); });
    // This action takes its sender, so it cannot fit the table's `void()` type; addForSender hands
    // the pressed Button through.
    registry.addForSender<Button>("scribelToolbarOptions", m_lifetime, [this](Button& sender) { scribelToolbarOptions(sender); });
}
