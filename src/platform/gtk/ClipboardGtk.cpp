/*
 * Keeps the application's pasteboard and the display's GTK clipboard in step in both directions.
 * When the pasteboard changes, publish offers its first item as a union of content providers (a
 * URI list, a string, a texture); when the clipboard changes to content that is not ours, adopt
 * reads one kind asynchronously and hands the result to the pasteboard. A generation counter,
 * bumped by every publish and adopt, makes a read that finishes after newer content drop its
 * result. Callbacks hold only weak references to the shared Impl, and the destructor cancels reads
 * still pending.
 */
#include "platform/gtk/ClipboardGtk.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/services/Pasteboard.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::gtk {

namespace {

// The picture's pixels as a texture, shared and not copied: nothing is encoded here. A program
// that pastes the picture asks for PNG, which the toolkit encodes on a thread of its own.
GdkTexture* textureOf(const Image& image)
{
    std::shared_ptr<const BitmapImage> upright = image.uprightBitmap();
    // A missing or empty bitmap gives no texture, and the caller's loop then moves on to the
    // item's next entry.
    if (!upright || upright->width() <= 0 || upright->height() <= 0)
        return nullptr;
    const auto& pixels = upright->argb32();
    // The bytes keep the raster alive for as long as the texture needs them.
    auto* kept = new std::shared_ptr<const BitmapImage>(upright);
    GBytes* bytes = g_bytes_new_with_free_func(
        pixels.data(), pixels.size(), [](gpointer raster) { delete static_cast<std::shared_ptr<const BitmapImage>*>(raster); }, kept);
    // Premultiplied ARGB words in native order are the toolkit's default memory layout.
    GdkTexture* texture
        = gdk_memory_texture_new(upright->width(), upright->height(), GDK_MEMORY_DEFAULT, bytes, std::size_t(upright->width()) * 4);
    // The texture holds its own reference to the bytes, so dropping this one leaves them alive.
    g_bytes_unref(bytes);
    return texture;
}

}

// Shared ownership lets the asynchronous callbacks hold weak references and find out whether the
// Impl still exists when they run.
struct ClipboardGtk::Impl : std::enable_shared_from_this<Impl> {
    Pasteboard& pasteboard;
    // Taken from the default display and not owned here.
    GdkClipboard* clipboard { nullptr };
    GObjectPtr<GCancellable> cancellable;
    // The provider last set on the clipboard; adopt compares it with the clipboard's content to
    // recognise the change signal that publishing itself causes.
    GObjectPtr<GdkContentProvider> ours;
    SignalConnection changedSignal;
    // Reads started for older clipboard contents are dropped when they finish.
    std::uint64_t generation { 0 };

    explicit Impl(Pasteboard& board) : pasteboard(board) { }

    // The pasteboard's first item as a clipboard content provider.
    GObjectPtr<GdkContentProvider> providerFor(const std::vector<PasteboardItem>& items)
    {
        if (items.empty())
            return {};
        std::vector<GdkContentProvider*> parts;
        const PasteboardItem& item = items.front();
        // An entry counts as text when stored either as a string or as raw bytes taken as they
        // are; any other stored kind gives nothing.
        auto textOf = [&](const char* type) -> std::optional<std::string> {
            auto it = item.find(type);
            if (it == item.end())
                return std::nullopt;
            if (auto* text = std::get_if<std::string>(&it->second))
                return *text;
            if (auto* bytes = std::get_if<Data>(&it->second))
                return std::string(bytes->begin(), bytes->end());
            return std::nullopt;
        };
        if (auto url = textOf(kPasteboardTypeURL)) {
            const std::string list = *url + "\r\n";
            GBytes* bytes = g_bytes_new(list.data(), list.size());
            parts.push_back(gdk_content_provider_new_for_bytes("text/uri-list", bytes));
            g_bytes_unref(bytes);
        }
        // The string falls back from UTF-8 plain text to plain text to the URL, so an item holding
        // only a URL still pastes as text.
        std::optional<std::string> text = textOf(kPasteboardTypeUTF8PlainText);
        if (!text)
            text = textOf(kPasteboardTypePlainText);
        if (!text)
            text = textOf(kPasteboardTypeURL);
        if (text) {
            GValue value = G_VALUE_INIT;
            g_value_init(&value, G_TYPE_STRING);
            g_value_set_string(&value, text->c_str());
            parts.push_back(gdk_content_provider_new_for_value(&value));
            g_value_unset(&value);
        }
        // Only the first entry holding an image that yields a texture is offered; the break stops
        // after it.
        for (const auto& [type, stored] : item) {
            auto* image = std::get_if<std::shared_ptr<const Image>>(&stored);
            if (!image || !*image)
                continue;
            GdkTexture* texture = textureOf(**image);
            if (!texture)
                continue;
            GValue value = G_VALUE_INIT;
            g_value_init(&value, GDK_TYPE_TEXTURE);
            // The value takes over the texture's reference, and unsetting it drops that reference
            // once the provider has the value.
            g_value_take_object(&value, texture);
            parts.push_back(gdk_content_provider_new_for_value(&value));
            g_value_unset(&value);
            break;
        }
        // An item with nothing offerable gives an empty provider, which clears the clipboard's
        // content when published.
        if (parts.empty())
            return {};
        return GObjectPtr<GdkContentProvider>::adopt(gdk_content_provider_new_union(parts.data(), parts.size()));
    }

