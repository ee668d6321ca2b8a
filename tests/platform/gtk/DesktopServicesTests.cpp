/*
 * Drives the desktop services the application relies on, the clipboard, the cookie store, the
 * print dialog, the file chooser, alerts and action sheets, and mail, by acting on the GTK objects
 * as a person or another program would. The fixture builds a window holding a root controller's
 * view; show() puts it on screen, and waitFor turns the backend's run loop until a condition holds
 * or the time runs out, so every check polls for the application-side result. The services are
 * shared, the general pasteboard, the cookie jar, the print controller and the settings, so tests
 * reset or remove what they set.
 */
#include "support/gui/GuiTestSupport.h"

#include "peers/OriginServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/DesktopServices.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/net/CookieJar.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/PrintInteractionController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <functional>

using namespace platform;
using platform::gtk::DesktopBackend;

namespace {

// The default limit, in seconds, for waitFor; a condition not met by then returns false and fails
// the check that wraps it.
constexpr double kServicesWait = 20;

class DesktopServicesTest : public ::testing::Test {
protected:
    // Builds the window with the root controller's view in it but leaves it off screen: tests add
    // their own views first and then call show().
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        backend = std::make_unique<DesktopBackend>();
        window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
        window->setBackgroundColor(Color::white());
        root = std::make_shared<ViewController>();
        window->addSubview(root->view());
    }

    // Shows the window and waits for its first drawn frame; a timeout only marks the test failed
    // and still returns the window, so the test goes on.
    gtk::WindowGtk& show()
    {
        auto& shown = backend->show(window);
        EXPECT_TRUE(waitFor([&] { return shown.framesDrawn() > 0; }));
        return shown;
    }

    // Returns whether done came true within the time; the GLib callbacks these tests wait on are
    // delivered while this turns the run loop.
    bool waitFor(const std::function<bool()>& done, double seconds = kServicesWait) { return backend->runLoop().runUntil(done, seconds); }

    // Reads the desktop clipboard's text as another program would; the result is nullopt when the
    // clipboard holds no text, the read fails, or the wait runs out.
    std::optional<std::string> clipboardText()
    {
        struct Read {
            bool done { false };
            std::optional<std::string> text;
        };
        // The callback gets its own heap-held shared_ptr to the Read, so a read that finishes
        // after this function has given up still writes into a live Read before deleting that
        // copy.
        auto read = std::make_shared<Read>();
        gdk_clipboard_read_text_async(
            gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* target = static_cast<std::shared_ptr<Read>*>(data);
                // A null result, for no text or an error, leaves text unset but still marks the
                // read done, so the wait ends.
                if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                    (*target)->text = text;
                    g_free(text);
                }
                (*target)->done = true;
                delete target;
            },
            new std::shared_ptr<Read>(read));
        waitFor([&] { return read->done; });
        return read->text;
    }

    std::unique_ptr<DesktopBackend> backend;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

// Wraps raw bytes as clipboard content of the given MIME type; this function drops its reference
// to the GBytes, and the caller owns the returned provider.
GdkContentProvider* bytesProvider(const char* mimeType, const std::string& bytes)
{
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mimeType, data);
    g_bytes_unref(data);
    return provider;
}

}

