#pragma once

// Adds the web-service sharers (the micro-blog, the bookmark services, the feed reader,
// the read-later lists, the blog and the note service) to the sharer registry.
void registerServiceSharers();
