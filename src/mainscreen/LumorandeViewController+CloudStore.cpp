// The cloud store commands of the main screen belong to CloudStoreCommands; the controller
// makes it on first use, hands it the document and the notifications, and forwards.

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

void LumorandeViewController::uploadCurrentDocToCloudStore()
{
    cloudStoreCommands().uploadCurrentDocToCloudStore();
}

std::shared_ptr<CSRestClient> LumorandeViewController::restClient()
{
    return cloudStoreCommands().restClient();
}

void LumorandeViewController::restClient_uploadedFile_from_metadata(
    CSRestClient& client, const std::string& destPath, const std::string& srcPath, const CSMetadata& metadata)
{
    cloudStoreCommands().restClient_uploadedFile_from_metadata(client, destPath, srcPath, metadata);
}

void LumorandeViewController::restClient_uploadFileFailedWithError(CSRestClient& client, const platform::Error& error)
{
    cloudStoreCommands().restClient_uploadFileFailedWithError(client, error);
}