// The pasteboard is the desktop clipboard both ways: what the application copies another
// program can paste, and what another program copies (text, an address, a picture) the
// application pastes; content of an unknown kind is ignored.
TEST_F(DesktopServicesTest, ThePasteboardIsTheDesktopClipboard)
{
    // Each setter replaces the clipboard: after setURL the clipboard's text is the address itself.
    auto& pasteboard = Pasteboard::general();
    pasteboard.setString("from the application");
    EXPECT_TRUE(waitFor([&] { return clipboardText() == std::optional<std::string>("from the application"); }));
    pasteboard.setURL("https://example.org/shared");
    EXPECT_TRUE(waitFor([&] { return clipboardText() == std::optional<std::string>("https://example.org/shared"); }));

    // Each case puts one kind of content on the clipboard as another program would; arrived tells
    // when the pasteboard reads back what that case expects.
    struct Case {
        const char* kind;
        std::function<GdkContentProvider*()> provider;
        std::function<bool()> arrived;
    };
    const Case cases[] = {
        { "text", [] { return gdk_content_provider_new_typed(G_TYPE_STRING, "from elsewhere"); },
            [&] { return pasteboard.string() == std::optional<std::string>("from elsewhere"); } },
        { "address", [] { return bytesProvider("text/uri-list", "https://example.org/page\r\n"); },
            [&] { return pasteboard.url() == std::optional<std::string>("https://example.org/page"); } },
        { "picture",
            [] {
                // A 4 by 3 red picture, encoded as PNG and decoded by GDK into a texture, so the
                // clipboard offers a texture rather than bytes.
                auto context = BitmapContext::createForImage({ 4, 3 });
                context->setFillColor(Color::redColor());
                context->fillRect(Rect(0, 0, 4, 3));
                auto png = context->makeUIImage()->pngData();
                GBytes* bytes = g_bytes_new(png->data(), png->size());
                GdkTexture* texture = gdk_texture_new_from_bytes(bytes, nullptr);
                g_bytes_unref(bytes);
                GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_TEXTURE, texture);
                g_object_unref(texture);
                return provider;
            },
            [&] {
                auto image = pasteboard.image();
                return image && image->size() == Size { 4, 3 };
            } },
        // The bytes themselves are decoded, by the application's decoders: a photo's turn
        // survives, and a picture declaring more pixels than a page picture may have is
        // refused before anything is allocated for it.
        { "turned photo",
            [] {
                // Encoded with the Right orientation, so the 4 by 3 pixels read back as a 3 by 4
                // picture only when the decoder applies the turn the JPEG carries.
                auto context = BitmapContext::createForImage({ 4, 3 });
                context->setFillColor(Color::redColor());
                context->fillRect(Rect(0, 0, 4, 3));
                auto jpeg = Image::withBitmap(context->makeUIImage()->bitmap(), 1, ImageOrientation::Right)->jpegData(0.9);
                return bytesProvider("image/jpeg", std::string(jpeg->begin(), jpeg->end()));
            },
            [&] {
                auto image = pasteboard.image();
                return image && image->size() == Size { 3, 4 };
            } },
        { "picture declaring too many pixels",
            [] {
                // Starts from a valid 1 by 1 PNG and rewrites only its header's size, so
                // everything else still decodes.
                auto context = BitmapContext::createForImage({ 1, 1 });
                auto png = *context->makeUIImage()->pngData();
                // The header's width and height (after the signature, length and type) and
                // its checksum over type and data.
                auto put32 = [&](std::size_t at, std::uint32_t value) {
                    for (int i = 0; i < 4; ++i)
                        png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
                };
                // Offsets 16 and 20 follow the 8-byte signature and the header's 4-byte length and
                // 4-byte type; put32 writes most significant byte first, so 9000, which is 0x2328,
                // becomes 00 00 23 28.
                put32(16, 9000);
                put32(20, 9000);
                // The CRC-32 PNG chunks carry, computed bit by bit over bytes 12 to 28, the 4-byte
                // type and 13 data bytes, starting from all ones and complemented at the end; a
                // stale checksum would get the picture refused as damaged rather than for its
                // size.
                std::uint32_t crc = 0xFFFFFFFFu;
                for (std::size_t i = 12; i < 29; ++i) {
                    crc ^= png[i];
                    for (int bit = 0; bit < 8; ++bit)
                        crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
                }
                // The checksum follows the header data, at offset 29.
                put32(29, ~crc);
                return bytesProvider("image/png", std::string(png.begin(), png.end()));
            },
            [&] { return pasteboard.numberOfItems() == 0; } },
        { "unknown kind", [] { return bytesProvider("application/x-unknown-kind", "\x01\x02"); },
            [&] { return pasteboard.numberOfItems() == 0; } },
    };
    // Each case starts from the application's own stale string, awaited on the clipboard, so a
    // check that the pasteboard holds no items passes only once the foreign content has replaced
    // it and been refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        pasteboard.setString("stale");
        ASSERT_TRUE(waitFor([&] { return clipboardText() == std::optional<std::string>("stale"); }));
        GdkContentProvider* provider = c.provider();
        // The test drops its own reference as soon as the clipboard has the provider.
        gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), provider);
        g_object_unref(provider);
        EXPECT_TRUE(waitFor(c.arrived));
    }
}

// One cookie store: what a page's server and its script set is in the jar, what the
// application stores there the page sees, and deleting the jar's cookies empties the page's.
TEST_F(DesktopServicesTest, PagesAndTheApplicationShareOneCookieStore)
{
    // The shared jar is emptied first so the checks below see only cookies this test makes.
    auto& jar = net::CookieJar::shared();
    jar.removeAll();
    peers::OriginServer server;
    // One answer sets a cookie two ways: a Set-Cookie header from the server, and a
    // document.cookie assignment in the page's script.
    server.route("/set",
        peers::Answer::text("<html><body><script>document.cookie = 'fromScript=2; path=/';</script></body></html>", "text/html")
            .header("Set-Cookie", "fromServer=1; Path=/"));
    auto web = WebView::create(Rect(0, 0, 400, 300));
    root->view()->addSubview(web);
    show();
    // The backend must report the cookie store settled before the first load.
    ASSERT_TRUE(waitFor([&] { return backend->cookiesSettled(); }));

    web->loadRequest(net::URLRequest(*net::URL::parse(server.url("/set"))));
    // True when the jar holds a cookie of that name, whatever its value or domain.
    auto jarHas = [&](const std::string& name) {
        auto cookies = jar.cookies();
        return std::any_of(cookies.begin(), cookies.end(), [&](const net::Cookie& c) { return c.name == name; });
    };
    EXPECT_TRUE(waitFor([&] { return jarHas("fromServer") && jarHas("fromScript"); })) << "the page's cookies reach the jar";

    net::Cookie fromApplication;
    fromApplication.name = "fromApp";
    fromApplication.value = "3";
    fromApplication.domain = "127.0.0.1";
    jar.setCookie(fromApplication);
    // Runs script in the page on each call, so the waits below poll the page's own view of its
    // cookies.
    auto pageCookies = [&] { return web->stringByEvaluatingJavaScriptFromString("document.cookie"); };
    EXPECT_TRUE(waitFor([&] { return pageCookies().find("fromApp=3") != std::string::npos; })) << pageCookies();

    // Emptying the jar must reach the page: the wait needs the store settled and an empty
    // document.cookie, and the jar must then still be empty, so nothing flowed back in from the
    // page.
    jar.removeAll();
    EXPECT_TRUE(waitFor([&] { return backend->cookiesSettled() && pageCookies().empty(); })) << pageCookies();
    EXPECT_TRUE(jar.cookies().empty()) << "nothing came back from the page";
}

