#pragma once

// The web share pages of the social network and the micro-blog, and the mail bodies the
// main screen writes for links and selections. Everything outside (titles, selections,
// page addresses) is escaped for where it goes: query values for the share pages, HTML
// text or attribute for the mail bodies. Only web addresses (http, https) are shared as
// links; any other address gives an empty link.

#include <string>
#include <string_view>

namespace sharepages {

// The social network's share page takes at most this many characters of text; longer
// texts are cut to one character less.
inline constexpr std::size_t kSocialTextLimit = 420;
// Titles and selections posted to the micro-blog are cut to this many characters.
inline constexpr std::size_t kMicroblogTextLimit = 124;

// The link itself when it is a web address, else "".
std::string webLink(std::string_view link);

// The social network's share page for a link and a text.
std::string socialShareAddress(std::string_view link, std::string_view text);
// The micro-blog's share page for a link and a text; the text may arrive percent-escaped
// already (page titles often do) and is freed of that first. An empty text gives "".
std::string microblogShareAddress(std::string_view link, std::string_view text);

// Mail bodies (HTML).
std::string linkMailBody(std::string_view text, std::string_view link);
std::string webSelectionMailBody(int pane, std::string_view title, std::string_view selectionHTML, std::string_view link);
std::string documentSelectionMailBody(std::string_view documentTitle, std::string_view selection);
std::string tellAFriendMailBody();

inline constexpr const char* kFeedbackSubject = "My Tellora feedback!";
inline constexpr const char* kTellAFriendSubject = "Check out this new app! Tellora";
std::string feedbackMailBody();
std::string feedbackAddress();

// The store pages and the recommendation of the sibling app that tell-a-friend posts.
std::string applicationStorePage();
std::string siblingStorePage();
std::string recommendationSentence();

}
