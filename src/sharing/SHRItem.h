#pragma once

// SHRItem: the one thing being shared (a link, a text, an image or a file) with its title,
// tags and the free custom values that the share forms fill in. The offline queue keeps
// items in their dictionary form; a file's bytes travel beside it, not inside.

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

enum SHRShareType : int {
    SHRShareTypeUndefined = 0,
    SHRShareTypeURL = 1,
    SHRShareTypeText = 2,
    SHRShareTypeImage = 3,
    SHRShareTypeFile = 4,
};

class SHRItem {
public:
    // Services may share items of their own kind (a prepared note).
    SHRItem() = default;
    SHRItem(const SHRItem&) = default;
    SHRItem& operator=(const SHRItem&) = default;
    virtual ~SHRItem() = default;

    static std::shared_ptr<SHRItem> create() { return std::make_shared<SHRItem>(); }
    static std::shared_ptr<SHRItem> URL_title(const platform::net::URL& url, std::optional<std::string> title);
    static std::shared_ptr<SHRItem> URL(const platform::net::URL& url) { return URL_title(url, std::nullopt); }
    static std::shared_ptr<SHRItem> text(std::string text);
    static std::shared_ptr<SHRItem> image_title(std::shared_ptr<platform::Image> image, std::optional<std::string> title);
    static std::shared_ptr<SHRItem> image(std::shared_ptr<platform::Image> image) { return image_title(std::move(image), std::nullopt); }
    static std::shared_ptr<SHRItem> file_filename_mimeType_title(
        platform::Data data, std::string filename, std::string mimeType, std::optional<std::string> title);
    static std::shared_ptr<SHRItem> itemFromDictionary(const platform::Dictionary& dictionary);

    platform::Dictionary dictionaryRepresentation() const;

    // A value of nothing removes the key; the custom dictionary stays, possibly empty.
    void setCustomValue_forKey(std::optional<std::string> value, const std::string& key);
    std::optional<std::string> customValueForKey(const std::string& key) const;
    // True exactly for "1", the value a form switch stores when on.
    bool customBoolForSwitchKey(const std::string& key) const;

    int shareType { SHRShareTypeUndefined };
    std::optional<platform::net::URL> url;
    std::shared_ptr<platform::Image> picture;
    std::optional<std::string> title;
    std::optional<std::string> itemText;
    std::optional<std::string> tags;
    std::optional<platform::Data> data;
    std::optional<std::string> mimeType;
    std::optional<std::string> filename;
    std::optional<std::map<std::string, std::string>> custom;
};
