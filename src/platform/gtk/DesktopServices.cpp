/*
 * Puts GTK dialogs and the desktop's mail program behind the platform's print, image picker and
 * mail composer hooks. The constructor registers handlers that hold only a weak reference to Impl,
 * and the destructor clears every hook. `shownDialog` allows one print dialog or file chooser at a
 * time. Printing runs dialog, then a temporary PDF, then a print job, then removal of the file,
 * and reports on a later turn of the run loop. The picker hands the chosen local path to the
 * picker controller, and a composer goes to the mail program, after a question when the transport
 * would deliver at once.
 */
#include "platform/gtk/DesktopServices.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/PrintInteractionController.h"
#include "platform/ui/AlertView.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <string>

namespace platform::gtk {

namespace {

// The print dialog or file chooser on screen, or null; while it is set, new print and picker
// requests are turned away, and currentDialog answers it.
GObject* shownDialog = nullptr;

// Gives a fixed text when there is no error or no message.
std::string errorText(const GError* error)
{
    return error && error->message ? error->message : "unknown error";
}

// Asks the person whether to send a composed mail that a hand-off would deliver at once.
class MailSendQuestion final : public AlertViewDelegate, public std::enable_shared_from_this<MailSendQuestion> {
public:
    // Holds the composer weakly; the composer's finish observer keeps the question alive, so
    // neither keeps the other alive by itself.
    explicit MailSendQuestion(std::weak_ptr<MailComposeViewController> composer) : m_composer(std::move(composer)) { }

    void ask()
    {
        auto composer = m_composer.lock();
        if (!composer)
            return;
        const MailMessage& message = composer->message();
        // Joins the recipients as "a, b"; with none the text reads "(nobody)".
        std::string recipients;
        for (const auto& address : message.toRecipients)
            recipients += (recipients.empty() ? "" : ", ") + address;
        std::string text = "To: " + (recipients.empty() ? std::string("(nobody)") : recipients);
        if (!message.subject.empty())
            text += "\nSubject: " + message.subject;
        text += "\n\nThe mail goes out as soon as you send it.";
        // The question is its own delegate, passed weakly, with "Cancel" as the cancel button and
        // "Send" as the only other.
        AlertView::create("Send this mail?", text, weak_from_this(), std::string("Cancel"), { "Send" })->show();
    }

    void alertView_clickedButtonAtIndex(AlertView& alert, int index) override
    {
        auto composer = m_composer.lock();
        if (!composer)
            return;
        // Any button other than cancel sends the mail.
        if (index == alert.cancelButtonIndex())
            composer->cancel();
        else
            composer->send();
    }

private:
    std::weak_ptr<MailComposeViewController> m_composer;
};

}

struct DesktopServices::Impl : std::enable_shared_from_this<Impl> {
    std::function<void*()> parentWindow;

    // Null when no parent lookup was given or no window is shown; the dialog then opens without a
    // parent.
    GtkWindow* parent() const { return static_cast<GtkWindow*>(parentWindow ? parentWindow() : nullptr); }

    // Reports on a later turn of the run loop, as the headless printing does.
    static void report(PrintInteractionController::Completion completion, bool completed, std::optional<Error> error)
    {
        // A request without a completion posts nothing.
        if (!completion)
            return;
        // Posted so the completion never runs inside presentPrint or the dialog's response
        // handler.
        RunLoop::main()->post(
            [completion = std::move(completion), completed, error] { completion(PrintInteractionController::shared(), completed, error); });
    }

    // Printing to a file offers the documents folder and the job's name: left alone, the
    // file printer would write into the folder the program happened to start in.
    static void offerDocumentsFolder(GtkPrintUnixDialog* dialog, const std::string& jobName)
    {
        const auto file = Folders::guardedPath(Folders::documents(), printFileName(jobName));
        // Without a usable documents path or a URI for it, no settings are offered and the dialog
        // keeps its own defaults.
        char* uri = file.ok() ? g_filename_to_uri(file.value().c_str(), nullptr, nullptr) : nullptr;
        if (!uri)
            return;
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_unix_dialog_set_settings(dialog, settings);
        g_object_unref(settings);
        g_free(uri);
    }

    // The job's name as a file name: path separators and leading dots would leave the
    // folder or hide the file.
    static std::string printFileName(const std::string& jobName)
    {
        // Example: "../a/b" becomes "..-a-b", the leading dots are cut to "-a-b", and the file is
        // "-a-b.pdf". A name made only of dots and spaces is cut to nothing, since
        // find_first_not_of then answers npos, and the fixed name is used.
        std::string name;
        for (char ch : jobName)
            name += ch == '/' || ch == '\\' || ch == '\0' ? '-' : ch;
        name.erase(0, name.find_first_not_of(". "));
        return (name.empty() ? std::string("Tellora") : name) + ".pdf";
    }

