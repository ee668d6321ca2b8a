/*
 * Turns URL error codes into fixed English descriptions and wraps them in Error values of the URL
 * error domain. urlError looks up the text with urlErrorDescription. It stores the failing URL and
 * a failure reason in the info dictionary only when those strings are non-empty, so a caller can
 * pass empty strings to leave them out. The code passed in is kept as the Error's code even when
 * its description is the default one.
 */
#include "platform/net/NetErrors.h"

namespace platform::net {

std::string urlErrorDescription(long code)
{
    // Each listed code maps to one fixed string, and some are short lowercase phrases while others
    // are full sentences.
    switch (code) {
    case URLErrorCancelled:
        return "cancelled";
    case URLErrorBadURL:
        return "bad URL";
    case URLErrorTimedOut:
        return "The request timed out.";
    case URLErrorUnsupportedURL:
        return "unsupported URL";
    case URLErrorCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case URLErrorCannotConnectToHost:
        return "Could not connect to the server.";
    case URLErrorNetworkConnectionLost:
        return "The network connection was lost.";
    case URLErrorHTTPTooManyRedirects:
        return "too many HTTP redirects";
    case URLErrorNotConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case URLErrorRedirectToNonExistentLocation:
        return "redirect to non-existent location";
    case URLErrorBadServerResponse:
        return "bad server response";
    case URLErrorCannotDecodeContentData:
        return "cannot decode raw data";
    case URLErrorCannotParseResponse:
        return "cannot parse response";
    case URLErrorFileDoesNotExist:
        return "The requested URL was not found on this server.";
    case URLErrorDataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case URLErrorSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case URLErrorServerCertificateHasBadDate:
        return "The certificate for this server has expired.";
    case URLErrorServerCertificateUntrusted:
        return "The certificate for this server is invalid.";
    case URLErrorServerCertificateHasUnknownRoot:
        return "The certificate for this server was signed by an unknown certifying authority.";
    case URLErrorClientCertificateRejected:
        return "The server did not accept the certificate.";
    case URLErrorClientCertificateRequired:
        return "The server requires a client certificate.";
    case URLErrorCannotWriteToFile:
        return "cannot write file";
    // Any code without its own case ends here, so the returned text is never empty.
    default:
        return "unknown error";
    }
}

Error urlError(long code, const std::string& failingURL, const std::string& detail)
{
    Dictionary info;
    // The description is always present, while the other two keys appear only when they were
    // given.
    info[kLocalizedDescriptionKey] = urlErrorDescription(code);
    if (!failingURL.empty())
        info[kURLErrorFailingURLStringKey] = failingURL;
    if (!detail.empty())
        info[kLocalizedFailureReasonKey] = detail;
    // The caller's code is stored unchanged, so an unlisted code keeps its number together with
    // the "unknown error" text.
    return Error(kURLErrorDomain, code, std::move(info));
}

}
