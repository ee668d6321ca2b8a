/*
 * Keeps the pasteboard's items under one mutex. Every change replaces or extends m_items and then
 * goes through changed(), which bumps the change count and runs the change handler after
 * unlocking. Readers mostly look at the first item through lookUp, where any text type answers for
 * another and any stored image answers for PNG or JPEG. Conversions sit on top of that: text
 * becomes bytes, images are encoded, and bytes become text or a decoded image. The general
 * pasteboard is a function-local static that registers itself with text editing on its first use,
 * and a namespace-scope constant forces that use during static initialisation.
 */
#include "platform/services/Pasteboard.h"

#include "platform/graphics/Image.h"
#include "platform/ui/TextEditing.h"

namespace platform {

namespace {

// These three types count as the same plain text for lookUp.
bool isTextType(const std::string& type)
{
    return type == kPasteboardTypeUTF8PlainText || type == kPasteboardTypePlainText || type == "public.text";
}

}

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    // Text inputs cut, copy and paste through the general pasteboard.
    static const bool serving = [] {
        // The lambdas call general() again instead of capturing the local, and the static bool's
        // initialiser makes this registration happen only on the first call.
        textediting::setTextPasteboard({ [] { return general().string(); }, [](const std::string& text) { general().setString(text); } });
        return true;
    }();
    (void)serving;
    return pasteboard;
}

namespace {

// Made at start, so that the text inputs use it before anything else asks for it.
[[maybe_unused]] const bool generalPasteboardAtStart = (Pasteboard::general(), true);

}

std::vector<PasteboardItem> Pasteboard::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void Pasteboard::setItems(std::vector<PasteboardItem> items)
{
    std::unique_lock lock(m_mutex);
    m_items = std::move(items);
    changed(lock);
}

void Pasteboard::addItems(std::vector<PasteboardItem> items)
{
    std::unique_lock lock(m_mutex);
    // Items are appended, so the first item, which the single-value readers see, stays the same
    // unless the pasteboard was empty.
    for (auto& item : items)
        m_items.push_back(std::move(item));
    changed(lock);
}

std::size_t Pasteboard::numberOfItems() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

long Pasteboard::changeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_changeCount;
}

std::vector<std::string> Pasteboard::pasteboardTypes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> types;
    if (!m_items.empty()) {
        // Only the first item's keys are listed, in the map's sorted order. An empty pasteboard
        // gives an empty list.
        for (const auto& [type, value] : m_items.front())
            types.push_back(type);
    }
    return types;
}

bool Pasteboard::containsPasteboardTypes(const std::vector<std::string>& types) const
{
    std::lock_guard lock(m_mutex);
    // Answers true when any item answers any of the types, counting lookUp's text and image
    // equivalence. An empty types list gives false.
    for (const auto& item : m_items) {
        for (const auto& type : types) {
            if (lookUp(item, type))
                return true;
        }
    }
    return false;
}

std::optional<PasteboardValue> Pasteboard::lookUp(const PasteboardItem& item, const std::string& type) const
{
    // An exact key wins. For example, the item {plain-text: "a", utf8-plain-text: "b"} gives "b"
    // when asked for utf8-plain-text. When asked for "public.text" it gives "a", because the
    // fallback takes the first text key in sorted order.
    if (auto it = item.find(type); it != item.end())
        return it->second;
    // Plain text asked for under one text type is there under the others too.
    if (isTextType(type)) {
        for (const auto& [stored, value] : item) {
            if (isTextType(stored))
                return value;
        }
    }
    // An image stored under one image type answers for the other.
    if (type == kPasteboardTypePNG || type == kPasteboardTypeJPEG) {
        for (const auto& [stored, value] : item) {
            // Any stored image pointer answers whatever key it sits under, so a JPEG request can
            // get an image stored as PNG. Raw Data under public.png does not answer a JPEG
            // request.
            if (std::holds_alternative<std::shared_ptr<const Image>>(value))
                return value;
        }
    }
    return std::nullopt;
}

std::optional<PasteboardValue> Pasteboard::valueForPasteboardType(const std::string& type) const
{
    std::lock_guard lock(m_mutex);
    if (m_items.empty())
        return std::nullopt;
    return lookUp(m_items.front(), type);
}

