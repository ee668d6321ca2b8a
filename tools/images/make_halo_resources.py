#!/usr/bin/env python3
"""Writes the halo menus and their pictures, and the popover pictures:

    tools/images/make_halo_resources.py [RESOURCES_DIR]

  RESOURCES_DIR/halo/<menu>.plist   the ten halo menu lists (arrays of items with "title",
                                    "icon" and, for parents, "subMenu")
  RESOURCES_DIR/halo/<icon>.png     one round 72 x 72 picture per icon the lists name, and
                                    the centre button's "cancel_72" and "backH_72"
  RESOURCES_DIR/images/popover*.png the popover backgrounds and arrows, two looks

The menus are defined here, next to the pictures they name, so every icon a list names
exists. Pictures are plain RGBA PNGs written with zlib and a small built-in 5 x 7 pixel
font, so the output is the same on every machine; the committed files under resources/
are what this writes."""

import math
import os
import plistlib
import struct
import sys
import zlib

# ---------------------------------------------------------------- PNG writing

def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")

# ---------------------------------------------------------------- 5 x 7 pixel font

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "<": ["00010", "00100", "01000", "10000", "01000", "00100", "00010"],
    ">": ["01000", "00100", "00010", "00001", "00010", "00100", "01000"],
    "?": ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
}

SCALE = 2          # each font pixel becomes 2 x 2
ADVANCE = 6 * SCALE
LINE = 9 * SCALE


def text_mask(label, width, height):
    """The set of (x, y) pixels covered by the label, centred, one line per '/'."""
    lines = label.split("/")
    covered = set()
    top = (height - (len(lines) * LINE - 2 * SCALE)) // 2
    for row, line in enumerate(lines):
        left = (width - (len(line) * ADVANCE - SCALE)) // 2
        for i, ch in enumerate(line):
            glyph = FONT[ch]
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit == "1":
                        for sy in range(SCALE):
                            for sx in range(SCALE):
                                covered.add((left + i * ADVANCE + gx * SCALE + sx, top + row * LINE + gy * SCALE + sy))
    return covered

# ---------------------------------------------------------------- pictures

SIDE = 72

COLOURS = {
    "nav": (40, 100, 190),
    "search": (20, 140, 140),
    "speech": (215, 120, 30),
    "share": (50, 150, 70),
    "doc": (120, 70, 170),
    "sketch": (200, 60, 120),
    "lang": (190, 150, 20),
    "trans": (70, 70, 170),
    "system": (100, 100, 110),
    "centre": (150, 40, 40),
}


def coverage(d):
    """How much of a pixel lies inside an edge at signed distance d (negative inside)."""
    return max(0.0, min(1.0, 0.5 - d))


def round_icon(label, colour):
    c = SIDE / 2
    radius = c - 3
    mask = text_mask(label, SIDE, SIDE)

    def pixel(x, y):
        d = math.hypot(x + 0.5 - c, y + 0.5 - c) - radius
        alpha = coverage(d)
        if alpha == 0:
            return (0, 0, 0, 0)
        if (x, y) in mask:
            return (255, 255, 255, int(255 * alpha))
        if d > -2.5:
            return (235, 235, 235, int(230 * alpha))
        # A soft light from the top.
        shade = 1.15 - 0.3 * (y / SIDE)
        r, g, b = (min(255, int(v * shade)) for v in colour)
        return (r, g, b, int(235 * alpha))
    return png(SIDE, SIDE, pixel)


def popover_background(width, height, margins, radius, fill, border):
    left, right, top, bottom = margins

    def pixel(x, y):
        # Rounded rectangle inside the transparent margins.
        x0, y0, x1, y1 = left, top, width - right, height - bottom
        cx = min(max(x + 0.5, x0 + radius), x1 - radius)
        cy = min(max(y + 0.5, y0 + radius), y1 - radius)
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius
        alpha = coverage(d)
        if alpha == 0:
            return (0, 0, 0, 0)
        colour = border if d > -1.5 else fill
        return (colour[0], colour[1], colour[2], int(colour[3] * alpha))
    return png(width, height, pixel)


