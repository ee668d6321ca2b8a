// The document preview of a 1 MB Markdown document (the whole page the preview loads, its
// HTML written to the preview file on the way) beside discount alone turning the same text
// into HTML.

#include "BenchSupport.h"

#include "editor/MarkdownPreviewPage.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <mkdio.h>
}

namespace {

std::size_t documentSize()
{
    return bench::quick() ? 64u << 10 : 1u << 20;
}

// Headings, paragraphs with emphasis, code and links, lists, quotes and code blocks, in
// turn, until the size is reached.
const std::string& document()
{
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
        if (page.size() < text.size() / 2)
            state.SkipWithError("the preview page is too short");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

void DiscountAlone(benchmark::State& state)
{
    const std::string& text = document();
    const int flags = MKD_NOHTML | MKD_SAFELINK | MKD_NO_EXT;
    for (auto _ : state) {
        char* buffer = nullptr;
        std::size_t size = 0;
        FILE* out = open_memstream(&buffer, &size);
        if (MMIOT* document = mkd_string(text.data(), int(text.size()), flags))
            markdown(document, out, flags);
        std::fclose(out);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

void registerBenchmarks()
{
    char pattern[] = "/tmp/tellora-bench-markdown-XXXXXX";
    static const std::string root = ::mkdtemp(pattern);
    platform::Folders::setRoot(root);
    std::atexit([] { (void)platform::FileManager::removeItem(root); });
    benchmark::RegisterBenchmark("MarkdownPreview/page", PreviewPage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MarkdownPreview/discount", DiscountAlone)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "MarkdownPreview/page", "MarkdownPreview/discount", bench::GoalKind::TimeRatio, 1.1, "1 MB document: at most 1.1x discount's time" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
