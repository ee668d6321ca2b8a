#pragma once

// Private to the desktop backend: the one engine network session every web view shares.
// Its data and cache live in the application's caches folder, so the engine writes nothing
// elsewhere; its cookies are kept the same as the shared cookie jar's.

#include <webkit/webkit.h>

namespace platform::gtk {

WebKitNetworkSession* sharedNetworkSession();

}
