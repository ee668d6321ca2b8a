/*
 * Creates the network session once, on the first call, in a function-local static that lasts the
 * whole process, with data and cache folders under the caches folder. Each call returns that same
 * pointer without adding a reference.
 */
#include "platform/gtk/WebKitSession.h"

#include "platform/foundation/Folders.h"
#include "platform/gtk/GObjectSupport.h"

#include <string>

namespace platform::gtk {

WebKitNetworkSession* sharedNetworkSession()
{
    static GObjectPtr<WebKitNetworkSession> session = [] {
        const std::string base = Folders::caches() + "/WebKit";
        auto made
            = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new((base + "/data").c_str(), (base + "/cache").c_str()));
        // The default already; stated so that no later change can weaken it.
        webkit_network_session_set_tls_errors_policy(made.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
        return made;
    }();
    return session.get();
}

}