std::optional<Data> Pasteboard::dataForPasteboardType(const std::string& type) const
{
    auto value = valueForPasteboardType(type);
    if (!value)
        return std::nullopt;
    if (auto* bytes = std::get_if<Data>(&*value))
        return *bytes;
    if (auto* text = std::get_if<std::string>(&*value))
        return Data(text->begin(), text->end());
    // After the string and Data cases only the image alternative is left. A null image pointer
    // gives nothing.
    auto& image = std::get<std::shared_ptr<const Image>>(*value);
    if (!image)
        return std::nullopt;
    // A JPEG request encodes at quality 0.9. Any other type, including custom ones that reached an
    // image, gets PNG bytes. A failed encode gives nothing.
    auto encoded = type == kPasteboardTypeJPEG ? image->jpegData(0.9) : image->pngData();
    if (!encoded.ok())
        return std::nullopt;
    return std::move(encoded).value();
}

void Pasteboard::setValue(PasteboardValue value, const std::string& type)
{
    setItems({ PasteboardItem { { type, std::move(value) } } });
}

std::optional<std::string> Pasteboard::string() const
{
    // The lookup also finds text stored under the other text types. Data is taken as UTF-8 bytes,
    // and an image value gives nothing.
    auto value = valueForPasteboardType(kPasteboardTypeUTF8PlainText);
    if (!value)
        return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*value))
        return *text;
    if (auto* bytes = std::get_if<Data>(&*value))
        return std::string(bytes->begin(), bytes->end());
    return std::nullopt;
}

void Pasteboard::setString(const std::string& text)
{
    setValue(text, kPasteboardTypeUTF8PlainText);
}

std::vector<std::string> Pasteboard::strings() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    for (const auto& item : m_items) {
        auto value = lookUp(item, kPasteboardTypeUTF8PlainText);
        // Unlike string(), only string values are collected here. Data under a text type is
        // skipped, and items without text add nothing.
        if (value && std::holds_alternative<std::string>(*value))
            result.push_back(std::get<std::string>(*value));
    }
    return result;
}

std::shared_ptr<const Image> Pasteboard::image() const
{
    // An image stored under either image type comes back as is. Bytes stored under public.png are
    // decoded, and a decode failure gives null.
    auto value = valueForPasteboardType(kPasteboardTypePNG);
    if (!value)
        return nullptr;
    if (auto* image = std::get_if<std::shared_ptr<const Image>>(&*value))
        return *image;
    if (auto* bytes = std::get_if<Data>(&*value)) {
        auto decoded = Image::decode(*bytes);
        if (decoded.ok())
            return *decoded;
    }
    return nullptr;
}

void Pasteboard::setImage(std::shared_ptr<const Image> image)
{
    if (!image) {
        // A null image clears the pasteboard, which still counts as a change and notifies.
        setItems({});
        return;
    }
    setValue(std::move(image), kPasteboardTypePNG);
}

std::optional<std::string> Pasteboard::url() const
{
    auto value = valueForPasteboardType(kPasteboardTypeURL);
    // Only a string value counts as an address.
    if (value && std::holds_alternative<std::string>(*value))
        return std::get<std::string>(*value);
    return std::nullopt;
}

void Pasteboard::setURL(const std::string& url)
{
    // The address is also plain text, so pasting it into a text field works.
    setItems({ PasteboardItem { { kPasteboardTypeURL, url }, { kPasteboardTypeUTF8PlainText, url } } });
}

void Pasteboard::setChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_changeHandler = std::move(handler);
}

void Pasteboard::setItemsFromSystem(std::vector<PasteboardItem> items)
{
    std::unique_lock lock(m_mutex);
    m_items = std::move(items);
    // The change count still grows, but the handler is not called, so clipboard contents mirrored
    // in from the desktop are not echoed back to it.
    changed(lock, false);
}

void Pasteboard::changed(std::unique_lock<std::mutex>& lock, bool notify)
{
    ++m_changeCount;
    // The handler is copied while locked and run after unlocking. The handler can then read the
    // pasteboard again on the same non-recursive mutex, and a concurrent setChangeHandler cannot
    // replace it mid-call.
    auto handler = notify ? m_changeHandler : nullptr;
    lock.unlock();
    if (handler)
        handler();
}

}
