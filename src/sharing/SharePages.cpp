/*
 * Builds the share-page addresses for the social network and the micro-blog, and the HTML mail
 * bodies for links, selections, tell-a-friend and feedback. Each link goes through webLink first,
 * so a non-web address becomes empty in every address and body that uses it. cut trims texts by
 * their UTF-16 length. Hosts, store pages, the feedback address and the recommendation come from
 * settings, with built-in fallbacks when they are unset.
 */
#include "sharing/SharePages.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "utilities/HTMLText.h"

using namespace platform;

namespace sharepages {

namespace {

constexpr const char* kSocialHostSetting = "sharing.social_host";
constexpr const char* kMicroblogHostSetting = "browser.share_host";
constexpr const char* kFeedbackAddressSetting = "browser.feedback_address";
constexpr const char* kStorePageSetting = "sharing.store_page";
constexpr const char* kSiblingStorePageSetting = "sharing.sibling_store_page";
constexpr const char* kRecommendationSetting = "sharing.recommendation";

constexpr const char* kWebSignature = "Sent from Lumorande App";
constexpr const char* kDocumentSignature = "Sent from Tellora App";

// A text whose UTF-16 length is over limit becomes its prefix of keep; any other text is copied
// whole.
std::string cut(std::string_view text, std::size_t limit, std::size_t keep)
{
    return text::utf16Length(text) > limit ? text::prefix(text, keep) : std::string(text);
}

}

std::string webLink(std::string_view link)
{
    // An unparsable address, or any scheme but http or https such as a mailto address, gives an
    // empty link.
    auto url = net::URL::parse(link);
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return {};
    return std::string(link);
}

std::string socialShareAddress(std::string_view link, std::string_view text)
{
    // A text of exactly the limit stays whole; a longer one keeps one character less.
    std::string shortText = cut(text, kSocialTextLimit, kSocialTextLimit - 1);
    // Example: a 500-character text is cut to 419, and a non-web link leaves nothing after u=.
    return "https://" + Settings::string(kSocialHostSetting, "www.facebook.com") + "/sharer.php?u=" + escapeComponent(webLink(link))
        + "&t=" + escapeComponent(shortText);
}

std::string microblogShareAddress(std::string_view link, std::string_view text)
{
    // An empty text gives no address at all, even when there is a link.
    if (text.empty())
        return {};
    // Longer than 123 means cut to 124: a 124-character text stays whole, and a 130-character one
    // keeps 124.
    std::string shortText = cut(text, kMicroblogTextLimit - 1, kMicroblogTextLimit);
    // A text that cannot be unescaped is sent as it is.
    std::string plainText = unescape(shortText).value_or(shortText);
    return "https://" + Settings::string(kMicroblogHostSetting, "twitter.com") + "/share?url=" + escapeComponent(webLink(link))
        + "&text=" + escapeComponent(plainText) + "&via=lumorande";
}

std::string linkMailBody(std::string_view text, std::string_view link)
{
    std::string anchor = escapeHTMLText(webLink(link));
    // The anchor is HTML-escaped and used both as the href attribute and as the visible text.
    return format("<br/><br/>%@  <br/><br/><a href='%@'>%@</a> <br/><br/> %@", escapeHTMLText(text), anchor, anchor, kWebSignature);
}

std::string webSelectionMailBody(int pane, std::string_view title, std::string_view selectionHTML, std::string_view link)
{
    // The two layouts differ only in the line breaks around the signature; any pane but 1 takes
    // the second.
    const char* layout = pane == 1 ? "<br/><br/>%@ <br/><br/> %@ <br/><br/><a href='%@'>%@</a> <br/> <br/><br/>%@"
                                   : "<br/><br/>%@ <br/><br/> %@ <br/><br/><a href='%@'>%@</a> <br/><br/><br/> %@";
    std::string anchor = escapeHTMLText(webLink(link));
    // The selection goes in as HTML, unescaped, while the title and link are escaped.
    return format(layout, escapeHTMLText(title), std::string(selectionHTML), anchor, anchor, kWebSignature);
}

std::string documentSelectionMailBody(std::string_view documentTitle, std::string_view selection)
{
    return format("<br/><br/>%@ <br/>%@<br/><br/><br/>%@", escapeHTMLText(documentTitle), escapeHTMLText(selection), kDocumentSignature);
}

std::string tellAFriendMailBody()
{
    return "<br/>Hi! <br/><br/>Check out this cool App, now available on the App Store!<br/> <br/> Tellora - <a href='"
        + escapeHTMLText(applicationStorePage()) + "'>iTunes Link</a>";
}

std::string feedbackMailBody()
{
    return "(You can write your feedback in your own language, English, Spanish, French, German, Chinese, etc.)"
           "<br/><br/>Hi Tellora Team! <br/><br/>This is my feedback (comments, problems, ideas, new features "
           "requests...) about your App:<br/>";
}

std::string feedbackAddress()
{
    return Settings::string(kFeedbackAddressSetting, "feedback@tellora.app");
}

std::string applicationStorePage()
{
    return Settings::string(kStorePageSetting, "https://tellora.app/store/tellora");
}

std::string siblingStorePage()
{
    return Settings::string(kSiblingStorePageSetting, "https://tellora.app/store/lumorande");
}

std::string recommendationSentence()
{
    return Settings::string(kRecommendationSetting, "Lumorande, the web browser with a talking avatar, is free in the App Store!");
}

}