    bool presentPrint(PrintInteractionController& controller, PrintInteractionController::Completion completion)
    {
        // Answering false tells the caller that nothing was shown; the completion is then not
        // called from here.
        if (shownDialog)
            return false;
        GtkWidget* dialog = gtk_print_unix_dialog_new(
            controller.printInfo().jobName.empty() ? "Print" : controller.printInfo().jobName.c_str(), parent());
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        // The pages go to the printer as PDF; printers that cannot take it are not offered.
        gtk_print_unix_dialog_set_manual_capabilities(GTK_PRINT_UNIX_DIALOG(dialog), GTK_PRINT_CAPABILITY_GENERATE_PDF);
        offerDocumentsFolder(GTK_PRINT_UNIX_DIALOG(dialog), controller.printInfo().jobName);
        shownDialog = G_OBJECT(dialog);
        // The handler is held on the heap; the destroy notify given with the signal deletes it.
        auto* responded = new std::function<void(int)>([dialog, completion](int response) {
            // Cleared first, so every outcome below lets the next dialog open.
            shownDialog = nullptr;
            // Any response other than OK, including closing the dialog, reports not completed and
            // no error.
            if (response != GTK_RESPONSE_OK) {
                gtk_window_destroy(GTK_WINDOW(dialog));
                report(completion, false, std::nullopt);
                return;
            }
            GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
            // Each path below unreferences the settings got here.
            GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(GTK_PRINT_UNIX_DIALOG(dialog));
            GtkPageSetup* pageSetup = gtk_print_unix_dialog_get_page_setup(GTK_PRINT_UNIX_DIALOG(dialog));
            if (!printer) {
                g_object_unref(settings);
                gtk_window_destroy(GTK_WINDOW(dialog));
                report(completion, false, Error::withDescription("No printer was chosen"));
                return;
            }
            auto& printing = PrintInteractionController::shared();
            // The paper size comes from the chosen page setup, in points, before the PDF is
            // written, so the pages match the paper.
            printing.setPaperSize({ gtk_page_setup_get_paper_width(pageSetup, GTK_UNIT_POINTS),
                gtk_page_setup_get_paper_height(pageSetup, GTK_UNIT_POINTS) });
            // A fresh UUID in the name keeps jobs from writing over each other's files.
            const std::string path = Folders::temporary() + "/print-" + makeUUIDString() + ".pdf";
            auto written = printing.writePDF(path);
            if (!written.ok()) {
                g_object_unref(settings);
                gtk_window_destroy(GTK_WINDOW(dialog));
                report(completion, false, written.error());
                return;
            }
            GtkPrintJob* job = gtk_print_job_new(
                printing.printInfo().jobName.empty() ? "Tellora" : printing.printInfo().jobName.c_str(), printer, settings, pageSetup);
            g_object_unref(settings);
            gtk_window_destroy(GTK_WINDOW(dialog));
            ErrorHolder error;
            // When the job will not take the file, the file is removed and the failure reported.
            if (!gtk_print_job_set_source_file(job, path.c_str(), error.out())) {
                (void)FileManager::removeItem(path);
                g_object_unref(job);
                report(completion, false, Error::withDescription("The pages could not be given to the printer: " + errorText(error.error)));
                return;
            }
            // Carries the path and the completion into the job's callback, which takes ownership;
            // the destroy notify is empty, so the callback alone frees it.
            struct Sent {
                std::string path;
                PrintInteractionController::Completion completion;
            };
            gtk_print_job_send(
                job,
                [](GtkPrintJob*, gpointer data, const GError* sendError) {
                    std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
                    (void)FileManager::removeItem(sent->path);
                    if (sendError)
                        log("Printing failed: " + errorText(sendError));
                    report(sent->completion, !sendError,
                        sendError ? std::optional<Error>(Error::withDescription("Printing failed: " + errorText(sendError)))
                                  : std::nullopt);
                },
                new Sent { path, completion }, [](gpointer) {});
            g_object_unref(job);
        });
        g_signal_connect_data(
            dialog, "response",
            G_CALLBACK(+[](GtkDialog*, int response, gpointer data) { (*static_cast<std::function<void(int)>*>(data))(response); }),
            responded, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); }, GConnectFlags(0));
        gtk_window_present(GTK_WINDOW(dialog));
        return true;
    }

    void presentPicker(ImagePickerController& picker)
    {
        // A request made while a dialog is shown is dropped without answering the picker.
        if (shownDialog)
            return;
        GtkFileChooserNative* chooser
            = gtk_file_chooser_native_new("Choose a Picture", parent(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, "Pictures");
        // Files are offered by MIME type and by suffix alike.
        for (const char* type : { "image/png", "image/jpeg", "image/gif" })
            gtk_file_filter_add_mime_type(filter, type);
        for (const char* suffix : { "png", "jpg", "jpeg", "gif" })
            gtk_file_filter_add_suffix(filter, suffix);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
        GFile* folder = g_file_new_for_path(PhotoLibrary::folder().c_str());
        ErrorHolder folderError;
        // A failure only logs; the chooser then opens wherever it starts by default.
        if (!gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, folderError.out()))
            log("The file chooser could not start in the pictures folder: " + errorText(folderError.error));
        g_object_unref(folder);
        shownDialog = G_OBJECT(chooser);
        // The picker is held weakly, cast through ViewController because shared_from_this answers
        // that type.
        std::weak_ptr<ViewController> weakPicker = std::static_pointer_cast<ViewController>(picker.shared_from_this());
        auto* responded = new std::function<void(GtkNativeDialog*, int)>([weakPicker](GtkNativeDialog* dialog, int response) {
            shownDialog = nullptr;
            auto picker = std::static_pointer_cast<ImagePickerController>(weakPicker.lock());
            std::string path;
            // A path is taken only on accept and only for a file with a local path; anything else
            // leaves it empty.
            if (response == GTK_RESPONSE_ACCEPT) {
                if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                    if (char* local = g_file_get_path(file)) {
                        path = local;
                        g_free(local);
                    }
                    g_object_unref(file);
                }
            }
            // The chooser is destroyed and the reference from its creation is dropped before the
            // picker is told, even when the picker is gone.
            gtk_native_dialog_destroy(dialog);
            g_object_unref(dialog);
            if (!picker)
                return;
            // No path, whether from cancelling or a non-local file, cancels the picker.
            if (path.empty()) {
                picker->cancel();
            } else {
                picker->pickImageFile(path, [weakPicker](Result<void> picked) {
                    // A file that cannot be read as a picture shows an alert and cancels the
                    // picker if it still exists.
                    if (!picked.ok()) {
                        log("The chosen picture could not be read: " + picked.error().localizedDescription());
                        AlertView::create("Picture", "The chosen file could not be read as a picture.", {}, std::string("OK"))->show();
                        if (auto shown = std::static_pointer_cast<ImagePickerController>(weakPicker.lock()))
                            shown->cancel();
                    }
                    // A turn of the run loop, so that the window shows what the delegate changed.
                    RunLoop::main()->post([] {});
                });
            }
        });
        g_signal_connect_data(
            chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                (*static_cast<std::function<void(GtkNativeDialog*, int)>*>(data))(dialog, response);
            }),
            responded, [](gpointer data, GClosure*) { delete static_cast<std::function<void(GtkNativeDialog*, int)>*>(data); },
            GConnectFlags(0));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    // A composer that appears goes to the person's mail program, whose own window is the
    // form they send from. A hand-off command would deliver it at once, so then the person
    // is asked to send it first: appearing never sends a mail by itself.
    static void presentComposer(MailComposeViewController& composer)
    {
        std::shared_ptr<MailSendQuestion> question;
        // The question is made only when the transport would deliver without the person.
        if (MailTransport::current()->deliversWithoutPerson())
            question = std::make_shared<MailSendQuestion>(composer.sharedAs<MailComposeViewController>());
        // The composer keeps the question for as long as it lives.
        composer.setFinishObserver([question](MailComposeResult result, const std::optional<Error>& error) {
            // Only a failure that carries an error is shown.
            if (result == MailComposeResult::Failed && error)
                AlertView::create("Mail", error->localizedDescription(), {}, std::string("OK"))->show();
        });
        // Without a question the composer is sent at once, which hands it to the mail program.
        if (question)
            question->ask();
        else
            composer.send();
    }
};

