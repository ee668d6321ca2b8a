#pragma once

// The general pasteboard: a list of items, each holding one value per representation type
// ("public.utf8-plain-text" for text, "public.png" for an image, "public.url" for an
// address, or any other type with raw bytes). Kept in memory; in the window the desktop
// backend keeps the general one and the desktop clipboard the same both ways (through the
// change handler and setItemsFromSystem). Text inputs cut, copy and paste through the
// general one. The change count grows with every change, as the original's did.

#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Image;

inline constexpr const char* kPasteboardTypeUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* kPasteboardTypePlainText = "public.plain-text";
inline constexpr const char* kPasteboardTypeURL = "public.url";
inline constexpr const char* kPasteboardTypePNG = "public.png";
inline constexpr const char* kPasteboardTypeJPEG = "public.jpeg";

using PasteboardValue = std::variant<std::string, Data, std::shared_ptr<const Image>>;
using PasteboardItem = std::map<std::string, PasteboardValue>;

class Pasteboard {
public:
    static Pasteboard& general();
    // A private pasteboard (tests, or a named one).
    Pasteboard() = default;

    std::vector<PasteboardItem> items() const;
    void setItems(std::vector<PasteboardItem> items);
    void addItems(std::vector<PasteboardItem> items);
    std::size_t numberOfItems() const;
    long changeCount() const;
    // The types of the first item.
    std::vector<std::string> pasteboardTypes() const;
    bool containsPasteboardTypes(const std::vector<std::string>& types) const;

    // One value of the first item, by type. Text asked for as bytes comes as UTF-8 and an
    // image asked for as PNG or JPEG bytes comes encoded.
    std::optional<PasteboardValue> valueForPasteboardType(const std::string& type) const;
    std::optional<Data> dataForPasteboardType(const std::string& type) const;
    // Replaces everything with one item of one representation.
    void setValue(PasteboardValue value, const std::string& type);
    void setData(Data data, const std::string& type) { setValue(std::move(data), type); }

    // Conveniences over the first item (setters replace the contents with one item).
    std::optional<std::string> string() const;
    void setString(const std::string& text);
    std::vector<std::string> strings() const;
    std::shared_ptr<const Image> image() const;
    void setImage(std::shared_ptr<const Image> image);
    std::optional<std::string> url() const;
    void setURL(const std::string& url);

    // Called after every change, outside the lock.
    void setChangeHandler(std::function<void()> handler);
    // Takes what the desktop clipboard holds now, without calling the change handler.
    void setItemsFromSystem(std::vector<PasteboardItem> items);

private:
    void changed(std::unique_lock<std::mutex>& lock, bool notify = true);
    std::optional<PasteboardValue> lookUp(const PasteboardItem& item, const std::string& type) const;

    mutable std::mutex m_mutex;
    std::vector<PasteboardItem> m_items;
    long m_changeCount { 0 };
    std::function<void()> m_changeHandler;
};

}
