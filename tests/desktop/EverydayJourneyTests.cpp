// What a person does every day, in the real window with the real mouse and keyboard: type
// in the document and find it kept in its file.

#include "DesktopJourney.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/TextView.h"

#include <cctype>
#include <map>

using namespace platform;
using journey::centreInWindow;

namespace {

// The keys a person presses for one character on a US keyboard.
std::vector<std::string> keysFor(char ch)
{
    static const std::map<char, std::vector<std::string>> named = {
        { ' ', { "space" } }, { '.', { "period" } }, { '/', { "slash" } }, { '-', { "minus" } }, { ':', { "Shift_L", "colon" } },
        { '#', { "Shift_L", "numbersign" } }, { '*', { "Shift_L", "asterisk" } }, { '\n', { "Return" } },
    };
    if (auto it = named.find(ch); it != named.end())
        return it->second;
    if (std::isupper(static_cast<unsigned char>(ch)))
        return { "Shift_L", std::string(1, char(std::tolower(static_cast<unsigned char>(ch)))) };
    return { std::string(1, ch) };
}

void type(const std::string& text)
{
    for (char ch : text)
        guitest::pressKeys(keysFor(ch));
}

class EverydayJourney : public journey::DesktopJourney {
protected:
    void clickOn(const View& view)
    {
        guitest::moveMouse(*shown, centreInWindow(view));
        guitest::click();
    }
};

}

// The help document is in the editor at the first start; a click puts the caret in it and
// what the person types is kept in the document's file.
TEST_F(EverydayJourney, TheHelpDocumentTakesTypingAndIsSaved)
{
    auto text = controller->editor.scribelContentTextView;
    ASSERT_TRUE(text && !text->text().empty()) << "the help document is open";
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); })) << "a click puts the caret in the document";
    guitest::pressKeys({ "Control_L", "End" });
    type(" Typed by hand");
    ASSERT_TRUE(waitFor([&] { return text->text().find("Typed by hand") != std::string::npos; })) << text->text().substr(0, 200);

    const std::string title = controller->editor.scribelTitle ? controller->editor.scribelTitle->text() : std::string();
    ASSERT_FALSE(title.empty());
    const std::string file = Folders::documents() + "/" + title + ".txt";
    EXPECT_TRUE(waitFor([&] {
        auto saved = FileManager::readText(file);
        return saved.ok() && saved.value().find("Typed by hand") != std::string::npos;
    })) << "the document is saved to " << file;
}
