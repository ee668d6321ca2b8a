/*
 * Implements the five local sharers and registers each under its sharer id. Copy, browser and
 * photo album do their work at once and call sendDidFinish before send returns; mail and text
 * message present a composer, keep the sharer alive, and report finish, cancel or failure from the
 * composer's delegate callback. Both composers take their body from the item's custom "body"
 * value, building and storing it first when it is absent.
 */
#include "sharing/SHRLocalSharers.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/graphics/Image.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/URLOpener.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"
#include "sharing/SHRItem.h"
#include "utilities/HTMLText.h"

using namespace platform;
using platform::net::URL;

namespace {

constexpr const char* kAppName = "Lumorande App";

// Scanning resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again; "a\nb" with "\n" to "<br/>" gives "a<br/>b".
std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Falls back to the address as written when unescaping fails.
std::string unescapedAddress(const URL& url)
{
    return unescape(url.absoluteString()).value_or(url.absoluteString());
}

// The separator goes only between parts, so the first part has no leading breaks.
void appendPart(std::string& body, const std::string& part)
{
    if (!body.empty())
        body += "<br/><br/>";
    body += part;
}

}

// Each name equals the sharer id its class reports.
void registerLocalSharers()
{
    SHRSharer::registerSharerClass("SHRCopy", [] { return SHRSharer::make<SHRCopy>(); });
    SHRSharer::registerSharerClass("SHRMail", [] { return SHRSharer::make<SHRMail>(); });
    SHRSharer::registerSharerClass("SHRSafari", [] { return SHRSharer::make<SHRSafari>(); });
    SHRSharer::registerSharerClass("SHRPhotoAlbum", [] { return SHRSharer::make<SHRPhotoAlbum>(); });
    SHRSharer::registerSharerClass("SHRTextMessage", [] { return SHRSharer::make<SHRTextMessage>(); });
}

// MARK: Copy

std::string SHRCopy::sharerTitle() const
{
    return shrLocalizedFormat("Copy");
}

bool SHRCopy::send()
{
    // A URL item copies its address; otherwise a picture is copied, and any other item copies
    // nothing but still shows the completion message and finishes.
    if (item->shareType == SHRShareTypeURL && item->url)
        Pasteboard::general().setString(item->url->absoluteString());
    else if (item->picture)
        Pasteboard::general().setImage(item->picture);
    // Shown here because the sharer is quiet and the default display stays silent.
    SHRActivityIndicator::currentIndicator().displayCompleted(shrLocalizedFormat("Copied!"));
    quiet = true;
    sendDidFinish();
    return true;
}

// MARK: Browser

std::string SHRSafari::sharerTitle() const
{
    return shrLocalizedFormat("Open in Safari");
}

bool SHRSafari::send()
{
    quiet = true;
    // Only web addresses go to the browser; the opener refuses every other scheme.
    if (item->url && URLOpener::canOpenURL(item->url->absoluteString()))
        URLOpener::openURL(item->url->absoluteString());
    // Finishes whether or not the address was opened.
    sendDidFinish();
    return true;
}

// MARK: Photo album

std::string SHRPhotoAlbum::sharerTitle() const
{
    return shrLocalizedFormat("Save to Photo Album");
}

bool SHRPhotoAlbum::send()
{
    if (item->shareType == SHRShareTypeImage && item->picture)
        PhotoLibrary::saveImage(item->picture);
    // The same completion message as copying is shown, whether or not an image was saved.
    SHRActivityIndicator::currentIndicator().displayCompleted(shrLocalizedFormat("Copied!"));
    quiet = true;
    sendDidFinish();
    return true;
}

// MARK: Mail

std::string SHRMail::sharerTitle() const
{
    return shrLocalizedFormat("Email");
}

