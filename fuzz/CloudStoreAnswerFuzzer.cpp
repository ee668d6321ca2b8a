// Answers of the cloud store service: the body read as the client reads it, and the
// records it builds from a metadata, metadata list or account answer.

#include "FuzzInput.h"

#include "cloudstore/CSAccountInfo.h"
#include "cloudstore/CSJsonParser.h"
#include "cloudstore/CSMetadata.h"

namespace {

void readMetadata(const platform::Dictionary& dictionary)
{
    CSMetadata metadata(dictionary);
    metadata.filename();
    if (metadata.contents()) {
        for (const auto& child : *metadata.contents())
            child.filename();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view body(reinterpret_cast<const char*>(data), size);
    CSMetadata::dateFromServiceText(std::string(body.substr(0, 64)));

    CSJsonParser parser;
    auto answer = parser.objectWithString(body);
    if (!answer)
        return 0;
    if (answer->isDictionary()) {
        readMetadata(answer->asDictionary());
        CSAccountInfo account(answer->asDictionary());
        if (account.quota())
            account.quota()->totalConsumedBytes();
    } else if (answer->isArray()) {
        for (const auto& element : answer->asArray()) {
            if (element.isDictionary())
                readMetadata(element.asDictionary());
        }
    }
    return 0;
}
