#pragma once

// Internal to the net library: libcurl, opened by the first request rather than when the
// program starts, since it brings some twenty libraries along (Kerberos, LDAP, SSH, ...).
// Its functions are called through a table loaded once; curl_global_init runs as part of
// loading, so it runs once and before any other call into the library.
//
// curl reads an option's value through varargs as the type the option's number names
// (long, pointer, function or curl_off_t), and its header checks nothing of that in C++.
// Each setter here takes only options of its own kind, checked when compiling:
//
//     setLong(easy, CURLOPT_NOSIGNAL, 1L);
//     setPointer(easy, CURLOPT_URL, url.c_str());
//     setLong(easy, CURLOPT_URL, 1L); // does not compile

#include "platform/foundation/Result.h"

#include <curl/curl.h>

#include <type_traits>

namespace platform::net::detail {

struct CurlFunctions {
    decltype(&::curl_global_init) globalInit {};
    decltype(&::curl_easy_init) easyInit {};
    decltype(&::curl_easy_cleanup) easyCleanup {};
    decltype(&::curl_easy_setopt) easySetopt {};
    decltype(&::curl_easy_getinfo) easyGetinfo {};
    decltype(&::curl_easy_pause) easyPause {};
    decltype(&::curl_easy_strerror) easyStrerror {};
    decltype(&::curl_multi_init) multiInit {};
    decltype(&::curl_multi_cleanup) multiCleanup {};
    decltype(&::curl_multi_setopt) multiSetopt {};
    decltype(&::curl_multi_add_handle) multiAddHandle {};
    decltype(&::curl_multi_remove_handle) multiRemoveHandle {};
    decltype(&::curl_multi_socket_action) multiSocketAction {};
    decltype(&::curl_multi_info_read) multiInfoRead {};
    decltype(&::curl_slist_append) slistAppend {};
    decltype(&::curl_slist_free_all) slistFreeAll {};
};

// The library, loaded and set up by the first call from any thread; when it cannot be
// loaded, an error naming it, for this and every later call.
const Result<CurlFunctions>& loadCurl();
// The loaded library, for code that holds a handle the library made (so it is loaded).
const CurlFunctions& curl();

// Not constexpr: reaching it while checking an option at compile time fails the build.
void curlOptionOfAnotherKind();

// An option whose number says curl reads its value as `Kind` (a CURLOPTTYPE_ value).
template<typename Option, long Kind>
struct CurlOptionOf {
    consteval CurlOptionOf(Option option) : value(option)
    {
        if (static_cast<long>(option) / 10000 * 10000 != Kind)
            curlOptionOfAnotherKind();
    }
    Option value;
};

// A piece of information curl hands back as a long.
struct CurlLongInfo {
    consteval CurlLongInfo(CURLINFO info) : value(info)
    {
        if ((info & CURLINFO_TYPEMASK) != CURLINFO_LONG)
            curlOptionOfAnotherKind();
    }
    CURLINFO value;
};

inline void setLong(CURL* easy, CurlOptionOf<CURLoption, CURLOPTTYPE_LONG> option, long value)
{
    curl().easySetopt(easy, option.value, value);
}

inline void setOffset(CURL* easy, CurlOptionOf<CURLoption, CURLOPTTYPE_OFF_T> option, curl_off_t value)
{
    curl().easySetopt(easy, option.value, value);
}

// Text, header lists, buffers and the data handed to callbacks, passed as their own type.
template<typename Pointee>
    requires(!std::is_function_v<Pointee>)
void setPointer(CURL* easy, CurlOptionOf<CURLoption, CURLOPTTYPE_OBJECTPOINT> option, Pointee* value)
{
    curl().easySetopt(easy, option.value, value);
}

template<typename Function>
    requires std::is_function_v<Function>
void setFunction(CURL* easy, CurlOptionOf<CURLoption, CURLOPTTYPE_FUNCTIONPOINT> option, Function* function)
{
    curl().easySetopt(easy, option.value, function);
}

template<typename Pointee>
    requires(!std::is_function_v<Pointee>)
void setMultiPointer(CURLM* multi, CurlOptionOf<CURLMoption, CURLOPTTYPE_OBJECTPOINT> option, Pointee* value)
{
    curl().multiSetopt(multi, option.value, value);
}

template<typename Function>
    requires std::is_function_v<Function>
void setMultiFunction(CURLM* multi, CurlOptionOf<CURLMoption, CURLOPTTYPE_FUNCTIONPOINT> option, Function* function)
{
    curl().multiSetopt(multi, option.value, function);
}

// The value, or 0 when curl has none.
inline long longInfo(CURL* easy, CurlLongInfo info)
{
    long value = 0;
    if (curl().easyGetinfo(easy, info.value, &value) != CURLE_OK)
        return 0;
    return value;
}

}
