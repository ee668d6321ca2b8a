/*
 * Tests the photo library, the image picker and the print controller. Saved pictures go into the
 * Pictures folder under the root folder, and their completions arrive later on the run loop. The
 * picker lists only the pictures there, newest first, and decodes a chosen file on a worker before
 * telling its delegate. The print controller writes text or a picture as a PDF into the configured
 * print folder, naming the file after the job. An installed presenter or presentation handler
 * takes over from printing or picking at once. The controller is shared, so each test sets the
 * formatter, item and job info it relies on.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/PrintInteractionController.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <vector>

using namespace platform;

namespace {

// Builds a 6 by 6 image of one colour, so pixel (3, 3) lies well inside it.
std::shared_ptr<Image> square(Color colour)
{
    auto context = BitmapContext::createForImage({ 6, 6 });
    context->setFillColor(colour);
    context->fillRect(Rect(0, 0, 6, 6));
    return context->makeUIImage();
}

// Records every finished pick and counts cancels, so tests can check them after the asynchronous
// completions have run.
class PickerDelegate final : public ImagePickerDelegate {
public:
    void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerMediaInfo& info) override
    {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
    std::vector<ImagePickerMediaInfo> picked;
    int cancelled { 0 };
};

// Counts page objects by matching "/Type /Page" followed by any character but 's', which leaves
// out the "/Pages" tree node. An unreadable file counts as zero pages.
std::size_t pdfPages(const std::string& path)
{
    auto text = FileManager::readText(path);
    if (!text.ok())
        return 0;
    std::regex page("/Type\\s*/Page[^s]");
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text->begin(), text->end(), page), std::sregex_iterator()));
}

}

TEST(PhotoLibrary, SavesIntoThePicturesFolderAndThePickerOffersThem)
{
    EXPECT_EQ(PhotoLibrary::folder(), Folders::root() + "/Pictures");
    // The outer optional stays empty until the completion runs, and the inner one is empty when
    // the save succeeded.
    std::optional<std::optional<Error>> reported;
    PhotoLibrary::saveImage(square(Color::redColor()), [&](std::optional<Error> error) { reported = error; });
    EXPECT_FALSE(reported) << "the completion comes on the run loop";
    ASSERT_TRUE(testsupport::runUntil([&] { return reported.has_value(); }));
    EXPECT_FALSE(*reported);
    // writeImage saves at once and returns the new file's path, unlike saveImage.
    auto second = PhotoLibrary::writeImage(*square(Color::blueColor()));
    ASSERT_TRUE(second.ok());
    // Make the order certain whatever the file system's time resolution.
    auto paths = PhotoLibrary::imagePaths();
    ASSERT_EQ(paths.size(), 2u);
    // Sets the second file's time five seconds past the first, so the newest-first order below
    // cannot tie.
    std::filesystem::last_write_time(
        *second, std::filesystem::last_write_time(paths[0] == *second ? paths[1] : paths[0]) + std::chrono::seconds(5));
    // A non-picture file in the same folder; the picker's count of two shows it is left out.
    ASSERT_TRUE(FileManager::writeData(PhotoLibrary::folder() + "/notes.txt", std::string_view("not a picture")).ok());

    auto picker = std::make_shared<ImagePickerController>();
    auto delegate = std::make_shared<PickerDelegate>();
    picker->setDelegate(delegate);
    picker->setSourceType(ImagePickerSourceType::Camera);
    // Asking for the camera leaves the source as the photo library, so no camera source is
    // offered.
    EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::PhotoLibrary);
    // Appearing is what makes the picker read the folder's listing.
    picker->viewWillAppear(false);
    ASSERT_EQ(picker->imagePaths().size(), 2u);
    EXPECT_EQ(picker->imagePaths()[0], *second) << "newest first";
    std::optional<Result<void>> outcome;
    picker->pickImageAt(0, [&](Result<void> picked) { outcome = std::move(picked); });
    EXPECT_TRUE(delegate->picked.empty()) << "the file is decoded on a worker";
    ASSERT_TRUE(testsupport::runUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0].mediaType, "public.image");
    EXPECT_EQ(delegate->picked[0].originalImage->bitmap()->pixelAt(3, 3), (RGBA8 { 0, 0, 255, 255 }));
    outcome.reset();
    // Index 5 is past the two listed files, so the completion reports failure at once, before the
    // run loop turns.
    picker->pickImageAt(5, [&](Result<void> picked) { outcome = std::move(picked); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok());
    // Cancelling tells the delegate exactly once.
    picker->cancel();
    EXPECT_EQ(delegate->cancelled, 1);
}