    void publish()
    {
        ours = providerFor(pasteboard.items());
        // Bumping the generation makes any read of older foreign content still in flight drop its
        // result instead of overwriting what is published here.
        ++generation;
        gdk_clipboard_set_content(clipboard, ours.get());
    }

    void take(std::uint64_t forGeneration, std::vector<PasteboardItem> items)
    {
        // Results from a generation that is no longer current are dropped.
        if (forGeneration == generation)
            pasteboard.setItemsFromSystem(std::move(items));
    }

    // The picture kinds the application's own decoders read. Their bytes are taken as they
    // are and decoded on a worker within a page picture's limits: another program decides
    // what size a picture declares.
    static constexpr const char* kPictureTypes[] = { "image/png", "image/jpeg", "image/gif", nullptr };
    // The cap is four bytes per pixel at the page picture limit.
    static constexpr std::size_t kMaxPictureBytes = kMaxPagePicturePixels * 4;

    static bool offersPicture(GdkContentFormats* formats)
    {
        // The type list ends with a null pointer, which stops the walk.
        for (const char* const* type = kPictureTypes; *type; ++type) {
            if (gdk_content_formats_contain_mime_type(formats, *type))
                return true;
        }
        return gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE);
    }

    // Reads the clipboard's picture bytes a piece at a time, gives up on more than any
    // picture within the limits needs, then decodes elsewhere.
    void readPicture(std::uint64_t forGeneration, GObjectPtr<GInputStream> stream, std::shared_ptr<Data> bytes)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        // The raw stream pointer is taken before the owning pointer is moved into the completion,
        // which keeps the stream alive until the read finishes.
        GInputStream* from = stream.get();
        auto completion = asyncCompletion([weak, forGeneration, stream = std::move(stream), bytes](GObject*, GAsyncResult* result) mutable {
            ErrorHolder error;
            GBytes* piece = g_input_stream_read_bytes_finish(stream.get(), result, error.out());
            auto self = weak.lock();
            gsize size = 0;
            const auto* data = piece ? static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &size)) : nullptr;
            // Bytes are appended before the staleness check; if the check fails, they are simply
            // dropped with the buffer.
            if (size)
                bytes->insert(bytes->end(), data, data + size);
            if (piece)
                g_bytes_unref(piece);
            // Newer content came meanwhile: this one is of no more use.
            if (!self || isCancelled(error.error) || forGeneration != self->generation)
                return;
            // A failed read or data past the cap gives the pasteboard an empty list.
            if (!piece || bytes->size() > kMaxPictureBytes) {
                platform::log("A pasted picture could not be read or is too large; it is left out.");
                self->take(forGeneration, {});
                return;
            }
            // A non-empty piece means more may follow, so the next read is started; a zero-size
            // piece marks the end of the stream and leads to decoding.
            if (size) {
                self->readPicture(forGeneration, std::move(stream), std::move(bytes));
                return;
            }
            Image::decodeElsewhere(std::move(*bytes), PictureUse::Page, weak, [weak, forGeneration](std::shared_ptr<Image> picture) {
                auto self = weak.lock();
                if (!self)
                    return;
                std::vector<PasteboardItem> items;
                // A picture that fails to decode leaves the list empty, so the pasteboard still
                // gets an answer for this generation.
                if (picture)
                    items.push_back({ { kPasteboardTypePNG, std::shared_ptr<const Image>(std::move(picture)) } });
                self->take(forGeneration, std::move(items));
            });
        });
        // Each read asks for at most 1 << 20, that is 1048576, bytes.
        g_input_stream_read_bytes_async(from, 1 << 20, G_PRIORITY_DEFAULT, cancellable.get(), completion.callback, completion.data);
    }

    // Another program's content, read by kind.
    void adopt()
    {
        // The change signal caused by our own publish is ignored while the clipboard still holds
        // our provider.
        if (ours && gdk_clipboard_get_content(clipboard) == ours.get())
            return;
        ours.reset();
        // The new generation both marks this read and makes earlier reads stale.
        const std::uint64_t expected = ++generation;
        GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
        std::weak_ptr<Impl> weak = weak_from_this();
        // A URI list is preferred over a picture and text; only the first file's URI is kept,
        // stored both as a URL and as UTF-8 text.
        if (gdk_content_formats_contain_mime_type(formats, "text/uri-list")) {
            auto completion = asyncCompletion([weak, expected](GObject* source, GAsyncResult* result) {
                ErrorHolder error;
                const GValue* value = gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, error.out());
                auto self = weak.lock();
                if (!self || isCancelled(error.error))
                    return;
                std::vector<PasteboardItem> items;
                if (value && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
                    GSList* files = static_cast<GSList*>(g_value_get_boxed(value));
                    if (files) {
                        char* uri = g_file_get_uri(G_FILE(files->data));
                        items.push_back({ { kPasteboardTypeURL, std::string(uri) }, { kPasteboardTypeUTF8PlainText, std::string(uri) } });
                        g_free(uri);
                    }
                }
                self->take(expected, std::move(items));
            });
            gdk_clipboard_read_value_async(
                clipboard, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, cancellable.get(), completion.callback, completion.data);
        } else if (offersPicture(formats)) {
            auto completion = asyncCompletion([weak, expected](GObject* source, GAsyncResult* result) {
                ErrorHolder error;
                GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, error.out());
                auto self = weak.lock();
                // On a lost Impl or a cancelled read, the stream, owned by this callback, is
                // released here.
                if (!self || isCancelled(error.error)) {
                    if (stream)
                        g_object_unref(stream);
                    return;
                }
                if (!stream) {
                    self->take(expected, {});
                    return;
                }
                self->readPicture(expected, GObjectPtr<GInputStream>::adopt(stream), std::make_shared<Data>());
            });
            // The picture types are passed as GDK's mime type array, which ends at the same null
            // pointer.
            gdk_clipboard_read_async(clipboard, const_cast<const char**>(kPictureTypes), G_PRIORITY_DEFAULT, cancellable.get(),
                completion.callback, completion.data);
        } else if (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) || gdk_content_formats_contain_mime_type(formats, "text/plain")
            || gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8")) {
            auto completion = asyncCompletion([weak, expected](GObject* source, GAsyncResult* result) {
                ErrorHolder error;
                char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, error.out());
                auto self = weak.lock();
                if (self && !isCancelled(error.error)) {
                    std::vector<PasteboardItem> items;
                    if (text)
                        items.push_back({ { kPasteboardTypeUTF8PlainText, std::string(text) } });
                    self->take(expected, std::move(items));
                }
                g_free(text);
            });
            gdk_clipboard_read_text_async(clipboard, cancellable.get(), completion.callback, completion.data);
        } else {
            // Content offering none of the kinds read here gives the pasteboard an empty list at
            // once.
            take(expected, {});
        }
    }
};