def popover_arrow(direction, length, depth, fill):
    """A triangle whose tip points in `direction`; up and down arrows are `length` wide."""
    horizontal = direction in ("up", "down")
    width, height = (length, depth) if horizontal else (depth, length)

    def pixel(x, y):
        # u runs along the base, v from the base (0) to the tip (depth).
        if direction == "up":
            u, v = x + 0.5, height - (y + 0.5)
        elif direction == "down":
            u, v = x + 0.5, y + 0.5
        elif direction == "left":
            u, v = y + 0.5, width - (x + 0.5)
        else:
            u, v = y + 0.5, x + 0.5
        half = (length / 2) * (1 - v / depth)
        d = abs(u - length / 2) - half
        alpha = coverage(d)
        return (fill[0], fill[1], fill[2], int(fill[3] * alpha))
    return png(width, height, pixel)

# ---------------------------------------------------------------- the menus

# title -> (icon name, label, colour); labels use "/" between lines.
ITEMS = {
    "talkKey": ("halo_talk", "TALK", "speech"),
    "favoritesKey": ("halo_favorites", "LIB", "system"),
    "goBackKey": ("halo_back", "<", "nav"),
    "goForwardKey": ("halo_forward", ">", "nav"),
    "reloadKey": ("halo_reload", "RE/LOAD", "nav"),
    "addNewIconKey": ("halo_add_icon", "ADD/ICON", "nav"),
    "deleteHistoryKey": ("halo_delete_history", "DEL/HIST", "system"),
    "deleteCookiesKey": ("halo_delete_cookies", "DEL/COOK", "system"),
    "aboutKey": ("halo_about", "ABOUT", "system"),
    "RSSKey": ("halo_rss", "RSS", "nav"),
    "readerKey": ("halo_reader", "READ/MODE", "nav"),
    "emailKey": ("halo_email", "MAIL", "share"),
    "emailKeyL1": ("halo_email_page", "MAIL/PAGE", "share"),
    "emailKeyTell": ("halo_email_tell", "MAIL/FRND", "share"),
    "feedbackKey": ("halo_feedback", "FEED/BACK", "system"),
    "twitterKeyTell": ("halo_twitter_tell", "TWT/FRND", "share"),
    "twitterKey": ("halo_twitter", "TWT", "share"),
    "twitterKeyL1": ("halo_twitter_page", "TWT/PAGE", "share"),
    "facebookKeyTell": ("halo_facebook_tell", "FB/FRND", "share"),
    "facebookKey": ("halo_facebook", "FB", "share"),
    "facebookKeyL1": ("halo_facebook_page", "FB/PAGE", "share"),
    "shareDocumentTextWithKey": ("halo_share_document", "SHARE/DOC", "share"),
    "undoKey": ("halo_undo", "UNDO", "doc"),
    "redoKey": ("halo_redo", "REDO", "doc"),
    "shareSelectedTextWithKey": ("halo_share_text", "SHARE/TEXT", "share"),
    "newURLKey": ("halo_new_url", "URL", "nav"),
    "findOnPageKey": ("halo_find_on_page", "FIND/PAGE", "search"),
    "googleKeyL1": ("halo_web_search", "WEB", "search"),
    "googleKey": ("halo_web_search_text", "WEB/TEXT", "search"),
    "wikipediaKey": ("halo_wiki_text", "WIKI/TEXT", "search"),
    "wikipediaKeyL1": ("halo_wiki", "WIKI", "search"),
    "dictionaryKeyL1": ("halo_dictionary", "DICT", "search"),
    "dictionaryKey": ("halo_dictionary_text", "DICT/TEXT", "search"),
    "yahooKeyL1": ("halo_yahoo", "YAHOO", "search"),
    "yahooKey": ("halo_yahoo_text", "YAHOO/TEXT", "search"),
    "bingKeyL1": ("halo_bing", "BING", "search"),
    "bingKey": ("halo_bing_text", "BING/TEXT", "search"),
    "savedScribelsKey": ("halo_saved_documents", "SAVED/DOCS", "doc"),
    "toScribelKeyL": ("halo_page_to_document", "PAGE/>DOC", "doc"),
    "toScribelKey": ("halo_to_document", "TO/DOC", "doc"),
    "scribelKey": ("halo_new_document", "NEW/DOC", "doc"),
    "sketchKey": ("halo_sketch", "DRAW", "sketch"),
    "firstLanguageWordsKey": ("halo_say_first", "SAY/1ST", "speech"),
    "secondLanguageWordsKey": ("halo_say_second", "SAY/2ND", "speech"),
    "firstLanguageKey": ("halo_read_first", "READ/1ST", "speech"),
    "secondLanguageKey": ("halo_read_second", "READ/2ND", "speech"),
    "newWindowKey": ("halo_new_window", "NEW/PANE", "nav"),
    "saveImageKey": ("halo_save_image", "SAVE/IMG", "share"),
    "copyImageKey": ("halo_copy_image", "COPY/IMG", "share"),
    "copyLinkKey": ("halo_copy_link", "COPY/LINK", "share"),
    "emailScribelKey": ("halo_email_document", "MAIL/DOC", "share"),
    "toCloudStoreKey": ("halo_cloud_upload", "CLOUD", "share"),
    "unlinkCloudStoreKey": ("halo_cloud_unlink", "UNLNK/CLOUD", "system"),
    "emailPDFKey": ("halo_email_pdf", "MAIL/PDF", "share"),
    "exportMP3Key": ("halo_export_mp3", "MP3", "speech"),
    "emailMP3Key": ("halo_email_mp3", "MAIL/MP3", "speech"),
    "printScribelKey": ("halo_print", "PRINT", "doc"),
    "htmlPreviewKey": ("halo_preview", "VIEW/HTML", "doc"),
    "copyScribelKey": ("halo_copy_document", "COPY/DOC", "doc"),
    "firstLanguageScribelKey": ("halo_read_document_first", "DOC/1ST", "speech"),
    "secondLanguageScribelKey": ("halo_read_document_second", "DOC/2ND", "speech"),
    "copySketchKey": ("halo_copy_sketch", "COPY/DRAW", "sketch"),
    "emailSketchKey": ("halo_email_sketch", "MAIL/DRAW", "sketch"),
    "loadSketchFromPhotosKey": ("halo_load_sketch", "LOAD/PHOTO", "sketch"),
    "saveSketchInPhotosKey": ("halo_save_sketch", "SAVE/PHOTO", "sketch"),
    "savePDFKey": ("halo_save_pdf", "SAVE/PDF", "doc"),
    "voiceVerySlowKey": ("halo_speed_very_slow", "SLOW/--", "speech"),
    "voiceSlowKey": ("halo_speed_slow", "SLOW/-", "speech"),
    "voiceNormalKey": ("halo_speed_normal", "NORM", "speech"),
    "voiceFastKey": ("halo_speed_fast", "FAST/+", "speech"),
    "voiceVeryFastKey": ("halo_speed_very_fast", "FAST/++", "speech"),
    "setTTSLangKey": ("halo_voices", "VOICE", "speech"),
}