// Printing shows the desktop's print dialog over the window: cancelled it prints nothing,
// and with the file printer the pages become the file chosen there.
TEST_F(DesktopServicesTest, PrintingShowsThePrintDialog)
{
    show();
    auto& printer = PrintInteractionController::shared();
    // The controller is shared and keeps its print info, formatter and item between presentations,
    // so each print test sets all three.
    printer.setPrintInfo({ PrintOutputType::General, "Notes" });
    printer.setPrintFormatter(std::make_shared<SimpleTextPrintFormatter>("A page to print.", Font("Helvetica", 14)));
    printer.setPrintingItem(nullptr);

    std::optional<std::pair<bool, bool>> reported; // completed, with an error
    auto completion = [&](PrintInteractionController&, bool completed, const std::optional<Error>& error) {
        reported = std::pair(completed, error.has_value());
    };
    // The dialog is read at once on the next line, so presentAnimated must have opened it before
    // returning.
    ASSERT_TRUE(printer.presentAnimated(true, completion));
    auto* dialog = static_cast<GObject*>(gtk::DesktopServices::currentDialog());
    ASSERT_TRUE(dialog && GTK_IS_PRINT_UNIX_DIALOG(dialog));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), backend->windowFor(window)->nativeWindow());
    // Cancel as a person would press it: the completion must then report not completed and no
    // error, and the services must hold no dialog.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(waitFor([&] { return reported.has_value(); }));
    EXPECT_EQ(*reported, std::pair(false, false));
    EXPECT_FALSE(gtk::DesktopServices::currentDialog());

    // A file left from an earlier run is removed, so the PDF check below reads only what this
    // print wrote.
    const std::string output = Folders::temporary() + "/printed-by-dialog.pdf";
    (void)FileManager::removeItem(output);
    reported.reset();
    ASSERT_TRUE(printer.presentAnimated(true, completion));
    dialog = static_cast<GObject*>(gtk::DesktopServices::currentDialog());
    ASSERT_TRUE(dialog);
    // Settings that pick GTK's file printer and point it at the output path, as a file URI, in PDF
    // format, handed to the dialog as a person's choices.
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    char* uri = g_filename_to_uri(output.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_unix_dialog_set_settings(GTK_PRINT_UNIX_DIALOG(dialog), settings);
    g_object_unref(settings);
    // The dialog's printer list fills asynchronously, so OK is only pressed once the file printer
    // is actually selected.
    ASSERT_TRUE(waitFor([&] {
        GtkPrinter* chosen = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
        return chosen && std::string(gtk_printer_get_name(chosen)) == "Print to File";
    })) << "the file printer is offered";
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    ASSERT_TRUE(waitFor([&] { return reported.has_value(); }));
    EXPECT_EQ(*reported, std::pair(true, false));
    auto written = FileManager::readText(output);
    ASSERT_TRUE(written.ok());
    // rfind at position 0 checks that the file begins with the PDF header.
    EXPECT_EQ(written->rfind("%PDF", 0), 0u);
}

namespace {

// Selects the row of the print dialog's list of printers that holds the printer named so,
// as a click on it does; false while the list does not hold it yet.
bool selectPrinterRow(GtkWidget* widget, const std::string& name)
{
    // Searches depth first: a column view's rows are checked here, then each child in turn, so the
    // printer list is found wherever the dialog nests it.
    if (GTK_IS_COLUMN_VIEW(widget)) {
        GtkSelectionModel* rows = gtk_column_view_get_model(GTK_COLUMN_VIEW(widget));
        const guint count = rows ? g_list_model_get_n_items(G_LIST_MODEL(rows)) : 0;
        for (guint index = 0; index < count; ++index) {
            // Each item comes back as a new reference, released before the search goes on, whether
            // or not it matched.
            GObject* item = G_OBJECT(g_list_model_get_item(G_LIST_MODEL(rows), index));
            const bool found = item && GTK_IS_PRINTER(item) && name == gtk_printer_get_name(GTK_PRINTER(item));
            if (item)
                g_object_unref(item);
            // Selects that row alone, the TRUE clearing any other selection, as a click does.
            if (found)
                return gtk_selection_model_select_item(rows, index, TRUE);
        }
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (selectPrinterRow(child, name))
            return true;
    }
    return false;
}

}