ClipboardGtk::ClipboardGtk(Pasteboard& pasteboard) : m_impl(std::make_shared<Impl>(pasteboard))
{
    Impl& impl = *m_impl;
    // The display's clipboard is fetched before the signal is connected and before the first adopt
    // uses it.
    impl.clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    impl.cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    std::weak_ptr<Impl> weak = m_impl;
    // Every clipboard change goes to adopt, which filters out the changes publish causes.
    impl.changedSignal = connectSignal(impl.clipboard, "changed", std::function<void(GdkClipboard*)>([weak](GdkClipboard*) {
        if (auto self = weak.lock())
            self->adopt();
    }));
    pasteboard.setChangeHandler([weak] {
        // The pasteboard may change on any thread; the clipboard is the main thread's.
        RunLoop::main()->post([weak] {
            if (auto self = weak.lock())
                self->publish();
        });
    });
    // Reads whatever the clipboard holds when the object is made.
    impl.adopt();
}

ClipboardGtk::~ClipboardGtk()
{
    // Pasteboard notifications are stopped first, then the clipboard signal, then reads in flight
    // are cancelled; a publish already posted finds its weak reference expired once the Impl is
    // gone.
    m_impl->pasteboard.setChangeHandler({});
    m_impl->changedSignal.disconnect();
    g_cancellable_cancel(m_impl->cancellable.get());
}

}