READ_LANGUAGES = ["CN", "CNT", "US", "UK", "ES", "IT", "DE", "FR", "AU", "NL", "GR", "BR", "RU", "CA", "PT",
                  "SE", "FI", "DK", "CAT", "VAL", "GAL", "TR", "RO", "ARAB", "ESPE", "PL", "AMES", "CL", "MX", "NO"]
TRANSLATE_LANGUAGES = ["CN", "CNT", "ARAB", "EN", "ES", "NO", "GR", "DK", "FI", "RU", "RO", "SE", "PT", "CAT",
                       "GAL", "TR", "FR", "IT", "JA", "BG", "KO", "PL", "NL", "DE", "ESPE"]

for code in READ_LANGUAGES:
    ITEMS["read%sKey" % code] = ("halo_read_%s" % code.lower(), code, "lang")
for code in TRANSLATE_LANGUAGES:
    ITEMS["trans%sKey" % code] = ("halo_trans_%s" % code.lower(), "TO/" + code, "trans")

# Sub-menu parents: title -> (icon name, label, colour). "imageKey", "translateKey" and
# "findKey" carry the titles the dimming rules read.
PARENTS = {
    "imageKey": ("halo_image", "IMG", "share"),
    "translateKey": ("halo_translate", "TRANS", "trans"),
    "findKey": ("halo_find", "FIND", "search"),
    "navigateMenuKey": ("halo_navigate", "NAV", "nav"),
    "speakMenuKey": ("halo_speak", "SPEAK", "speech"),
    "languagesMenuKey": ("halo_languages", "LANG", "lang"),
    "speedMenuKey": ("halo_speed", "SPEED", "speech"),
    "shareMenuKey": ("halo_share", "SHARE", "share"),
    "documentMenuKey": ("halo_document", "DOC", "doc"),
    "tellMenuKey": ("halo_tell", "TELL", "system"),
    "searchMenuKey": ("halo_search", "SRCH", "search"),
    "editMenuKey": ("halo_edit", "EDIT", "doc"),
    "cloudMenuKey": ("halo_cloud", "CLOUD", "share"),
    "englishLanguagesKey": ("halo_languages_english", "EN", "lang"),
    "iberianLanguagesKey": ("halo_languages_iberian", "ES/PT", "lang"),
    "europeanLanguagesKey": ("halo_languages_european", "EU", "lang"),
    "nordicLanguagesKey": ("halo_languages_nordic", "NORD", "lang"),
    "moreLanguagesKey": ("halo_languages_more", "MORE", "lang"),
    "westTranslationsKey": ("halo_translate_west", "TO/EU", "trans"),
    "eastTranslationsKey": ("halo_translate_east", "TO/EAST", "trans"),
    "nordicTranslationsKey": ("halo_translate_nordic", "TO/NORD", "trans"),
    "moreTranslationsKey": ("halo_translate_more", "TO/MORE", "trans"),
}