// The dialog's own file printer, chosen in its list of printers, offers a file named
// after the job in the documents folder, not in the folder the program started in; printed
// there, the pages land in that file.
TEST_F(DesktopServicesTest, PrintToFileOffersTheDocumentsFolder)
{
    show();
    auto& printer = PrintInteractionController::shared();
    // The job name names the offered file: "Trip notes" is expected back as "Trip notes.pdf".
    printer.setPrintInfo({ PrintOutputType::General, "Trip notes" });
    printer.setPrintFormatter(std::make_shared<SimpleTextPrintFormatter>("A page to print.", Font("Helvetica", 14)));
    printer.setPrintingItem(nullptr);
    std::optional<bool> completed;
    ASSERT_TRUE(
        printer.presentAnimated(true, [&](PrintInteractionController&, bool done, const std::optional<Error>&) { completed = done; }));
    auto* dialog = GTK_PRINT_UNIX_DIALOG(gtk::DesktopServices::currentDialog());
    ASSERT_TRUE(dialog);
    auto selectedPrinter = [&] {
        GtkPrinter* chosen = gtk_print_unix_dialog_get_selected_printer(dialog);
        return chosen ? std::string(gtk_printer_get_name(chosen)) : std::string();
    };
    // The file printer's row is picked in the dialog's list of printers, as a click does.
    ASSERT_TRUE(waitFor([&] { return selectPrinterRow(GTK_WIDGET(dialog), "Print to File") || selectedPrinter() == "Print to File"; }))
        << "the file printer is listed";
    // Selecting the row and the dialog choosing that printer can land on different turns, so the
    // choice is awaited on its own.
    ASSERT_TRUE(waitFor([&] { return selectedPrinter() == "Print to File"; })) << "the file printer is chosen";
    // The file the dialog's file printer shows, read back from the dialog.
    std::string offered;
    // Polled until the dialog names a file; each call returns a fresh settings object, released
    // after reading.
    ASSERT_TRUE(waitFor([&] {
        GtkPrintSettings* now = gtk_print_unix_dialog_get_settings(dialog);
        const char* uri = gtk_print_settings_get(now, GTK_PRINT_SETTINGS_OUTPUT_URI);
        if (char* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr) {
            offered = path;
            g_free(path);
        }
        g_object_unref(now);
        return !offered.empty();
    })) << "the file printer names a file";
    // weakly_canonical resolves links and dots even where part of a path does not exist, so the
    // folders compare by place, not by spelling.
    const std::string documents = std::filesystem::weakly_canonical(Folders::documents()).string();
    EXPECT_EQ(std::filesystem::weakly_canonical(std::filesystem::path(offered).parent_path()).string(), documents);
    EXPECT_EQ(std::filesystem::path(offered).filename().string(), "Trip notes.pdf");
    // Without this the check above could not tell the documents folder from the starting folder.
    EXPECT_NE(std::filesystem::weakly_canonical(std::filesystem::current_path()).string(), documents)
        << "the folder the program started in is another";

    (void)FileManager::removeItem(offered);
    // The offered file was removed just before, so the PDF read after the answer comes from this
    // print.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    ASSERT_TRUE(waitFor([&] { return completed.has_value(); }));
    EXPECT_TRUE(*completed);
    auto written = FileManager::readText(offered);
    ASSERT_TRUE(written.ok()) << offered;
    EXPECT_EQ(written->rfind("%PDF", 0), 0u);
}

