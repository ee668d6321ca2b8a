// Inflating a gzip response body of 50 MB with the HTTP client's decompressor, beside zlib
// on the same bytes: a body read whole against zlib's one-shot inflate into an output of
// the right size (the floor: one call, no copy), and the 16 kB pieces a response arrives in
// against zlib's own streaming loop over the same pieces.

#include "BenchSupport.h"

#include "http/NetDataDecompressor.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t kPiece = 16384;

std::size_t bodySize()
{
    return bench::quick() ? 2u << 20 : 50u << 20;
}

// Text-like content (words from a small vocabulary, numbers, markup) so that it compresses
// about as well as a web page does.
const std::string& body()
{
    static const std::string text = [] {
        static const char* const words[] = { "<p>", "the", "river", "guide", "</p>", "notes", "weather", "city", "\n", "garden", "market",
            "<a href=\"/page\">", "history", "</a>", "music", "travel" };
        std::string out;
        out.reserve(bodySize());
        unsigned x = 12345;
        while (out.size() < bodySize()) {
            x = x * 1103515245u + 12345u;
            out += words[(x >> 16) % 16];
            out += ' ';
            if ((x >> 8) % 7 == 0)
                out += std::to_string(x % 100000);
        }
        out.resize(bodySize());
        return out;
    }();
    return text;
}

const platform::Data& compressed()
{
    static const platform::Data data = [] {
        z_stream z {};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        platform::Data out(deflateBound(&z, uLong(body().size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body().data()));
        z.avail_in = uInt(body().size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }();
    return data;
}

// zlib's inflate loop as its own example writes it: a fixed window of output at a time,
// each appended to the result.
bool zlibInflate(const std::uint8_t* bytes, std::size_t length, z_stream& z, std::vector<std::uint8_t>& out)
{
    std::uint8_t window[262144];
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = uInt(length);
    do {
        z.next_out = window;
        z.avail_out = sizeof window;
        int status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return false;
        out.insert(out.end(), window, window + (sizeof window - z.avail_out));
        if (status == Z_STREAM_END)
            return true;
    } while (z.avail_out == 0);
    return true;
}

void setThroughput(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations() * body().size()));
}

void WholeBodyDecompressor(benchmark::State& state)
{
    const platform::Data& data = compressed();
    for (auto _ : state) {
        auto inflated = NetDataDecompressor::uncompressData_error(data, nullptr);
        if (!inflated || inflated->size() != body().size())
            state.SkipWithError("inflating failed");
        benchmark::DoNotOptimize(inflated);
    }
    setThroughput(state);
}

// The whole stream in one inflate call, its output written straight into a buffer that
// the gzip trailer's length sized (ISIZE: the last four bytes, little-endian).
void WholeBodyZlibOneShot(benchmark::State& state)
{
    const platform::Data& data = compressed();
    const std::size_t size = std::size_t(data[data.size() - 4]) | std::size_t(data[data.size() - 3]) << 8
        | std::size_t(data[data.size() - 2]) << 16 | std::size_t(data[data.size() - 1]) << 24;
    for (auto _ : state) {
        z_stream z {};
        inflateInit2(&z, 31);
        std::vector<std::uint8_t> out(size);
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != body().size())
            state.SkipWithError("inflating failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out);
    }
    setThroughput(state);
}

void PiecesDecompressor(benchmark::State& state)
{
    const platform::Data& data = compressed();
    for (auto _ : state) {
        auto decompressor = NetDataDecompressor::decompressor();
        std::size_t produced = 0;
        for (std::size_t at = 0; at < data.size(); at += kPiece) {
            auto piece = decompressor->uncompressBytes_length_error(data.data() + at, std::min(kPiece, data.size() - at), nullptr);
            if (!piece) {
                state.SkipWithError("inflating failed");
                break;
            }
            produced += piece->size();
            benchmark::DoNotOptimize(piece->data());
        }
        if (produced != body().size())
            state.SkipWithError("inflated to the wrong size");
    }
    setThroughput(state);
}

void PiecesZlib(benchmark::State& state)
{
    const platform::Data& data = compressed();
    for (auto _ : state) {
        z_stream z {};
        inflateInit2(&z, 47);
        std::size_t produced = 0;
        for (std::size_t at = 0; at < data.size(); at += kPiece) {
            std::vector<std::uint8_t> out;
            if (!zlibInflate(data.data() + at, std::min(kPiece, data.size() - at), z, out)) {
                state.SkipWithError("inflating failed");
                break;
            }
            produced += out.size();
            benchmark::DoNotOptimize(out.data());
        }
        inflateEnd(&z);
        if (produced != body().size())
            state.SkipWithError("inflated to the wrong size");
    }
    setThroughput(state);
}

// Each side runs for a while untimed first: whichever ran first otherwise paid for the
// body's pages and the allocator's first growth, and the ratio moved with the order.
void registerBenchmarks()
{
    const double warmUp = bench::quick() ? 0 : 0.5;
    benchmark::RegisterBenchmark("WholeBody/decompressor", WholeBodyDecompressor)->MinWarmUpTime(warmUp)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WholeBody/zlibOneShot", WholeBodyZlibOneShot)->MinWarmUpTime(warmUp)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Pieces/decompressor", PiecesDecompressor)->MinWarmUpTime(warmUp)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Pieces/zlib", PiecesZlib)->MinWarmUpTime(warmUp)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "WholeBody/decompressor", "WholeBody/zlibOneShot", bench::GoalKind::TimeRatio, 1 / 0.95,
        "50 MB body: at least 0.95x zlib's one-shot inflate" },
    { "Pieces/decompressor", "Pieces/zlib", bench::GoalKind::TimeRatio, 1 / 0.95, "50 MB in 16 kB pieces: at least 0.95x zlib's loop" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
