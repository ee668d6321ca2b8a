// The document's title field: the editor is its delegate. Its editing reaches the rest of
// the screen only through the editor's roles (the launcher's typing flag, an offline page
// left behind, the panes' and the main tool bar's touches).

#include "editor/DocumentEditor.h"

#include "browser/BrowserRules.h"

#include "platform/foundation/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

using namespace platform;

// The title field holds its delegate weakly, so the callbacks end with the editor, which
// owns this.
class DocumentEditor::TitleFieldCallbacks final : public TextFieldDelegate {
public:
    explicit TitleFieldCallbacks(DocumentEditor& editor) : m_editor(editor) { }

    std::optional<bool> textFieldShouldBeginEditing(TextField&) override { return true; }

    void textFieldDidBeginEditing(TextField&) override
    {
        const DocumentEditorRoles& roles = m_editor.m_roles;
        if (roles.window.isPad() && !roles.keyboard.isTypingInLauncherField())
            roles.keyboard.setTypingInLauncherField(true);
    }

    std::optional<bool> textFieldShouldReturn(TextField& field) override
    {
        const DocumentEditorRoles& roles = m_editor.m_roles;
        roles.keyboard.setTypingInLauncherField(false);
        roles.keyboard.leaveOfflinePage();
        const std::string typed = text::trimWhitespaceAndNewlines(field.text());
        field.setText(typed);
        // A command runs only from a pane's own address field; a title that is one stays
        // in the field as typed.
        if (browser::isSystemCommand(typed))
            return true;
        roles.keyboard.setTypingInLauncherField(false);
        if (auto panes = roles.layout.panesRootView())
            panes->setUserInteractionEnabled(true);
        if (auto toolBar = roles.layout.mainToolBar())
            toolBar->setUserInteractionEnabled(true);
        field.resignFirstResponder();
        return true;
    }

    std::optional<bool> textFieldShouldEndEditing(TextField&) override
    {
        m_editor.m_roles.keyboard.setTypingInLauncherField(false);
        return true;
    }

    void textFieldDidEndEditing(TextField& field) override
    {
        m_editor.m_roles.keyboard.setTypingInLauncherField(false);
        field.resignFirstResponder();
        // Any save still waiting under this name is withdrawn: this one takes its place.
        m_editor.m_roles.delays.cancelDelayed("saveScribel");
        m_editor.saveScribel();
    }

    std::optional<bool> textFieldShouldClear(TextField&) override { return true; }
    std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(TextField&, TextRange, const std::string&) override
    {
        return true;
    }

private:
    DocumentEditor& m_editor;
};

void DocumentEditor::connectTitleField()
{
    m_titleDelegate = std::make_shared<TitleFieldCallbacks>(*this);
    if (m_views.scribelTitle)
        m_views.scribelTitle->setDelegate(m_titleDelegate);
}
