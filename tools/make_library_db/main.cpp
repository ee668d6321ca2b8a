// make_library_db: writes the bundle's prebuilt library files (one for the tablet, one
// for the phone, both from the one schema) and the item-folder template with a thumbnail
// for every seed row.
//
//   make_library_db --help-text HelpDocument.md --out resources/

#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "library/LibrarySeed.h"
#include "platform/foundation/FileManager.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using platform::FileManager;

constexpr int kThumbnailWidth = 230;
constexpr int kThumbnailHeight = 240;
constexpr double kCornerRadius = 9;

// Builds a closed path clockwise from the top-right corner, one quarter arc per corner, and leaves
// it for the caller to fill or stroke.
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A sheet of ruled paper, the look of a document icon.
void drawDocument(cairo_t* cr)
{
    // The half-pixel inset and the 229 by 239 size put the 1-wide outline on pixel centres inside
    // the 230 by 240 surface; fill_preserve keeps the path so the same outline can be stroked.
    roundedRectangle(cr, 0.5, 0.5, kThumbnailWidth - 1, kThumbnailHeight - 1, kCornerRadius);
    cairo_set_source_rgb(cr, 0.984, 0.973, 0.937);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.78, 0.75, 0.68);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    cairo_set_source_rgba(cr, 0.45, 0.62, 0.82, 0.45);
    // The rules start at 50.5 and step by 20 while below 228, giving nine lines from 50.5 to
    // 210.5. They are stroked together by the single stroke that follows the loop.
    for (double y = 50.5; y < kThumbnailHeight - 12; y += 20) {
        cairo_move_to(cr, 8, y);
        cairo_line_to(cr, kThumbnailWidth - 8, y);
    }
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0.85, 0.35, 0.35, 0.6);
    cairo_move_to(cr, 22.5, 8);
    cairo_line_to(cr, 22.5, kThumbnailHeight - 8);
    cairo_stroke(cr);
}

// Three stacked panes in a frame, the look of a saved screen.
void drawSession(cairo_t* cr)
{
    roundedRectangle(cr, 0.5, 0.5, kThumbnailWidth - 1, kThumbnailHeight - 1, kCornerRadius);
    cairo_set_source_rgb(cr, 0.20, 0.23, 0.28);
    cairo_fill(cr);
    // The height left after 8-pixel top and bottom margins and two 6-pixel gaps is split in three:
    // (240 - 16 - 12) / 3 ≈ 70.67. The last pane therefore ends at 232, which is 8 pixels above
    // the bottom edge.
    const double paneHeight = (kThumbnailHeight - 16 - 2 * 6) / 3.0;
    for (int pane = 0; pane < 3; ++pane) {
        double y = 8 + pane * (paneHeight + 6);
        roundedRectangle(cr, 8, y, kThumbnailWidth - 16, paneHeight, 4);
        cairo_set_source_rgb(cr, 0.93, 0.94, 0.96);
        cairo_fill(cr);
        // A square-cornered 12-pixel band is painted over the top of each pane, covering its
        // rounded upper corners.
        cairo_rectangle(cr, 8, y, kThumbnailWidth - 16, 12);
        cairo_set_source_rgb(cr, 0.62, 0.67, 0.74);
        cairo_fill(cr);
    }
}

// The flag picks the drawing. The PNG goes to a ".new" file that is renamed over the path, so an
// existing thumbnail is replaced only by a fully written one. On either failure the temporary file
// is removed, a message is printed, and false is returned.
bool writeThumbnail(const std::string& path, bool document)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kThumbnailWidth, kThumbnailHeight);
    cairo_t* cr = cairo_create(surface);
    if (document)
        drawDocument(cr);
    else
        drawSession(cr);
    // The context can be freed before writing because the surface still holds the drawn pixels.
    cairo_destroy(cr);
    std::string temporary = path + ".new";
    cairo_status_t status = cairo_surface_write_to_png(surface, temporary.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "make_library_db: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: make_library_db --help-text FILE --out FOLDER\n");
    // Exit status 2 marks bad arguments; runtime failures below return 1.
    return 2;
}

}

int main(int argc, char** argv)
{
    std::string helpTextPath;
    std::string out;
    // Options are read as name/value pairs, and a repeated option keeps its last value. Any
    // unknown name stops with the usage message.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--help-text")
            helpTextPath = argv[i + 1];
        else if (option == "--out")
            out = argv[i + 1];
        else
            return usage();
    }
    // An even argc means a trailing option has no value, as in "--out" alone (argc 2, loop never
    // runs).
    if (helpTextPath.empty() || out.empty() || argc % 2 == 0)
        return usage();

    // Seed dates are stored as local-time text; UTC makes the files the same everywhere.
    ::setenv("TZ", "UTC", 1);
    ::tzset();

    platform::Result<std::string> helpText = FileManager::readText(helpTextPath);
    if (!helpText) {
        std::fprintf(stderr, "make_library_db: %s\n", helpText.error().localizedDescription().c_str());
        return 1;
    }
    // The rows point into seed, so seed must stay alive and unresized while the rows are used.
    std::vector<library::SeedRecord> seed = library::bundleSeed(*helpText);
    std::vector<library::SeedRow> rows;
    for (const library::SeedRecord& entry : seed)
        rows.push_back({ entry.table, &entry.record });

    // Both files are written from the same rows. The first failure exits with status 1, so an
    // earlier file may already have been written.
    for (const char* name : { ".lumorande.sqlite", ".lumorande_iPhone.sqlite" }) {
        std::string path = out + "/" + name;
        if (platform::Result<void> written = library::writeLibraryFile(path, rows); !written) {
            std::fprintf(stderr, "make_library_db: %s\n", written.error().localizedDescription().c_str());
            return 1;
        }
    }

    // The template holds exactly one folder per seed row: older folders go.
    std::string templateFolder = out + "/" + library::kItemFoldersTemplate;
    if (FileManager::fileExists(templateFolder) && !FileManager::removeItem(templateFolder)) {
        std::fprintf(stderr, "make_library_db: cannot clear %s\n", templateFolder.c_str());
        return 1;
    }
    for (const library::SeedRecord& entry : seed) {
        // Each seed row gets a folder named by its record's kUUID. Creating intermediates also
        // recreates the template folder that was just removed.
        std::string folder = templateFolder + "/" + *entry.record.kUUID;
        if (!FileManager::createDirectory(folder, platform::Intermediates::Create)) {
            std::fprintf(stderr, "make_library_db: cannot create %s\n", folder.c_str());
            return 1;
        }
        // Scribels rows get the ruled-paper picture and every other table gets the panes. A failed
        // write exits with status 1, and writeThumbnail has already printed the message.
        if (!writeThumbnail(folder + "/" + library::kThumbnailName, entry.table == library::LibraryTable::Scribels))
            return 1;
    }
    return 0;
}
