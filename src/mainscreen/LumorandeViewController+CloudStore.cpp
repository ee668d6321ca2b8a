// The cloud store commands of the main screen belong to CloudStoreCommands; the controller
// makes it on first use and hands it the document and the notifications.

#include "mainscreen/LumorandeViewController.h"

#include "cloudstore/CloudStoreCommands.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextField.h"

CloudStoreCommands& LumorandeViewController::cloudStoreCommands()
{
    if (!m_cloudStoreCommands) {
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        m_cloudStoreCommands = std::make_shared<CloudStoreCommands>(CloudStoreCommands::Screen {
            .saveDocumentNow =
                [weak] {
                    if (auto self = weak.lock()) {
                        platform::RunLoop::main()->cancelPrevious(self.get(), "saveScribel", platform::Value());
                        self->documentEditor().saveScribel();
                    }
                },
            .documentTitle =
                [weak] {
                    auto self = weak.lock();
                    return self ? self->documentEditor().title() : std::string();
                },
            .notify =
                [weak](const std::string& text, double seconds) {
                    if (auto self = weak.lock())
                        self->popupToastNotification_desc_displaytime(kTellAlertTitle, text, seconds);
                },
        });
    }
    return *m_cloudStoreCommands;
}
