#pragma once

// The plain names a screen reader says for the main screen's views that show no words of
// their own and have no tooltip: the text fields, the document, the panes' pages and the
// segments drawn as signs; and the launcher's rows, which are read as lists. Found by the
// view's outlet name; `named` finds another outlet's view (the document's title, which its
// name goes on with).

#include <functional>
#include <memory>
#include <string>

namespace platform {
class View;
}

namespace mainscreen {

void nameForScreenReader(
    const std::string& outlet, const platform::View& view, const std::function<std::shared_ptr<platform::View>(const std::string&)>& named);

}
