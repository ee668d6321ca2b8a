/*
 * Loads libcurl on first use and binds its functions into the CurlFunctions table. bindCurl
 * resolves each symbol in turn, stops at the first one that cannot be found, and then runs
 * curl_global_init. curlLibrary keeps the outcome: loadCurl hands it back as a Result, and curl()
 * unwraps it for callers that already hold a handle the library made.
 */
#include "platform/net/CurlLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace platform::net::detail {

namespace {

// Every TRY returns its error at once, so a library missing any one symbol fails the whole load
// and globalInit is never called.
Result<void> bindCurl(const SharedLibrary& library, CurlFunctions& functions)
{
    TRY(library.resolve(functions.globalInit, TELLORA_SYMBOL(curl_global_init)));
    TRY(library.resolve(functions.easyInit, TELLORA_SYMBOL(curl_easy_init)));
    TRY(library.resolve(functions.easyCleanup, TELLORA_SYMBOL(curl_easy_cleanup)));
    TRY(library.resolve(functions.easySetopt, TELLORA_SYMBOL(curl_easy_setopt)));
    TRY(library.resolve(functions.easyGetinfo, TELLORA_SYMBOL(curl_easy_getinfo)));
    TRY(library.resolve(functions.easyPause, TELLORA_SYMBOL(curl_easy_pause)));
    TRY(library.resolve(functions.easyStrerror, TELLORA_SYMBOL(curl_easy_strerror)));
    TRY(library.resolve(functions.multiInit, TELLORA_SYMBOL(curl_multi_init)));
    TRY(library.resolve(functions.multiCleanup, TELLORA_SYMBOL(curl_multi_cleanup)));
    TRY(library.resolve(functions.multiSetopt, TELLORA_SYMBOL(curl_multi_setopt)));
    TRY(library.resolve(functions.multiAddHandle, TELLORA_SYMBOL(curl_multi_add_handle)));
    TRY(library.resolve(functions.multiRemoveHandle, TELLORA_SYMBOL(curl_multi_remove_handle)));
    TRY(library.resolve(functions.multiSocketAction, TELLORA_SYMBOL(curl_multi_socket_action)));
    TRY(library.resolve(functions.multiInfoRead, TELLORA_SYMBOL(curl_multi_info_read)));
    TRY(library.resolve(functions.slistAppend, TELLORA_SYMBOL(curl_slist_append)));
    TRY(library.resolve(functions.slistFreeAll, TELLORA_SYMBOL(curl_slist_free_all)));
    // Part of loading, so that it runs once (it is not safe to run beside other calls into
    // the library) and before anything else is asked of the library.
    CURLcode code = functions.globalInit(CURL_GLOBAL_DEFAULT);
    // A failed setup is reported with curl's own text for the code. The load then counts as
    // failed, even though every symbol resolved.
    if (code != CURLE_OK)
        return Error::withDescription("The library " + library.name() + " could not be set up: " + functions.easyStrerror(code));
    return {};
}

// constinit builds the holder at compile time, so nothing is opened when the program starts.
// bindCurl runs only when get() is first called.
constinit LibraryFunctions<CurlFunctions> curlLibrary(TELLORA_CURL_SONAME, bindCurl);

}

const Result<CurlFunctions>& loadCurl()
{
    return curlLibrary.get();
}

const CurlFunctions& curl()
{
    // Dereferences without checking. It relies on the caller holding a curl handle, which proves
    // that a load has already succeeded.
    return *curlLibrary.get();
}

}