TEST(PhotoLibrary, ReportsAFolderThatCannotBeMade)
{
    // A plain file where a folder is expected, so creating a Pictures folder beneath it must fail.
    std::string blocker = Folders::temporary() + "/not-a-folder";
    ASSERT_TRUE(FileManager::writeData(blocker, std::string_view("x")).ok());
    Settings::set("photos.folder", blocker + "/Pictures");
    std::optional<std::optional<Error>> reported;
    PhotoLibrary::saveImage(square(Color::redColor()), [&](std::optional<Error> error) { reported = error; });
    // The setting is removed before the run loop turns, yet the error still comes, so the folder
    // path is read when saveImage is called.
    Settings::remove("photos.folder");
    ASSERT_TRUE(testsupport::runUntil([&] { return reported.has_value(); })) << "the folder is settled when the save is asked";
    EXPECT_TRUE(*reported);
}

TEST(PrintInteractionController, PrintsTextPagesToAPDFNamedAfterTheJob)
{
    // Points print output at a temporary folder; it is removed at the end so later tests use the
    // default.
    Settings::set("print.folder", Folders::temporary() + "/Printed");
    auto& printer = PrintInteractionController::shared();
    std::string text;
    // Four hundred copies of the sentence give text long enough to fill more than three pages.
    for (int i = 0; i < 400; ++i)
        text += "Every word of the document goes to paper in the editor's own font. ";
    auto formatter = std::make_shared<SimpleTextPrintFormatter>(text, Font("AmericanTypewriter", 16));
    // The slash in the job name becomes a dash in the file name, as the expected "Trip-Notes.pdf"
    // shows.
    printer.setPrintInfo({ PrintOutputType::General, "Trip/Notes" });
    printer.setPrintFormatter(formatter);
    printer.setPrintingItem(nullptr);
    std::optional<bool> completed;
    printer.presentAnimated(true, [&](PrintInteractionController&, bool done, const std::optional<Error>& error) {
        completed = done;
        EXPECT_FALSE(error);
    });
    // One turn of the run loop is enough for the job to finish and its completion to run.
    RunLoop::current()->runOnce();
    ASSERT_EQ(completed, true);
    EXPECT_EQ(printer.lastOutputPath(), Folders::temporary() + "/Printed/Trip-Notes.pdf");
    std::size_t pages = pdfPages(printer.lastOutputPath());
    EXPECT_GT(pages, 3u);
    // The rect is a 595 by 842 point page with a 36-point margin on each side (36 + 523 + 36 and
    // 36 + 770 + 36), and the written PDF must have exactly the formatter's page count for it.
    EXPECT_EQ(pages, static_cast<std::size_t>(formatter->pageCount(Rect(36, 36, 523, 770))));

    // A picture prints on one page; nothing at all does not print.
    printer.setPrintFormatter(nullptr);
    printer.setPrintingItem(square(Color::greenColor()));
    printer.setPrintInfo({ PrintOutputType::Photo, "" });
    // With an empty completion the picture is printed before this call returns, since the page
    // count is read straight after it.
    printer.presentFromRect(Rect(0, 0, 10, 10), nullptr, true, {});
    EXPECT_EQ(pdfPages(printer.lastOutputPath()), 1u);
    // An empty job name gives the file name "Untitled.pdf".
    EXPECT_EQ(std::filesystem::path(printer.lastOutputPath()).filename(), "Untitled.pdf");
    printer.setPrintingItem(nullptr);
    completed.reset();
    // With neither a formatter nor an item there is nothing to print, so the completion reports
    // not done along with an error.
    printer.presentAnimated(true, [&](PrintInteractionController&, bool done, const std::optional<Error>& error) {
        completed = done;
        EXPECT_TRUE(error);
    });
    RunLoop::current()->runOnce();
    EXPECT_EQ(completed, false);
    Settings::remove("print.folder");
}