// A picker that appears opens the desktop's file chooser in the photo library's folder;
// the file chosen there is the picture picked.
TEST_F(DesktopServicesTest, ThePhotoPickerIsTheDesktopFileChooser)
{
    show();
    // A 5 by 5 blue picture saved into the photo library; picture holds its path, which the
    // chooser must hand back.
    auto picture = PhotoLibrary::writeImage(*[] {
        auto context = BitmapContext::createForImage({ 5, 5 });
        context->setFillColor(Color::blueColor());
        context->fillRect(Rect(0, 0, 5, 5));
        return context->makeUIImage();
    }());
    ASSERT_TRUE(picture.ok());
    // Records the picked reference URL or a cancel; the test expects a pick and no cancel.
    struct Delegate final : ImagePickerDelegate {
        void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerMediaInfo& info) override
        {
            picked = info.referenceURL;
        }
        void imagePickerControllerDidCancel(ImagePickerController&) override { cancelled = true; }
        std::string picked;
        bool cancelled { false };
    };
    auto delegate = std::make_shared<Delegate>();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setDelegate(delegate);
    // Presenting the picker is what opens the desktop chooser, which may appear on a later turn.
    root->presentModalViewController(picker, false);
    ASSERT_TRUE(waitFor([&] { return gtk::DesktopServices::currentDialog() != nullptr; }));
    auto* chooser = static_cast<GObject*>(gtk::DesktopServices::currentDialog());
    ASSERT_TRUE(GTK_IS_FILE_CHOOSER_NATIVE(chooser));
    // Takes ownership of the GFile it is given and yields its local path, or an empty string for
    // no file or one without a local path.
    auto pathOf = [](GFile* file) {
        std::string path;
        if (char* local = file ? g_file_get_path(file) : nullptr) {
            path = local;
            g_free(local);
        }
        if (file)
            g_object_unref(file);
        return path;
    };
    // A person chooses once the chooser shows its folder, and answers once it shows the
    // file chosen: the chooser drops a file chosen while its folder still loads, and
    // selects asynchronously.
    ASSERT_TRUE(waitFor([&] { return pathOf(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser))) == PhotoLibrary::folder(); }))
        << "the chooser opens in the photo library's folder";
    // The folder may still be loading when its name shows, and a choice made then is
    // dropped: when the chooser still shows nothing a second later, choose again, as a
    // person would. Each choice restarts the chooser's own work, so not more often.
    auto chosenAt = std::chrono::steady_clock::time_point();
    // chosenAt starts at the clock's epoch, so the first pass is more than a second past it and
    // chooses at once; later passes choose again only after a second with the file still not
    // shown.
    ASSERT_TRUE(waitFor([&] {
        if (pathOf(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser))) == *picture)
            return true;
        if (std::chrono::steady_clock::now() - chosenAt > std::chrono::seconds(1)) {
            GFile* file = g_file_new_for_path(picture->c_str());
            gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file, nullptr);
            g_object_unref(file);
            chosenAt = std::chrono::steady_clock::now();
        }
        return false;
    })) << "the chooser shows the file chosen";
    // The accept is emitted as the chooser's own response signal, as its open button would give
    // it.
    g_signal_emit_by_name(chooser, "response", GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(waitFor([&] { return !delegate->picked.empty(); }));
    EXPECT_EQ(delegate->picked, "file://" + *picture);
    EXPECT_FALSE(delegate->cancelled);
}

// Alerts are dialogs over the window and action sheets popovers at their place; a click on
// a button is the model's tap, and closing a sheet's popover elsewhere its tap outside.
TEST_F(DesktopServicesTest, AlertsAndActionSheetsShowOverTheWindow)
{
    auto& shown = show();
    // Logs each call as its kind and button index, so one vector shows the alert's and the sheet's
    // taps in order.
    struct Delegate final : AlertViewDelegate, ActionSheetDelegate {
        void alertView_clickedButtonAtIndex(AlertView&, int index) override { log.push_back("alert " + std::to_string(index)); }
        void actionSheet_clickedButtonAtIndex(ActionSheet&, int index) override { log.push_back("sheet " + std::to_string(index)); }
        std::vector<std::string> log;
    };
    auto delegate = std::make_shared<Delegate>();
    // "OK" is the cancel button and "Retry" the one other; showing goes through a posted task, on
    // a turn of the run loop.
    auto alert = AlertView::create("Tellora Alert", "Not connected to the Internet.", delegate, std::string("OK"), { "Retry" });
    RunLoop::main()->post([&] { alert->show(); });
    ASSERT_TRUE(waitFor([&] { return shown.shownPanels().size() == 1; }));
    auto* dialog = static_cast<GtkWidget*>(shown.shownPanels()[0]);
    EXPECT_TRUE(GTK_IS_WINDOW(dialog) && gtk_widget_get_visible(dialog));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), shown.nativeWindow());
    // The dialog's second button is "Retry".
    std::vector<GtkWidget*> buttons;
    // Collects buttons depth first in tree order, so buttons[1] is the second button the dialog
    // holds.
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget))
            buttons.push_back(widget);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            collect(child);
    };
    collect(dialog);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(buttons[1])), "Retry");
    // Activating the button stands for a click: the alert must close, report index 1, and no
    // longer be visible.
    gtk_widget_activate(buttons[1]);
    EXPECT_TRUE(waitFor([&] { return shown.shownPanels().empty(); }));
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "alert 1" }));
    EXPECT_FALSE(alert->isVisible());

    auto sheet = ActionSheet::create("Link", delegate);
    sheet->addButtonWithTitle("Open");
    sheet->addButtonWithTitle("Copy");
    RunLoop::main()->post([&] { sheet->showFromRect(Rect(100, 100, 50, 20), window, true); });
    ASSERT_TRUE(waitFor([&] { return shown.shownPanels().size() == 1; }));
    auto* popover = static_cast<GtkWidget*>(shown.shownPanels()[0]);
    ASSERT_TRUE(GTK_IS_POPOVER(popover));
    GdkRectangle pointing {};
    // The popover points at the rect the sheet was shown from: its origin, 100 and 100, comes back
    // as the pointing rect's x and y.
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &pointing));
    EXPECT_EQ(pointing.x, 100);
    EXPECT_EQ(pointing.y, 100);
    // Closing the popover other than by its buttons reaches the delegate as index -1.
    gtk_popover_popdown(GTK_POPOVER(popover));
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible() && shown.shownPanels().empty(); }));
    EXPECT_EQ(delegate->log.back(), "sheet -1") << "closed elsewhere: the tap outside";
}

