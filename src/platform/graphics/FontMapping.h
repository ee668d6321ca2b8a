#pragma once

// Face names the system asks for that Linux does not ship, and the packaged faces that
// stand in for them (scripts/packages/graphics.txt installs the packages):
//
//   asked for                      drawn with                  package
//   Verdana                        DejaVu Sans                 fonts-dejavu-core
//   Verdana-Bold                   DejaVu Sans Bold            fonts-dejavu-core
//   Verdana-Italic                 DejaVu Sans Oblique         fonts-dejavu-extra
//   Verdana-BoldItalic             DejaVu Sans Bold Oblique    fonts-dejavu-extra
//   AmericanTypewriter             DejaVu Serif Condensed      fonts-dejavu-extra
//   AmericanTypewriter-Bold        DejaVu Serif Condensed Bold fonts-dejavu-extra
//   Helvetica, Helvetica-Bold,     Liberation Sans (regular,   fonts-liberation2
//   Helvetica-Oblique,             bold, italic, bold italic)
//   Helvetica-BoldOblique
//   Arial / ArialMT, Arial-BoldMT, Liberation Sans             fonts-liberation2
//   Arial-ItalicMT, Arial-BoldItalicMT
//   the system font (.SystemFont,  Liberation Sans (regular,   fonts-liberation2
//   .SystemFont-Bold)              bold)
//   Courier, Courier-Bold          Liberation Mono             fonts-liberation2
//   TimesNewRomanPSMT, Times-Roman Liberation Serif            fonts-liberation2
//
// DejaVu Sans descends from a design drawn for screen reading with Verdana's wide
// proportions; Liberation Sans keeps Arial's (and so Helvetica's) advance widths, so text
// wraps where the original wrapped. The mapped faces are listed under their own family
// names ("Verdana", "Helvetica", ...) next to the installed families, so a font picker that
// shows the current face's family finds it in the list.
//
// Any other name is looked up among the installed faces by PostScript name, then by
// family name; a name found nowhere is not a font (Font::named answers nothing) and, when
// drawn anyway, draws in the system font.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FontFaceMapping {
    const char* faceName; // as the system names it
    const char* familyName; // the family it is listed under
    const char* packagedFace; // PostScript name of the installed stand-in
};

const std::vector<FontFaceMapping>& fontFaceMappings();

// What the text engine draws for a face name: a family, weight (100-900), slant and
// stretch as fontconfig and pango understand them.
struct ResolvedFace {
    std::string family;
    int weight { 400 };
    bool italic { false };
    int width { 100 }; // fontconfig width: 100 normal, 87 semi-condensed, 75 condensed
    bool found { false }; // false: fell back to the system font
};

ResolvedFace resolveFace(std::string_view faceName);

}
