#pragma once

// The URL loading errors the system's code tests for, in the platform's URL error domain
// (platform::kURLErrorDomain), with the codes the original platform used. Every failure of
// a URL connection or an exchange stream is reported as one of these; the underlying
// engine's own code is kept under kUnderlyingCodeKey for the log.

#include "platform/foundation/Error.h"

#include <string>

namespace platform::net {

enum URLErrorCode : long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorResourceUnavailable = -1008,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorRedirectToNonExistentLocation = -1010,
    URLErrorBadServerResponse = -1011,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorCannotParseResponse = -1017,
    URLErrorFileDoesNotExist = -1100,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateHasBadDate = -1201,
    URLErrorServerCertificateUntrusted = -1202,
    URLErrorServerCertificateHasUnknownRoot = -1203,
    URLErrorClientCertificateRejected = -1205,
    URLErrorClientCertificateRequired = -1206,
    URLErrorCannotWriteToFile = -3003,
};

// User-info key holding the engine's own numeric code (for the log only).
inline constexpr const char* kUnderlyingCodeKey = "TelloraUnderlyingCode";

// An error of the URL domain with the platform's description for the code and, when
// given, the failing URL under kURLErrorFailingURLStringKey.
Error urlError(long code, const std::string& failingURL = {}, const std::string& detail = {});

// The platform's description for a URL error code ("The request timed out.").
std::string urlErrorDescription(long code);

}