// An alert or sheet shown or dismissed outside a turn of the run loop (no frame asked for)
// opens and closes at once: the waits below serve GLib alone, never a turn.
TEST_F(DesktopServicesTest, PanelsComeAndGoOutsideTheRunLoopsTurns)
{
    auto& shown = show();
    // Neither panel has a delegate, so only the window's list of shown panels tells whether each
    // opened and closed.
    auto alert = AlertView::create("Saved", "The page was kept.", std::weak_ptr<AlertViewDelegate>(), std::string("OK"), {});
    auto sheet = ActionSheet::create("Link", std::weak_ptr<ActionSheetDelegate>());
    sheet->addButtonWithTitle("Open");
    const std::vector<std::pair<const char*, std::function<void(bool)>>> panels {
        { "an alert", [&](bool show) { show ? alert->show() : alert->dismissWithClickedButtonIndex(0, false); } },
        { "a sheet",
            [&](bool show) {
                show ? sheet->showFromRect(Rect(100, 100, 50, 20), window, true) : sheet->dismissWithClickedButtonIndex(-1, false);
            } },
    };
    // Each panel is shown and dismissed straight from the test body rather than from a posted
    // task, and waitNested polls without a turn, so the panel list must change by GLib's work
    // alone.
    for (const auto& [what, showOrDismiss] : panels) {
        showOrDismiss(true);
        EXPECT_TRUE(gtk::waitNested([&] { return shown.shownPanels().size() == 1; }, kServicesWait)) << what << " opens";
        showOrDismiss(false);
        EXPECT_TRUE(gtk::waitNested([&] { return shown.shownPanels().empty(); }, kServicesWait)) << what << " closes";
    }
}

// A sheet opened at the window's right edge is measured only once it is laid out, never
// as the empty frame it has for a moment after it opens, and then lies inside the window.
TEST_F(DesktopServicesTest, ASheetAtTheEdgeIsMeasuredLaidOutAndInside)
{
    auto& shown = show();
    auto sheet = ActionSheet::create("A link near the edge", std::weak_ptr<ActionSheetDelegate>());
    sheet->addButtonWithTitle("Open in a new pane");
    sheet->addButtonWithTitle("Copy");
    // The sheet is shown from a 4-point rect ending 2 points short of the right edge: in the
    // 768-wide window it spans 762 to 766, so a sheet placed there would overhang unless moved.
    const double right = window->bounds().width();
    RunLoop::main()->post([&] { sheet->showFromRect(Rect(right - 6, 100, 4, 20), window, true); });
    std::vector<Rect> first;
    // Keeps the first non-empty list of measured frames, which must already have the laid-out
    // size, more than 60 by 40.
    ASSERT_TRUE(waitFor([&] { return !(first = shown.popUpFrames()).empty(); })) << "the sheet is measured";
    EXPECT_GT(first[0].width(), 60) << "measured laid out, not as the frame before its layout";
    EXPECT_GT(first[0].height(), 40);
    // Inside across: the part of the frame within the shown area is as wide as the frame, give or
    // take half a point.
    EXPECT_TRUE(waitFor([&] {
        const auto frames = shown.popUpFrames();
        const Rect area = shown.shownArea();
        return frames.size() == 1 && frames[0].intersection(area).width() >= frames[0].width() - 0.5;
    })) << "the sheet moves inside the window";
    // Dismissed from a posted task, with index -1 and no animation.
    RunLoop::main()->post([&] { sheet->dismissWithClickedButtonIndex(-1, false); });
    EXPECT_TRUE(waitFor([&] { return shown.shownPanels().empty(); })) << "dismissed, the sheet closes";
}

