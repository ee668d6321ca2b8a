#pragma once

// The text of an HTML fragment without its tags, as read aloud and shown for feed items.

#include <string>
#include <string_view>

// Removes every run from a "<" up to and including the next ">" (an unclosed "<" drops
// the rest). White space that begins the text or follows a tag is dropped; a ">" outside
// a tag stays; entities are not decoded.
std::string flattenHTML(std::string_view html);