DesktopServices::DesktopServices(std::function<void*()> parentWindow) : m_impl(std::make_shared<Impl>())
{
    m_impl->parentWindow = std::move(parentWindow);
    std::weak_ptr<Impl> weak = m_impl;
    // The print and picker handlers lock the weak reference; once the services are gone a print
    // request answers false.
    PrintInteractionController::setPresenter(
        [weak](PrintInteractionController& controller, PrintInteractionController::Completion completion) {
            auto self = weak.lock();
            return self && self->presentPrint(controller, std::move(completion));
        });
    ImagePickerController::setPresentationHandler([weak](ImagePickerController& picker) {
        if (auto self = weak.lock())
            self->presentPicker(picker);
    });
    // The composer handler is static and needs no reference to the services.
    MailComposeViewController::setPresentationHandler(&Impl::presentComposer);
    // The outbox transport hands mail to the mail program while the services exist; the destructor
    // turns this off.
    OutboxMailTransport::setUsesMailProgram(true);
}

DesktopServices::~DesktopServices()
{
    // Empty handlers take the desktop dialogs out of the hooks.
    PrintInteractionController::setPresenter({});
    ImagePickerController::setPresentationHandler({});
    MailComposeViewController::setPresentationHandler({});
    OutboxMailTransport::setUsesMailProgram(false);
}

void* DesktopServices::currentDialog()
{
    return shownDialog;
}

}