// The views a sheet holds lie under its title and buttons: a picture that fills the sheet
// shows around the title and between the buttons, and the buttons stay on top of it.
TEST_F(DesktopServicesTest, AnActionSheetDrawsItsPictureUnderItsButtons)
{
    auto& shown = show();
    // The tile's fill colour, 0x20, 0xC0 and 0x40 with full alpha, packed as one downloaded pixel
    // for isGreen to compare byte by byte.
    constexpr std::uint32_t green = 0xFF20C040;
    auto tile = BitmapContext::createForImage({ 8, 8 });
    tile->setFillColor(Color::rgb(0x20 / 255.0, 0xC0 / 255.0, 0x40 / 255.0));
    tile->fillRect(Rect(0, 0, 8, 8));
    auto backdrop = std::make_shared<ImageView>(tile->makeUIImage());
    // Flexible width and height let the picture follow the sheet's size, which the far-edge check
    // below depends on.
    backdrop->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto sheet = ActionSheet::create("Share with...", std::weak_ptr<ActionSheetDelegate>());
    sheet->addButtonWithTitle("Mail");
    sheet->addButtonWithTitle("Cancel");
    sheet->addSubview(backdrop);
    RunLoop::main()->post([&] { sheet->showFromRect(Rect(100, 100, 50, 20), window, true); });
    ASSERT_TRUE(waitFor([&] { return shown.shownPanels().size() == 1; }));
    auto* popover = static_cast<GtkWidget*>(shown.shownPanels()[0]);
    GtkWidget* body = gtk_popover_get_child(GTK_POPOVER(popover));
    // The body must be mapped and have a width before its buttons are measured and it is drawn.
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(body) && gtk_widget_get_width(body) > 0; }));
    std::vector<GtkWidget*> buttons;
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget))
            buttons.push_back(widget);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            collect(child);
    };
    collect(body);
    ASSERT_EQ(buttons.size(), 2u);

    // The sheet's body as GTK draws it, in its own coordinates.
    const int width = gtk_widget_get_width(body), height = gtk_widget_get_height(body);
    // Draws the body through a widget paintable into a snapshot and renders that with the window's
    // own renderer, so the pixels are as GTK shows them.
    GdkPaintable* paintable = gtk_widget_paintable_new(body);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(node);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(body)), node, &viewport);
    gsk_render_node_unref(node);
    ASSERT_TRUE(texture);
    const int pixelWidth = gdk_texture_get_width(texture);
    // Device pixels per point: a body 200 points wide rendered into a 400-pixel texture gives a
    // scale of 2.
    const double scale = double(pixelWidth) / width;
    std::vector<std::uint32_t> pixels(std::size_t(pixelWidth) * std::size_t(gdk_texture_get_height(texture)));
    // Rows are downloaded tightly packed at 4 bytes a pixel, so the stride is pixelWidth times 4.
    gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), std::size_t(pixelWidth) * 4);
    g_object_unref(texture);
    // Maps a point in body coordinates to its pixel by scaling and truncating: at scale 2, point
    // (1, 1) is pixel (2, 2), index 2 * pixelWidth + 2.
    auto pixelAt = [&](double x, double y) { return pixels[std::size_t(y * scale) * std::size_t(pixelWidth) + std::size_t(x * scale)]; };
    // Each of the four bytes may differ from the tile colour by at most 2, allowing for rounding
    // in the render.
    auto isGreen = [&](std::uint32_t pixel) {
        for (int shift : { 0, 8, 16, 24 }) {
            if (std::abs(int((pixel >> shift) & 0xFF) - int((green >> shift) & 0xFF)) > 2)
                return false;
        }
        return true;
    };
    graphene_rect_t first {}, second {};
    ASSERT_TRUE(gtk_widget_compute_bounds(buttons[0], body, &first));
    ASSERT_TRUE(gtk_widget_compute_bounds(buttons[1], body, &second));
    // Midway between the first button's bottom and the second's top: with the first ending at 40
    // and the second starting at 48, gapY is 44.
    const double gapY = (first.origin.y + first.size.height + second.origin.y) / 2;
    ASSERT_GT(second.origin.y, first.origin.y + first.size.height) << "the buttons stand apart";
    EXPECT_TRUE(isGreen(pixelAt(1, 1))) << std::hex << pixelAt(1, 1) << ": beside the title";
    EXPECT_TRUE(isGreen(pixelAt(width / 2.0, gapY))) << std::hex << pixelAt(width / 2.0, gapY) << ": between the buttons";
    EXPECT_TRUE(isGreen(pixelAt(width - 2, gapY))) << "stretched to the sheet's far edge";
    // The first button's middle must not be green, so the button is drawn over the picture.
    const double middleX = first.origin.x + first.size.width / 2, middleY = first.origin.y + first.size.height / 2;
    EXPECT_FALSE(isGreen(pixelAt(middleX, middleY))) << "the button is drawn over the picture";

    // Closing the popover must also leave the sheet not visible and the panel list empty.
    gtk_popover_popdown(GTK_POPOVER(popover));
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible() && shown.shownPanels().empty(); }));
}