CENTRE = {
    "cancel_72": "X",
    "backH_72": "<",
}


def item(title):
    return {"title": title, "icon": ITEMS[title][0]}


def parent(title, children):
    return {"title": title, "icon": PARENTS[title][0], "subMenu": children}


def read_keys(*codes):
    return [item("read%sKey" % code) for code in codes]


def trans_keys(*codes):
    return [item("trans%sKey" % code) for code in codes]


LANGUAGES = parent("languagesMenuKey", [
    parent("englishLanguagesKey", read_keys("US", "UK", "AU")),
    parent("iberianLanguagesKey", read_keys("ES", "AMES", "CL", "MX", "CAT", "VAL", "GAL", "PT", "BR")),
    parent("europeanLanguagesKey", read_keys("IT", "DE", "FR", "CA", "NL", "GR", "RU", "PL", "RO", "TR")),
    parent("nordicLanguagesKey", read_keys("SE", "FI", "DK", "NO")),
    parent("moreLanguagesKey", read_keys("CN", "CNT", "ARAB", "ESPE")),
])

SPEED = parent("speedMenuKey", [item(k) for k in
                                ("voiceVerySlowKey", "voiceSlowKey", "voiceNormalKey", "voiceFastKey", "voiceVeryFastKey")])

TRANSLATE = parent("translateKey", [
    parent("westTranslationsKey", trans_keys("EN", "ES", "PT", "CAT", "GAL", "FR", "IT", "DE", "NL")),
    parent("eastTranslationsKey", trans_keys("GR", "RU", "RO", "PL", "TR", "BG")),
    parent("nordicTranslationsKey", trans_keys("NO", "DK", "FI", "SE")),
    parent("moreTranslationsKey", trans_keys("CN", "CNT", "JA", "KO", "ARAB", "ESPE")),
])

WEB_SEARCHES = [item(k) for k in ("googleKeyL1", "wikipediaKeyL1", "dictionaryKeyL1", "yahooKeyL1", "bingKeyL1")]

