/*
 * Builds share items for a link, text, image or file, and turns an item into a dictionary of plain
 * values and back so it can be stored and restored. Each factory sets shareType and only its own
 * fields, leaving the rest empty. Custom values are strings kept per key, and a switch reads as on
 * only when its value is exactly "1".
 */
#include "sharing/SHRItem.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/graphics/Image.h"

using namespace platform;

std::shared_ptr<SHRItem> SHRItem::URL_title(const platform::net::URL& url, std::optional<std::string> title)
{
    auto item = create();
    item->shareType = SHRShareTypeURL;
    item->url = url;
    item->title = std::move(title);
    return item;
}

std::shared_ptr<SHRItem> SHRItem::text(std::string text)
{
    auto item = create();
    item->shareType = SHRShareTypeText;
    item->itemText = std::move(text);
    return item;
}

std::shared_ptr<SHRItem> SHRItem::image_title(std::shared_ptr<Image> image, std::optional<std::string> title)
{
    auto item = create();
    item->shareType = SHRShareTypeImage;
    item->picture = std::move(image);
    item->title = std::move(title);
    return item;
}

std::shared_ptr<SHRItem> SHRItem::file_filename_mimeType_title(
    Data data, std::string filename, std::string mimeType, std::optional<std::string> title)
{
    auto item = create();
    item->shareType = SHRShareTypeFile;
    item->data = std::move(data);
    item->filename = std::move(filename);
    item->mimeType = std::move(mimeType);
    item->title = std::move(title);
    return item;
}

// Only fields that hold a value are written; an empty optional leaves its key out, so
// itemFromDictionary restores it as empty.
Dictionary SHRItem::dictionaryRepresentation() const
{
    Dictionary dictionary;
    dictionary["shareType"] = Value(std::int64_t(shareType));
    if (custom) {
        Dictionary values;
        for (auto& [key, value] : *custom)
            values[key] = Value(value);
        dictionary["custom"] = Value(std::move(values));
    }
    if (url) {
        // The address is kept freed of its escapes; one that cannot be unescaped is kept as is.
        auto plain = unescape(url->absoluteString());
        dictionary["URL"] = Value(plain ? *plain : url->absoluteString());
    }
    if (title)
        dictionary["title"] = Value(*title);
    if (itemText)
        dictionary["text"] = Value(*itemText);
    if (tags)
        dictionary["tags"] = Value(*tags);
    if (picture) {
        // An image that cannot be encoded as PNG is left out, and the rest of the dictionary is
        // still built.
        if (auto png = picture->pngData(); png.ok())
            dictionary["image"] = Value(png.value());
    }
    return dictionary;
}

// Each key is used only if it holds the expected value type; a missing or mistyped key leaves that
// field as create() set it. File data, filename and MIME type are neither written nor read, so a
// file item comes back without them.
std::shared_ptr<SHRItem> SHRItem::itemFromDictionary(const Dictionary& dictionary)
{
    auto item = create();
    auto string = [&](const char* key) -> std::optional<std::string> {
        auto found = dictionary.find(key);
        if (found == dictionary.end() || !found->second.isString())
            return std::nullopt;
        return found->second.asString();
    };
    if (auto found = dictionary.find("shareType"); found != dictionary.end() && found->second.isNumber())
        item->shareType = int(found->second.toInteger());
    if (auto address = string("URL"))
        item->url = platform::net::URL::parse(*address);
    item->title = string("title");
    item->itemText = string("text");
    item->tags = string("tags");
    if (auto found = dictionary.find("image"); found != dictionary.end() && found->second.isData()) {
        if (auto image = Image::decode(found->second.asData()); image.ok())
            item->picture = image.value();
    }
    // Non-string entries inside custom are skipped, so an empty or all-skipped custom dictionary
    // still restores as an empty map, not an absent one.
    if (auto found = dictionary.find("custom"); found != dictionary.end() && found->second.isDictionary()) {
        item->custom.emplace();
        for (auto& [key, value] : found->second.asDictionary()) {
            if (value.isString())
                (*item->custom)[key] = value.asString();
        }
    }
    return item;
}

// Creates the map on first use; an empty optional removes the key, after which customValueForKey
// returns none.
void SHRItem::setCustomValue_forKey(std::optional<std::string> value, const std::string& key)
{
    if (!custom)
        custom.emplace();
    if (value)
        (*custom)[key] = std::move(*value);
    else
        custom->erase(key);
}

std::optional<std::string> SHRItem::customValueForKey(const std::string& key) const
{
    if (!custom)
        return std::nullopt;
    auto found = custom->find(key);
    if (found == custom->end())
        return std::nullopt;
    return found->second;
}

bool SHRItem::customBoolForSwitchKey(const std::string& key) const
{
    // A missing key and any text other than "1", such as "true" or "0", both read as off.
    return customValueForKey(key) == std::optional<std::string>("1");
}
