#pragma once

// The cloud store client's error domain and its own codes. Answers whose HTTP status is
// not 200 are errors of this domain with the status as code.

inline constexpr const char* kCSErrorDomain = "org.tellora.cloudstore";

enum CSErrorCode : long {
    CSErrorSizeMismatch = 1000, // a download's size differs from its Content-Length
    CSErrorFileNotFound = 1001, // the file to upload does not exist (or may not be read)
    CSErrorGenericError = 1002,
    CSErrorIllegalFileType = 1003, // the file to upload is a folder
    CSErrorInvalidResponse = 1004, // the answer is not the expected JSON dictionary or array
};