MENUS = {
    "halo_browser_menu": [item(k) for k in (
        "goBackKey", "goForwardKey", "reloadKey", "newURLKey", "findOnPageKey", "addNewIconKey", "favoritesKey",
        "deleteHistoryKey", "deleteCookiesKey")],
    "halo_browser_find": WEB_SEARCHES + [item("newURLKey"), item("findOnPageKey")],
    "halo_browser_readaloud": [item("firstLanguageKey"), item("secondLanguageKey"), LANGUAGES, SPEED,
                               item("setTTSLangKey")],
    "halo_extensions_menu": [
        parent("navigateMenuKey", [item(k) for k in (
            "goBackKey", "goForwardKey", "reloadKey", "newURLKey", "favoritesKey", "addNewIconKey",
            "deleteHistoryKey", "deleteCookiesKey")]),
        parent("findKey", WEB_SEARCHES + [item("findOnPageKey")]),
        item("readerKey"),
        item("RSSKey"),
        parent("speakMenuKey", [item("firstLanguageKey"), item("secondLanguageKey"), LANGUAGES, SPEED,
                                item("setTTSLangKey")]),
        TRANSLATE,
        parent("shareMenuKey", [item(k) for k in ("emailKeyL1", "twitterKeyL1", "facebookKeyL1", "toScribelKeyL")]),
        parent("documentMenuKey", [item(k) for k in ("scribelKey", "savedScribelsKey", "sketchKey")]),
        parent("tellMenuKey", [item(k) for k in (
            "emailKeyTell", "twitterKeyTell", "facebookKeyTell", "feedbackKey", "aboutKey")]),
    ],
    "halo_lumorande_context_image_menu_iPad": [
        item("newWindowKey"), item("copyLinkKey"), item("emailKey"), item("twitterKey"), item("facebookKey"),
        item("toScribelKey"), parent("imageKey", [item("saveImageKey"), item("copyImageKey")]),
        item("firstLanguageWordsKey"), item("secondLanguageWordsKey"), item("savePDFKey"),
    ],
    "halo_lumorande_context_text_menu_iPad": [
        item("talkKey"), item("firstLanguageWordsKey"), item("secondLanguageWordsKey"),
        parent("searchMenuKey", [item(k) for k in ("googleKey", "wikipediaKey", "dictionaryKey", "yahooKey", "bingKey")]),
        item("emailKey"), item("twitterKey"), item("toScribelKey"), item("shareSelectedTextWithKey"),
    ],
    "halo_lumorande_scribel_menu_iPad": [
        item("scribelKey"), item("savedScribelsKey"),
        parent("editMenuKey", [item(k) for k in ("undoKey", "redoKey", "copyScribelKey")]),
        item("htmlPreviewKey"),
        parent("speakMenuKey", [item(k) for k in (
            "firstLanguageScribelKey", "secondLanguageScribelKey", "exportMP3Key", "emailMP3Key")]
            + [LANGUAGES, SPEED, item("setTTSLangKey")]),
        parent("shareMenuKey", [item(k) for k in (
            "emailScribelKey", "emailPDFKey", "shareDocumentTextWithKey", "printScribelKey")]),
        parent("cloudMenuKey", [item("toCloudStoreKey"), item("unlinkCloudStoreKey")]),
        item("sketchKey"), item("favoritesKey"),
    ],
    "halo_lumorande_sketch_menu_iPad": [item(k) for k in (
        "copySketchKey", "emailSketchKey", "saveSketchInPhotosKey", "loadSketchFromPhotosKey", "sketchKey")],
    "halo_lumorande_sketch_menu_iPhone": [item(k) for k in (
        "copySketchKey", "emailSketchKey", "saveSketchInPhotosKey", "sketchKey")],
    "halo_scribel_context_text_menu_iPad": [
        item("talkKey"), item("firstLanguageWordsKey"), item("secondLanguageWordsKey"),
        parent("searchMenuKey", [item(k) for k in ("googleKey", "wikipediaKey", "dictionaryKey")]),
        item("emailKey"), item("twitterKey"), item("shareSelectedTextWithKey"),
    ],
}


def icons_named(menu, found):
    for entry in menu:
        found.add(entry["icon"])
        if "subMenu" in entry:
            icons_named(entry["subMenu"], found)
    return found


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources")
    halo = os.path.join(out, "halo")
    images = os.path.join(out, "images")
    os.makedirs(halo, exist_ok=True)
    os.makedirs(images, exist_ok=True)

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    for name, menu in MENUS.items():
        write(os.path.join(halo, name + ".plist"), plistlib.dumps(menu, fmt=plistlib.FMT_XML, sort_keys=True))

    pictures = {}
    for table in (ITEMS, PARENTS):
        for icon, label, colour in table.values():
            pictures[icon] = (label, COLOURS[colour])
    used = set()
    for menu in MENUS.values():
        icons_named(menu, used)
    for icon in sorted(used):
        label, colour = pictures[icon]
        write(os.path.join(halo, icon + ".png"), round_icon(label, colour))
    for icon, label in CENTRE.items():
        write(os.path.join(halo, icon + ".png"), round_icon(label, COLOURS["centre"]))

    looks = {
        # name suffix: (margins left, right, top, bottom; corner radius; arrow length, depth)
        "": ((4, 4, 8, 4), 10, 30, 14, (30, 32, 40, 235), (200, 200, 210, 255)),
        "Simple": ((6, 6, 6, 6), 6, 24, 12, (245, 245, 245, 250), (120, 120, 120, 255)),
    }
    for suffix, (margins, radius, length, depth, fill, border) in looks.items():
        side = 80 if suffix == "" else 32
        write(os.path.join(images, "popoverBg%s.png" % suffix), popover_background(side, side, margins, radius, fill, border))
        for direction in ("Up", "Down", "Left", "Right"):
            write(os.path.join(images, "popoverArrow%s%s.png" % (direction, suffix)),
                  popover_arrow(direction.lower(), length, depth, fill))


if __name__ == "__main__":
    main()
