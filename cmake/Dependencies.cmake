# Every outside library the project links, found once here.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
# The HTTP engine (opened on first use, below).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The desktop's proxy settings (GSettings) and the proxy script interpreter.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(DUKTAPE REQUIRED IMPORTED_TARGET duktape)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-png)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pango pangocairo pangoft2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# SVG pictures: the desktop icon theme's icons (opened on first use, below).
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(THRIFT REQUIRED IMPORTED_TARGET thrift)
# Sound: MP3 decoding and the desktop sound server (opened on first use, below).
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse-simple)
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
# The local speech platform: speech synthesis and MP3 encoding; speech recognition, with
# the recordings resampled to the recogniser's rate.
pkg_check_modules(ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
# PocketSphinx's pkg-config file names an include folder Debian does not ship: its
# headers and libraries are found here instead.
find_path(POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE_DIR sphinxbase/err.h PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE} REQUIRED)
find_library(POCKETSPHINX_LIBRARY pocketsphinx REQUIRED)
find_library(SPHINXBASE_LIBRARY sphinxbase REQUIRED)
add_library(Tellora::PocketSphinx INTERFACE IMPORTED)
target_include_directories(Tellora::PocketSphinx SYSTEM INTERFACE ${POCKETSPHINX_INCLUDE_DIR} ${SPHINXBASE_INCLUDE_DIR}
    ${SPHINXBASE_INCLUDE_DIR}/sphinxbase)
target_link_libraries(Tellora::PocketSphinx INTERFACE ${POCKETSPHINX_LIBRARY} ${SPHINXBASE_LIBRARY})
# The desktop backend: GTK 4 on X11 (XTest lets its tests press keys and buttons), its print
# dialog, and WebKit.
pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET gtk4 gtk4-x11 gtk4-unix-print x11 xtst)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)

# The local translation service's language detector; CLD2 ships no pkg-config file.
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
find_library(CLD2_LIBRARY cld2 REQUIRED)
add_library(Tellora::CLD2 INTERFACE IMPORTED)
target_include_directories(Tellora::CLD2 INTERFACE ${CLD2_INCLUDE_DIR} ${CLD2_INCLUDE_DIR}/cld2/internal)
target_link_libraries(Tellora::CLD2 INTERFACE ${CLD2_LIBRARY})

# discount ships no pkg-config file.
find_path(MARKDOWN_INCLUDE_DIR mkdio.h REQUIRED)
find_library(MARKDOWN_LIBRARY markdown REQUIRED)
add_library(PkgConfig::MARKDOWN INTERFACE IMPORTED)
target_include_directories(PkgConfig::MARKDOWN INTERFACE ${MARKDOWN_INCLUDE_DIR})
target_link_libraries(PkgConfig::MARKDOWN INTERFACE ${MARKDOWN_LIBRARY})

# Libraries the program opens when a feature first needs them (platform/foundation/
# SharedLibrary.h) instead of linking them, so that a start does not load them:
# OnFirstUse::<PREFIX> gives their headers and TELLORA_<PREFIX>_SONAME, the runtime name to
# open, read from the SONAME of the library pkg-config names first (also <PREFIX>_SONAME
# here). Only a program that calls one of them directly (a test) links PkgConfig::<PREFIX>.
function(tellora_on_first_use prefix)
    list(GET ${prefix}_LINK_LIBRARIES 0 library)
    execute_process(COMMAND "${CMAKE_READELF}" -d "${library}"
        OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
        message(FATAL_ERROR "No SONAME found in ${library} (${prefix})")
    endif()
    add_library(OnFirstUse::${prefix} INTERFACE IMPORTED GLOBAL)
    target_include_directories(OnFirstUse::${prefix} INTERFACE ${${prefix}_INCLUDE_DIRS})
    target_compile_definitions(OnFirstUse::${prefix} INTERFACE TELLORA_${prefix}_SONAME="${CMAKE_MATCH_1}")
    set(${prefix}_SONAME "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
tellora_on_first_use(RSVG)
tellora_on_first_use(MPG123)
tellora_on_first_use(PULSE)
tellora_on_first_use(CURL)