// Text is escaped first and its line breaks turned into <br/> afterwards, so the inserted tags are
// not escaped; a CR LF pair gives two breaks. For text "Hi\nyou" and an address the body is
// "<p>Hi<br/>you</p><br/><br/>address<br/><br/>Sent from …".
std::string shrMailBodyForItem(const SHRItem& item)
{
    std::string body;
    if (item.itemText) {
        std::string text = replaceAll(escapeHTMLText(*item.itemText), "\n", "<br/>");
        body = "<p>" + replaceAll(text, "\r", "<br/>") + "</p>";
    }
    if (item.url)
        appendPart(body, escapeHTMLText(unescapedAddress(*item.url)));
    if (item.data)
        appendPart(body, escapeHTMLText(format("Attached: %@", item.title ? *item.title : shrStringOrEmpty(item.filename))));
    // The signature is appended even when nothing came before it.
    body += "<br/><br/>";
    body += format("Sent from %@", kAppName);
    return body;
}

bool SHRMail::send()
{
    quiet = true;
    if (!validateItem())
        return false;
    return sendMail();
}

bool SHRMail::sendMail()
{
    // Without mail the current screen is hidden and send succeeds, but no finish, cancel or
    // failure is reported.
    if (!MailComposeViewController::canSendMail()) {
        SHR::currentHelper().hideCurrentViewControllerAnimated(true);
        return true;
    }
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(std::dynamic_pointer_cast<SHRMail>(sharedAs<SHRSharer>()));

    // A body already stored in the item is used as it stands; otherwise the built one is stored so
    // a later send reuses it.
    auto body = item->customValueForKey("body");
    if (!body) {
        body = shrMailBodyForItem(*item);
        item->setCustomValue_forKey(body, "body");
    }
    // File data wins over a picture; the picture is attached as a full-quality JPEG, and a failed
    // encoding sends the mail without it.
    if (item->data)
        composer->addAttachmentData(*item->data, shrStringOrEmpty(item->mimeType), shrStringOrEmpty(item->filename));
    else if (item->picture) {
        if (auto jpeg = item->picture->jpegData(1.0); jpeg.ok())
            composer->addAttachmentData(jpeg.value(), "image/jpeg", "Image.jpg");
    }
    composer->setSubject(shrStringOrEmpty(item->title));
    // True marks the body as HTML.
    composer->setMessageBody(*body, true);
    // The composer holds its delegate weakly; the sharer stays until the mail is done.
    holdUntilReported();
    SHR::currentHelper().showViewController(composer);
    return true;
}

void SHRMail::mailComposeController_didFinishWithResult_error(
    MailComposeViewController&, MailComposeResult result, const std::optional<Error>&)
{
    // The composer is hidden before the result is reported; a saved draft counts as finished.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    switch (result) {
    case MailComposeResult::Cancelled:
        sendDidCancel();
        break;
    case MailComposeResult::Saved:
    case MailComposeResult::Sent:
        sendDidFinish();
        break;
    case MailComposeResult::Failed:
        sendDidFailWithError(SHR::error(""));
        break;
    }
}

// MARK: Text message

bool SHRTextMessage::send()
{
    quiet = true;
    if (!validateItem())
        return false;
    return sendText();
}

bool SHRTextMessage::sendText()
{
    auto composer = std::make_shared<MessageComposeViewController>();
    composer->setMessageComposeDelegate(std::dynamic_pointer_cast<SHRTextMessage>(sharedAs<SHRSharer>()));
    auto body = item->customValueForKey("body");
    if (!body) {
        std::string text = shrStringOrEmpty(item->itemText);
        // The address follows the text after the same separator appendPart uses for mail.
        if (item->url)
            appendPart(text, unescapedAddress(*item->url));
        body = text;
        item->setCustomValue_forKey(body, "body");
    }
    composer->setBody(*body);
    holdUntilReported();
    SHR::currentHelper().showViewController(composer);
    return true;
}

void SHRTextMessage::messageComposeViewController_didFinishWithResult(MessageComposeViewController&, MessageComposeResult result)
{
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    switch (result) {
    case MessageComposeResult::Cancelled:
        sendDidCancel();
        break;
    case MessageComposeResult::Sent:
        sendDidFinish();
        break;
    case MessageComposeResult::Failed:
        sendDidFailWithError(SHR::error(""));
        break;
    }
}