// In the window a presenter shows the print dialog instead of printing at once, and prints
// the same pages; a picker that appears hands over to its presentation handler, which picks
// a file by its path.
TEST(PrintInteractionController, APresenterShowsTheDialogAndWritesTheSamePages)
{
    auto& printer = PrintInteractionController::shared();
    printer.setPrintInfo({ PrintOutputType::General, "Shown" });
    printer.setPrintFormatter(std::make_shared<SimpleTextPrintFormatter>("One short page.", Font("Helvetica", 12)));
    printer.setPrintingItem(nullptr);
    int shown = 0;
    PrintInteractionController::Completion kept;
    // Returning true tells the controller that the presenter has taken over. The completion it is
    // handed is kept and is called later, as the dialog would call it.
    PrintInteractionController::setPresenter([&](PrintInteractionController&, PrintInteractionController::Completion completion) {
        ++shown;
        kept = std::move(completion);
        return true;
    });
    const std::string before = printer.lastOutputPath();
    bool completed = false;
    EXPECT_TRUE(
        printer.presentAnimated(true, [&](PrintInteractionController&, bool done, const std::optional<Error>&) { completed = done; }));
    // The presenter is removed straight away so later prints in this process go to paper at once.
    PrintInteractionController::setPresenter({});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(printer.lastOutputPath(), before) << "nothing printed without the dialog";
    ASSERT_TRUE(kept);
    // Calling the kept completion is what reaches the caller's own completion.
    kept(printer, true, std::nullopt);
    EXPECT_TRUE(completed);

    const std::string path = Folders::temporary() + "/job.pdf";
    // writePDF renders the same pages the dialog would print to any path; the short text fits on
    // one page.
    ASSERT_TRUE(printer.writePDF(path).ok());
    EXPECT_EQ(pdfPages(path), 1u);
}

TEST(PhotoLibrary, APresentedPickerPicksTheFileTheHandlerChose)
{
    auto picker = std::make_shared<ImagePickerController>();
    auto delegate = std::make_shared<PickerDelegate>();
    picker->setDelegate(delegate);
    std::string picture = Folders::temporary() + "/chosen.png";
    ASSERT_TRUE(FileManager::writeData(picture, *square(Color::redColor())->pngData()).ok());
    std::string notPicture = Folders::temporary() + "/chosen.txt";
    ASSERT_TRUE(FileManager::writeData(notPicture, std::string_view("text")).ok());
    std::vector<bool> outcomes;
    // The handler runs when the picker appears and picks two files by path. Both results arrive
    // asynchronously, so they are awaited with runUntil.
    ImagePickerController::setPresentationHandler([&](ImagePickerController& shown) {
        shown.pickImageFile(notPicture, [&](Result<void> picked) { outcomes.push_back(picked.ok()); });
        shown.pickImageFile(picture, [&](Result<void> picked) { outcomes.push_back(picked.ok()); });
    });
    picker->viewDidAppear(false);
    // Cleared right after appearing, so other pickers in this process are not handed over.
    ImagePickerController::setPresentationHandler({});
    ASSERT_TRUE(testsupport::runUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), true), 1);
    ASSERT_EQ(delegate->picked.size(), 1u) << "the unreadable file picked nothing";
    EXPECT_EQ(delegate->picked[0].referenceURL, "file://" + picture);
    EXPECT_EQ(delegate->picked[0].originalImage->bitmap()->pixelAt(3, 3), (RGBA8 { 255, 0, 0, 255 }));
}
