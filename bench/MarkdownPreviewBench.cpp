// The document preview of a 1 MB Markdown document (the whole page the preview loads, its
// HTML written to the preview file on the way) beside discount alone turning the same text
// into HTML in its own buffer (the calls the preview wraps) and beside cmark-gfm with its
// table, strikethrough and autolink extensions (what a user would reach for instead), when
// it is installed.

#include "BenchSupport.h"

#include "editor/MarkdownPreviewPage.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <mkdio.h>
}

#ifdef TELLORA_HAVE_CMARK_GFM
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#endif

namespace {

// The size is 64 KiB (65,536 bytes) in quick runs and 1 MiB (1,048,576 bytes) otherwise.
std::size_t documentSize()
{
    return bench::quick() ? 64u << 10 : 1u << 20;
}

// Headings, paragraphs with emphasis, code and links, lists, quotes and code blocks, in
// turn, until the size is reached.
const std::string& document()
{
    // The text is built once, on first use, and shared by every benchmark, so all three convert
    // the same text. The loop stops after the block that crosses the size, so the text ends
    // slightly longer than documentSize.
    static const std::string text = [] {
        std::string out;
        for (int n = 0; out.size() < documentSize(); ++n) {
            out += "## Section " + std::to_string(n) + "\n\n";
            out += "Some *emphasis*, some **strong** words, `inline code` and a [link](https://example.org/" + std::to_string(n)
                + ") in a paragraph that goes on for a while, as notes do when they are "
                  "written by hand and the writer has more to say.\n\n";
            out += "- first point\n- second point with _stress_\n- third point\n\n";
            out += "> A quoted line " + std::to_string(n) + "\n\n";
            out += "    code block line one\n    code block line two\n\n";
            // Multibyte UTF-8, raw tags and an ampersand give the converters text to escape.
            out += "1. one\n2. two\n\nCaf\xc3\xa9 na\xc3\xafve \xe2\x80\x94 text with <b>tags</b> & ampersands.\n\n";
        }
        return out;
    }();
    return text;
}

void PreviewPage(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        std::string page = markdownPreviewPage(text);
        // A page shorter than half the input is taken as a failed conversion rather than a fast
        // one.
        if (page.size() < text.size() / 2)
            state.SkipWithError("the preview page is too short");
        benchmark::DoNotOptimize(page);
    }
    // Throughput is counted in input bytes, so the three benchmarks compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

void DiscountAlone(benchmark::State& state)
{
    const std::string& text = document();
    const int flags = MKD_NOHTML | MKD_SAFELINK | MKD_NO_EXT;
    for (auto _ : state) {
        // Loading, compiling and rendering all happen inside the timed loop. html points into the
        // document's own buffer, so mkd_cleanup releases it and it is not freed separately.
        MMIOT* document = mkd_string(text.data(), int(text.size()), flags);
        char* html = nullptr;
        if (!document || !mkd_compile(document, flags) || mkd_document(document, &html) < int(text.size() / 2))
            state.SkipWithError("discount's page is too short");
        benchmark::DoNotOptimize(html);
        if (document)
            mkd_cleanup(document);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

#ifdef TELLORA_HAVE_CMARK_GFM
void CmarkGfm(benchmark::State& state)
{
    const std::string& text = document();
    // The extensions are registered once, outside the timed loop. The parser, the extension
    // lookup, the parse and the render are all timed on every iteration.
    cmark_gfm_core_extensions_ensure_registered();
    for (auto _ : state) {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : { "table", "strikethrough", "autolink" }) {
            if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser, extension);
        }
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* root = cmark_parser_finish(parser);
        // Passing the parser's extension list lets the renderer write the nodes those extensions
        // made.
        char* html = cmark_render_html(root, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
        if (!html || std::strlen(html) < text.size() / 2)
            state.SkipWithError("cmark-gfm's page is too short");
        benchmark::DoNotOptimize(html);
        std::free(html);
        cmark_node_free(root);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
#endif

void registerBenchmarks()
{
    // A temporary folder root gives the preview a place to write its file. root is static so that
    // the exit handler, which captures nothing, can remove it.
    char pattern[] = "/tmp/tellora-bench-markdown-XXXXXX";
    static const std::string root = ::mkdtemp(pattern);
    platform::Folders::setRoot(root);
    std::atexit([] { (void)platform::FileManager::removeItem(root); });
    benchmark::RegisterBenchmark("MarkdownPreview/page", PreviewPage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MarkdownPreview/discount", DiscountAlone)->Unit(benchmark::kMillisecond);
#ifdef TELLORA_HAVE_CMARK_GFM
    benchmark::RegisterBenchmark("MarkdownPreview/cmark-gfm", CmarkGfm)->Unit(benchmark::kMillisecond);
#endif
}

// The cmark-gfm goal names a benchmark that is registered only when cmark-gfm is built in.
const std::vector<bench::Goal> kGoals {
    { "MarkdownPreview/page", "MarkdownPreview/discount", bench::GoalKind::TimeRatio, 1.05,
        "1 MB document: at most 1.05x discount's time" },
    { "MarkdownPreview/page", "MarkdownPreview/cmark-gfm", bench::GoalKind::TimeRatio, 1.5,
        "1 MB document: at most 1.5x cmark-gfm's time" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