// A composer that appears goes to the mail program; when none can take it a pop-up says
// so and where the message was kept.
TEST_F(DesktopServicesTest, MailGoesToTheMailProgramOrAPopUpSaysWhyNot)
{
    show();
    // The outbox transport with a temporary outbox and a mail program path that does not exist, so
    // no program can take the message.
    MailTransport::install(std::make_shared<OutboxMailTransport>());
    Settings::set("mail.outbox", Folders::temporary() + "/DesktopOutbox");
    Settings::set("mail.program", "/nonexistent/mail-program");
    struct Delegate final : MailComposeDelegate {
        void mailComposeController_didFinishWithResult_error(
            MailComposeViewController& composer, MailComposeResult result, const std::optional<Error>&) override
        {
            results.push_back(result);
            composer.dismissModalViewControllerAnimated(false);
        }
        std::vector<MailComposeResult> results;
    };
    auto delegate = std::make_shared<Delegate>();
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(delegate);
    composer->setToRecipients({ "reader@example.com" });
    composer->setSubject("Hello");
    root->presentModalViewController(composer, false);
    // The delegate dismisses the composer itself; the single result must be Failed.
    ASSERT_TRUE(waitFor([&] { return !delegate->results.empty(); }));
    EXPECT_EQ(delegate->results, (std::vector<MailComposeResult> { MailComposeResult::Failed }));
    // The pop-up must be the only visible alert, and its message names both the failure and the
    // outbox folder the message was kept in.
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    const std::string message = AlertView::visibleAlerts()[0]->message();
    EXPECT_NE(message.find("No mail program could take the message"), std::string::npos) << message;
    EXPECT_NE(message.find(Folders::temporary() + "/DesktopOutbox"), std::string::npos) << message;
    // Closes the pop-up and removes the settings so later tests start without them.
    AlertView::visibleAlerts()[0]->tapButton(0);
    Settings::remove("mail.program");
    Settings::remove("mail.outbox");
}

// A hand-off command delivers a mail at once, so a composer that appears waits for the
// person's own send: nothing is written or handed off before it, and a cancel hands off
// nothing at all.
TEST_F(DesktopServicesTest, AHandOffRunsOnlyOnThePersonsSend)
{
    show();
    MailTransport::install(std::make_shared<OutboxMailTransport>());
    const std::string folder = Folders::temporary() + "/HandOffOnSend";
    ASSERT_TRUE(FileManager::createDirectory(folder, Intermediates::Create).ok());
    Settings::set("mail.outbox", folder + "/Outbox");
    // The hand-off command copies to handed.eml, so that file's existence shows a hand-off ran.
    Settings::set("mail.handoff", "cp %f " + folder + "/handed.eml");
    struct Delegate final : MailComposeDelegate {
        void mailComposeController_didFinishWithResult_error(
            MailComposeViewController& composer, MailComposeResult result, const std::optional<Error>&) override
        {
            results.push_back(result);
            composer.dismissModalViewControllerAnimated(false);
        }
        std::vector<MailComposeResult> results;
    };
    auto delegate = std::make_shared<Delegate>();
    const auto handed = [&] { return std::filesystem::exists(folder + "/handed.eml"); };
    // Presents a fresh composer each round; the person is asked to send through an alert, which
    // must appear.
    const auto present = [&] {
        auto composer = std::make_shared<MailComposeViewController>();
        composer->setMailComposeDelegate(delegate);
        composer->setToRecipients({ "reader@example.com" });
        composer->setSubject("Hello");
        root->presentModalViewController(composer, false);
        EXPECT_TRUE(waitFor([&] { return AlertView::visibleAlerts().size() == 1; })) << "the person is asked to send";
    };

    // Cancel runs first, so a hand-off file seen later can only come from the Send round.
    for (const char* choice : { "Cancel", "Send" }) {
        present();
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
        auto question = AlertView::visibleAlerts()[0];
        EXPECT_NE(question->message().find("reader@example.com"), std::string::npos) << question->message();
        // Half a second without the file, and no outbox folder, while the question is still open
        // show nothing was handed off or written before the answer.
        EXPECT_FALSE(waitFor(handed, 0.5)) << "handed off before the person sent it";
        EXPECT_FALSE(std::filesystem::exists(folder + "/Outbox")) << "written before the person sent it";
        // Taps the button whose title is the choice, whichever of the two indices it has.
        question->tapButton(question->buttonTitleAtIndex(0) == choice ? 0 : 1);
        if (std::string(choice) == "Cancel") {
            EXPECT_EQ(delegate->results, (std::vector<MailComposeResult> { MailComposeResult::Cancelled }));
            EXPECT_FALSE(waitFor(handed, 0.5)) << "a cancelled mail was handed off";
        }
    }
    // Only the Send round can have produced the file; the results then hold Cancelled followed by
    // Sent.
    EXPECT_TRUE(waitFor(handed)) << "the person's send hands it off";
    EXPECT_TRUE(waitFor([&] { return delegate->results.size() == 2; }));
    EXPECT_EQ(delegate->results.back(), MailComposeResult::Sent);
    // Removes the settings so later tests start without them.
    Settings::remove("mail.handoff");
    Settings::remove("mail.program");
    Settings::remove("mail.outbox");
}
