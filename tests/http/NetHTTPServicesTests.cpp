// Compression, progress, cookies, bodies and forms, the download cache, the request queue
// and the class utilities.

#include "HttpTestSupport.h"

#include "http/NetDataCompressor.h"
#include "http/NetDataDecompressor.h"
#include "http/NetDownloadCache.h"
#include "http/NetFormDataRequest.h"
#include "http/NetQueue.h"
#include "httpui/NetProgressViewDelegate.h"
#include "peers/OriginServer.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/ui/ProgressView.h"
#include "support/ReferenceScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace httptest;
using peers::Answer;
using peers::OriginServer;
using peers::RecordedRequest;
using platform::Data;

namespace {

// Adds nothing to HTTPClientTest. The tests below use it to share that fixture's url() and run()
// helpers under their own suite name.
class NetHTTPServicesTest : public HTTPClientTest { };

// Copies each char of the text into one Data byte, so decompressor output can be compared with
// plain strings. An empty text gives an empty Data.
Data bytes(const std::string& text)
{
    return Data(text.begin(), text.end());
}

// Produces a zlib-framed stream, not a gzip one, so the test can show the decompressor reads both
// framings.
std::string zlibCompress(const std::string& text)
{
    // compressBound gives the worst-case output size for this input length, so compress has room
    // for it in one call.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    // compress writes the length it really used back into size; the resize drops the unused tail
    // of the buffer.
    out.resize(size);
    return out;
}

// The body as sent with its boundary written as "BOUNDARY", after checking the header names
// a boundary of the usual form.
std::string withBoundaryNamed(const RecordedRequest& sent)
{
    std::string header = sent.header("Content-Type").value_or("");
    // Takes everything after "boundary=" as the boundary. The next check then proves the whole
    // header is exactly the multipart form with that boundary at its end.
    std::string boundary = header.substr(header.find("boundary=") + 9);
    EXPECT_EQ(header, "multipart/form-data; charset=utf-8; boundary=" + boundary);
    // The generated boundary must start with the fixed prefix and be 47 characters long in all, so
    // 32 characters follow the 15-character prefix.
    EXPECT_TRUE(boundary.starts_with("0xKhTmLbOuNdArY") && boundary.size() == 47) << boundary;
    std::string body = sent.body;
    // After each replacement the search resumes where "BOUNDARY" now stands. That text cannot
    // match the longer generated boundary, so the loop moves on and stops once no match is left.
    for (std::size_t at = body.find(boundary); at != std::string::npos; at = body.find(boundary, at))
        body.replace(at, boundary.size(), "BOUNDARY");
    return body;
}
}

// Round-trips four inputs through the in-memory compressor: one byte, a short word, a few hundred
// thousand digits with repeating patterns, and 300000 identical bytes.
TEST(NetDataCompression, BlocksAndFilesRoundTripAndBadInputIsAnError)
{
    std::string varied;
    for (int i = 0; i < 100000; ++i)
        varied += std::to_string(i * 31 % 977);
    for (const std::string& text : { std::string("a"), std::string("hello"), varied, std::string(300000, 'x') }) {
        platform::Error error;
        auto compressed = NetDataCompressor::compressData_error(bytes(text), &error);
        ASSERT_TRUE(compressed) << error.localizedDescription();
        ASSERT_GE(compressed->size(), 2u);
        // Every result starts with the gzip magic bytes 0x1F 0x8B, so the compressor writes gzip
        // framing, not a raw zlib stream.
        EXPECT_EQ((*compressed)[0], 0x1F);
        EXPECT_EQ((*compressed)[1], 0x8B);
        EXPECT_EQ(NetDataDecompressor::uncompressData_error(*compressed, &error), bytes(text));
    }

    // zlib streams are read too, and what follows the end of a stream is ignored.
    EXPECT_EQ(NetDataDecompressor::uncompressData_error(bytes(zlibCompress("zlib form")), nullptr), bytes("zlib form"));
    EXPECT_EQ(NetDataDecompressor::uncompressData_error(bytes(peers::gzipCompress("gzip") + "trailing"), nullptr), bytes("gzip"));

    platform::Error error;
    // Text that is not a compressed stream gives no result, and the error out-parameter is set to
    // NetCompressionError.
    EXPECT_FALSE(NetDataDecompressor::uncompressData_error(bytes("not compressed at all"), &error));
    EXPECT_EQ(error.code(), NetCompressionError);
    // Compressing empty input gives no result; a null error pointer is passed and accepted here.
    EXPECT_FALSE(NetDataCompressor::compressData_error({}, nullptr));

    // Files: one short chunk, a whole number of chunks (the stream still ends), a
    // missing source.
    std::string folder = platform::Folders::temporary();
    // Besides the cases named above, the zero size writes an empty source. Its packed file must
    // still unpack to an empty file.
    for (std::size_t size : { std::size_t(100), std::size_t(262144), std::size_t(0) }) {
        // Every round reuses the same three paths, so each round overwrites the files of the one
        // before.
        std::string source = folder + "/source.bin";
        ASSERT_TRUE(platform::FileManager::writeData(source, std::string(size, 'k')).ok());
        ASSERT_TRUE(NetDataCompressor::compressDataFromFile_toFile_error(source, folder + "/packed.gz", &error)) << size;
        ASSERT_TRUE(NetDataDecompressor::uncompressDataFromFile_toFile_error(folder + "/packed.gz", folder + "/unpacked.bin", &error))
            << size;
        EXPECT_EQ(platform::FileManager::readText(folder + "/unpacked.bin").value(), std::string(size, 'k'));
    }
    EXPECT_FALSE(NetDataCompressor::compressDataFromFile_toFile_error(folder + "/missing", folder + "/out.gz", &error));
    // The error text names the missing source path.
    EXPECT_EQ(error.localizedDescription(), "Compression of " + folder + "/missing failed the file does not exist");
    // The output file exists afterwards with zero bytes, so a caller cannot judge success by the
    // file's presence.
    EXPECT_EQ(platform::FileManager::fileSize(folder + "/out.gz").value(), 0u);
}

// The output bound holds to the byte, whole or in pieces of any size, and the result is
// the same whether the body grows past its first room or fits it.
TEST(NetDataCompression, TheOutputBoundHoldsToTheByteWholeAndInPieces)
{
    // About 60000 numbers, with a newline after each multiple of 9 and a space otherwise. The
    // result is long enough to outgrow the decompressor's first output buffer.
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text += std::to_string(i * 7919 % 10007) + (i % 9 ? " " : "\n");
    const Data packed = bytes(peers::gzipCompress(text));
    platform::Error error;
    // The third argument caps the output size. A cap equal to the text length succeeds and one
    // byte less fails, so the cap is inclusive.
    EXPECT_EQ(NetDataDecompressor::uncompressData_error(packed, &error, text.size()), bytes(text));
    EXPECT_FALSE(NetDataDecompressor::uncompressData_error(packed, &error, text.size() - 1));
    EXPECT_EQ(error.code(), NetCompressionError);

    // Pieces of 1, 7 and 16384 bytes cut the gzip header, the deflate data and the trailer at
    // different points. Each piece size is tried with the exact bound and with one byte less.
    for (std::size_t piece : { std::size_t(1), std::size_t(7), std::size_t(16384) }) {
        for (std::uint64_t bound : { std::uint64_t(text.size()), std::uint64_t(text.size() - 1) }) {
            SCOPED_TRACE(std::to_string(piece) + " byte pieces, bound " + std::to_string(bound));
            // The streaming decompressor keeps its state between uncompressBytes_length_error
            // calls, so one instance must be fed all the pieces, in order.
            auto decompressor = NetDataDecompressor::decompressor(bound);
            Data out;
            bool failed = false;
            // Feeding stops at the first failed piece. The last piece is cut by the min to the
            // bytes that remain in packed.
            for (std::size_t at = 0; at < packed.size() && !failed; at += piece) {
                auto part = decompressor->uncompressBytes_length_error(packed.data() + at, std::min(piece, packed.size() - at), &error);
                failed = !part;
                if (part)
                    out.insert(out.end(), part->begin(), part->end());
            }
            // Only the bound one byte short of the text may fail, whatever the piece size.
            EXPECT_EQ(failed, bound < text.size());
            if (!failed) {
                EXPECT_EQ(out, bytes(text));
            }
            // Even when a piece fails, the bytes handed out before it never exceed the bound; with
            // text.size() - 1, out ends at most that long.
            EXPECT_LE(out.size(), bound);
        }
    }
}

TEST_F(NetHTTPServicesTest, DownloadProgressRunsFromZeroToOneBeforeTheFinish)
{
    OriginServer server;
    std::string body(1000000, 'p');
    // The million-byte body is sent in parts with pauses between them, so the client reads it in
    // several steps and can report fractions between 0 and 1.
    Answer slow = Answer::text(body);
    slow.pieceSize = 100000;
    slow.pauseMs = 20;
    server.route("/sized", slow);
    // A chunked answer carries no Content-Length, so the client cannot know the total size in
    // advance.
    server.route("/unsized", Answer::chunkedBody({ "part one ", "part two" }));

    for (const std::string path : { "/sized", "/unsized" }) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url(path)));
        auto progress = std::make_shared<ProgressRecorder>();
        request->setDownloadProgressDelegate(progress);
        auto delegate = std::make_shared<RecordingDelegate>();
        float lastBeforeFinish = -1;
        // Records the latest fraction at the moment the completion block runs. This proves 1.0 was
        // reported before completion, not after it.
        request->setCompletionBlock([&] { lastBeforeFinish = progress->fractions.empty() ? -1 : progress->fractions.back(); });
        ASSERT_TRUE(run(request, delegate));
        ASSERT_GE(progress->fractions.size(), 2u) << path;
        EXPECT_EQ(progress->fractions.front(), 0.0f) << path;
        EXPECT_EQ(lastBeforeFinish, 1.0f) << path;
        EXPECT_TRUE(std::is_sorted(progress->fractions.begin(), progress->fractions.end())) << path;
        if (path == "/sized") {
            // For the sized body, the delegate sees both the announced size and the bytes received
            // as the full million.
            EXPECT_EQ(progress->downloadSize, 1000000);
            EXPECT_EQ(progress->received, 1000000);
        } else {
            // Without a known size, progress goes straight from 0 to 1 with nothing in between,
            // and the request reports that its progress is not accurate.
            EXPECT_EQ(progress->fractions, (std::vector<float> { 0.0f, 1.0f }));
            EXPECT_FALSE(request->showAccurateProgress());
        }
    }

    // The main screen hands a progress bar.
    auto bar = std::make_shared<platform::ProgressView>();
    // The delegate forwards fractions to the given ProgressView, so the bar must read 1.0 once the
    // unsized download ends.
    auto barDelegate = std::make_shared<NetProgressViewDelegate>(bar);
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/unsized")));
    request->setDownloadProgressDelegate(barDelegate);
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(bar->progress(), 1.0f);
}

TEST_F(NetHTTPServicesTest, CookiesGoInOneFieldAndRepliesAreKeptForTheSession)
{
    OriginServer server;
    // Every answer echoes the request and sets the same cookie twice, with values 1 and 2.
    server.setHandler([](const RecordedRequest& request) {
        return Answer::echo(request).header("Set-Cookie", "fresh=1; Path=/").header("Set-Cookie", "fresh=2; Path=/");
    });
    platform::net::Cookie stored;
    stored.name = "stored";
    stored.value = "yes";
    stored.domain = "127.0.0.1";
    platform::net::CookieJar::shared().setCookie(stored);

    auto request = NetHTTPRequest::requestWithURL(url(server.url("/c")));
    platform::net::Cookie mine = stored;
    mine.name = "mine";
    request->setRequestCookies({ mine });
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    // Cookies set on the request come first and jar cookies after, all joined by "; " in one
    // Cookie header.
    EXPECT_EQ(server.requests()[0].header("Cookie"), "mine=yes; stored=yes");
    // Both Set-Cookie lines share a name, so the session list holds one entry, and the later
    // value, 2, is the one kept.
    ASSERT_EQ(NetHTTPRequest::sessionCookies().size(), 1u);
    EXPECT_EQ(NetHTTPRequest::sessionCookies()[0].value, "2");

    auto private_ = NetHTTPRequest::requestWithURL(url(server.url("/c")));
    // With persistence off, the jar is not read, so stored=yes is missing from the header.
    // responseCookies still lists both Set-Cookie lines as received.
    private_->setUseCookiePersistence(false);
    private_->setRequestCookies({ mine });
    ASSERT_TRUE(run(private_, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(server.requests()[1].header("Cookie"), "mine=yes");
    EXPECT_EQ(private_->responseCookies().size(), 2u);

    // Passing nullopt empties the session list. Afterwards the jar answers for this URL with only
    // the cookie stored at the start.
    NetHTTPRequest::setSessionCookies(std::nullopt);
    EXPECT_TRUE(NetHTTPRequest::sessionCookies().empty());
    auto left = platform::net::CookieJar::shared().cookiesForURL(url(server.url("/c")));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "stored");
}

TEST_F(NetHTTPServicesTest, BodiesSetTheMethodTheLengthAndTheEncoding)
{
    OriginServer server;
    server.setHandler([](const RecordedRequest& request) { return Answer::echo(request); });

    // Any request with a body is sent as POST when its method is GET or DELETE, while PUT keeps
    // its method.
    struct Case {
        std::string method;
        std::string expectedMethod;
    } cases[] = { { "GET", "POST" }, { "PUT", "PUT" }, { "DELETE", "POST" } };
    for (const auto& testCase : cases) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/body")));
        request->setRequestMethod(testCase.method);
        request->appendPostData(bytes("payload"));
        ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
        auto sent = server.requests().back();
        EXPECT_EQ(sent.method, testCase.expectedMethod);
        EXPECT_EQ(sent.body, "payload");
        EXPECT_EQ(sent.header("Content-Length"), "7");
    }

    auto compressed = NetHTTPRequest::requestWithURL(url(server.url("/gz")));
    // The body is gzip-compressed and streamed from disk. The server sees Content-Encoding gzip,
    // and the body unpacks back to the 5000 bytes appended.
    compressed->setShouldCompressRequestBody(true);
    compressed->setShouldStreamPostDataFromDisk(true);
    compressed->appendPostData(bytes(std::string(5000, 'c')));
    ASSERT_TRUE(run(compressed, std::make_shared<RecordingDelegate>()));
    auto sent = server.requests().back();
    EXPECT_EQ(sent.header("Content-Encoding"), "gzip");
    EXPECT_EQ(NetDataDecompressor::uncompressData_error(bytes(sent.body), nullptr), bytes(std::string(5000, 'c')));
}

TEST_F(NetHTTPServicesTest, FormsAreURLEncodedOrMultipart)
{
    OriginServer server;
    server.setHandler([](const RecordedRequest& request) { return Answer::echo(request); });
    auto urlEncoded = NetFormDataRequest::requestWithURL(url(server.url("/form")));
    // addPostValue_forKey takes the value first and the key second.
    urlEncoded->addPostValue_forKey("Tellora", "app");
    urlEncoded->addPostValue_forKey("two words & more~", "title");
    ASSERT_TRUE(run(urlEncoded, std::make_shared<RecordingDelegate>()));
    auto sent = server.requests().back();
    // Fields go in the order they were added. Spaces become %20, not +, and both & and ~ are
    // percent-encoded.
    EXPECT_EQ(sent.body, "app=Tellora&title=two%20words%20%26%20more%7E");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(sent.method, "POST");

    std::string file = platform::Folders::temporary() + "/notes.txt";
    ASSERT_TRUE(platform::FileManager::writeData(file, std::string_view("file text")).ok());
    // values are sent under keys k0, k1 and so on. withFile adds notes.txt under the key "upload",
    // and body is the expected body with its boundary replaced.
    struct Case {
        std::vector<std::string> values;
        bool withFile;
        std::string body;
    } cases[] = {
        { { "v" }, false, "--BOUNDARY\r\nContent-Disposition: form-data; name=\"k0\"\r\n\r\nv\r\n--BOUNDARY--\r\n" },
        { {}, true,
            "--BOUNDARY\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\n"
            "file text\r\n--BOUNDARY--\r\n" },
        { { "v" }, true,
            "--BOUNDARY\r\nContent-Disposition: form-data; name=\"k0\"\r\n\r\nv\r\n--BOUNDARY\r\n"
            "Content-Disposition: form-data; name=\"upload\"; filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\n"
            "file text\r\n--BOUNDARY--\r\n" },
    };
    for (const auto& testCase : cases) {
        auto form = NetFormDataRequest::requestWithURL(url(server.url("/form")));
        // The multipart format set here is overwritten in the file cases, which then rely on the
        // file to switch the form back to multipart.
        form->setPostFormat(NetFormDataRequest::MultipartFormDataPostFormat);
        for (std::size_t i = 0; i < testCase.values.size(); ++i)
            form->addPostValue_forKey(testCase.values[i], "k" + std::to_string(i));
        if (testCase.withFile) {
            // A file turns a URL-encoded form into a multipart one.
            form->setPostFormat(NetFormDataRequest::URLEncodedPostFormat);
            form->addFile_forKey(file, "upload");
        }
        ASSERT_TRUE(run(form, std::make_shared<RecordingDelegate>()));
        EXPECT_EQ(withBoundaryNamed(server.requests().back()), testCase.body);
    }

    // Quotes and line breaks in names stay inside their quoted names.
    auto awkward = NetFormDataRequest::requestWithURL(url(server.url("/form")));
    awkward->setPostFormat(NetFormDataRequest::MultipartFormDataPostFormat);
    // The key holds a quote, CR and LF, and the file name holds a quote and LF. The expected body
    // shows them as %22, %0D and %0A inside the quotes, while the space and colon stay as they
    // are.
    awkward->addPostValue_forKey("v", "a\"b\r\nX-Injected: 1");
    // The arguments run data, file name, content type, then key.
    awkward->addData_withFileName_andContentType_forKey(Data { 'd' }, "f\".txt\n", "text/plain", "up\"load");
    ASSERT_TRUE(run(awkward, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(withBoundaryNamed(server.requests().back()),
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"a%22b%0D%0AX-Injected: 1\"\r\n\r\nv\r\n--BOUNDARY\r\n"
        "Content-Disposition: form-data; name=\"up%22load\"; filename=\"f%22.txt%0A\"\r\nContent-Type: text/plain\r\n\r\n"
        "d\r\n--BOUNDARY--\r\n");

    auto missing = NetFormDataRequest::requestWithURL(url(server.url("/form")));
    auto delegate = std::make_shared<RecordingDelegate>();
    missing->setDelegate(delegate);
    // Adding a missing file does not fail at once. The request fails while it is built and reports
    // this once to the delegate, with NetInternalErrorWhileBuildingRequestType.
    missing->addFile_forKey(platform::Folders::temporary() + "/absent.txt", "upload");
    ASSERT_TRUE(run(missing, delegate));
    EXPECT_EQ(delegate->errorCode, NetInternalErrorWhileBuildingRequestType);
    EXPECT_EQ(delegate->count("failed"), 1);
}

// A file may hold any bytes, a boundary line of an earlier body included: a standard
// parser must still see exactly the fields that were added, the file whole.
TEST_F(NetHTTPServicesTest, NoContentCanEndAMultipartPartEarly)
{
    OriginServer server;
    server.setHandler([](const RecordedRequest& request) { return Answer::echo(request); });
    // The text contains lines built from the fixed boundary prefix, closing delimiter included. A
    // boundary made of that prefix alone would end the part early.
    const std::string hostile = "before\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"injected\"\r\n\r\nevil"
                                "\r\n--0xKhTmLbOuNdArY--\r\nafter";
    std::vector<std::string> boundaries;
    // Two rounds are run so that their Content-Type headers can be compared: each request must get
    // its own boundary.
    for (int round = 0; round < 2; ++round) {
        auto form = NetFormDataRequest::requestWithURL(url(server.url("/form")));
        form->setPostFormat(NetFormDataRequest::MultipartFormDataPostFormat);
        form->addPostValue_forKey(hostile, "note");
        form->addData_withFileName_andContentType_forKey(bytes(hostile), "a.txt", "text/plain", "upload");
        ASSERT_TRUE(run(form, std::make_shared<RecordingDelegate>()));
        auto sent = server.requests().back();
        boundaries.push_back(sent.header("Content-Type").value_or(""));
        // The reference script receives the Content-Type line, a newline and the raw body. It
        // prints one JSON array per field: the name, the file name or null, and the content.
        auto parsed = testsupport::runReferenceScript("parse_multipart.py", sent.header("Content-Type").value_or("") + "\n" + sent.body);
        ASSERT_TRUE(parsed.ran) << parsed.output;
        EXPECT_EQ(parsed.output,
            "[\"note\", null, \"before\\r\\n--0xKhTmLbOuNdArY\\r\\nContent-Disposition: form-data; "
            "name=\\\"injected\\\"\\r\\n\\r\\nevil\\r\\n--0xKhTmLbOuNdArY--\\r\\nafter\"]\n"
            "[\"upload\", \"a.txt\", \"before\\r\\n--0xKhTmLbOuNdArY\\r\\nContent-Disposition: form-data; "
            "name=\\\"injected\\\"\\r\\n\\r\\nevil\\r\\n--0xKhTmLbOuNdArY--\\r\\nafter\"]\n");
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
}

TEST_F(NetHTTPServicesTest, CacheAnswersFreshCopiesAndRevalidatesStaleOnes)
{
    testsupport::VirtualTime time;
    // The wall clock is pinned, so freshness depends only on the 120 seconds added later, measured
    // against max-age=60.
    double wallClock = 1'700'000'000;
    platform::setWallClockForTesting([&] { return wallClock; });
    auto cache = NetDownloadCache::create();
    ASSERT_TRUE(cache->setStoragePath(platform::Folders::caches() + "/TestCache").ok());

    OriginServer server;
    // Answers 304 only when the validator "v1" is sent back; otherwise it sends the full body with
    // Etag "v1" and a 60-second max-age.
    server.setHandler([](const RecordedRequest& request) {
        if (request.header("If-None-Match") == "\"v1\"")
            return Answer::notModified("\"v1\"");
        return Answer::text("cached body").header("Etag", "\"v1\"").header("Cache-Control", "max-age=60");
    });
    auto fetch = [&](const std::string& path) {
        auto request = NetHTTPRequest::requestWithURL_usingCache(url(server.url(path)), cache);
        EXPECT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
        return request;
    };
    // Fetched with a trailing slash; the next fetch, without it, must hit the same entry.
    auto first = fetch("/page/");
    EXPECT_FALSE(first->didUseCachedResponse());
    EXPECT_EQ(server.requestCount(), 1u);

    // Fresh: answered without asking; the trailing slash makes no other entry.
    auto fresh = fetch("/page");
    EXPECT_TRUE(fresh->didUseCachedResponse());
    EXPECT_EQ(fresh->responseString(), "cached body");
    EXPECT_EQ(fresh->responseStatusCode(), 200);
    EXPECT_EQ(server.requestCount(), 1u);

    // Stale: asked with the validator; the 304 serves the stored body.
    wallClock += 120;
    auto revalidated = fetch("/page/");
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].header("If-None-Match"), "\"v1\"");
    EXPECT_TRUE(revalidated->didUseCachedResponse());
    EXPECT_EQ(revalidated->responseString(), "cached body");

    // The body file is named by the key with the path's extension, or "html".
    auto dataPath = cache->pathToCachedResponseDataForURL(url(server.url("/page")));
    ASSERT_TRUE(dataPath);
    EXPECT_EQ(platform::path::lastPathComponent(*dataPath), NetDownloadCache::keyForURL(url(server.url("/page"))) + ".html");

    // A POST never uses the cache.
    auto post = NetHTTPRequest::requestWithURL_usingCache(url(server.url("/page")), cache);
    // Appending data turns the request into a POST. It reaches the server as the third request,
    // although an entry for this URL exists.
    post->appendPostData(bytes("x"));
    ASSERT_TRUE(run(post, std::make_shared<RecordingDelegate>()));
    EXPECT_FALSE(post->didUseCachedResponse());
    EXPECT_EQ(server.requestCount(), 3u);
    // Passing an empty function removes the pinned wall clock set at the start.
    platform::setWallClockForTesting({});
}

TEST_F(NetHTTPServicesTest, CacheControlValuesDecideWhatIsStored)
{
    auto cache = NetDownloadCache::create();
    ASSERT_TRUE(cache->setStoragePath(platform::Folders::caches() + "/ControlCache").ok());
    OriginServer server;
    struct Case {
        std::string header;
        std::string value;
        bool stored;
    } cases[] = {
        { "Cache-Control", "no-cache", false },
        { "Cache-Control", "NO-STORE", false },
        { "Pragma", "no-cache", false },
        { "Cache-Control", "private, no-cache", false },
        { "Cache-Control", "private", false },
        { "Cache-Control", "max-age=60, no-store", false },
        { "Cache-Control", "Private=\"Set-Cookie\", max-age=60", false },
        { "Cache-Control", "public, max-age=60", true },
        { "Cache-Control", "max-age=60", true },
        { "X-None", "", true },
    };
    int index = 0;
    for (const auto& testCase : cases) {
        // Each case gets its own .txt path, so an entry from one case cannot answer a later one.
        std::string path = "/control" + std::to_string(index++) + ".txt";
        server.route(path, Answer::text("body").header(testCase.header, testCase.value));
        auto request = NetHTTPRequest::requestWithURL_usingCache(url(server.url(path)), cache);
        ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
        EXPECT_EQ(cache->cachedResponseDataForURL(url(server.url(path))).has_value(), testCase.stored) << testCase.value;
    }

    // A folder cannot be made where a file stands.
    std::string blocked = platform::Folders::caches() + "/blocked";
    ASSERT_TRUE(platform::FileManager::writeData(blocked, std::string_view("file")).ok());
    auto refused = NetDownloadCache::create()->setStoragePath(blocked);
    ASSERT_FALSE(refused.ok());
    // setStoragePath fails with the error domain FileExistsAtCachePath when a plain file occupies
    // the folder's path.
    EXPECT_EQ(refused.error().domain(), "FileExistsAtCachePath");
}

TEST_F(NetHTTPServicesTest, QueueSumsProgressAndCancelsTheRestOnAFailure)
{
    OriginServer server;
    server.route("/ok", Answer::text("fine"));
    Answer stalled = Answer::text("late");
    // The /stall answer is set to stall after its first part, so that request stays open until
    // releaseStalls lets it go.
    stalled.cut = Answer::Cut::Stall;
    stalled.cutAfter = 1;
    server.route("/stall", stalled);

    class Owner : public NetQueueDelegate {
    public:
        // Claims every selector and records the name of each one performed, for a request or for
        // the queue, in arrival order.
        bool respondsToSelector(std::string_view) const override { return true; }
        void performSelector(std::string_view selector, NetHTTPRequest&, const NetSelectorArgument&) override
        {
            events.emplace_back(selector);
        }
        void performQueueSelector(std::string_view selector, NetQueue&) override { events.emplace_back(selector); }
        std::vector<std::string> events;
    };

    for (bool cancelOnFailure : { true, false }) {
        auto queue = NetQueue::queue();
        auto owner = std::make_shared<Owner>();
        queue->setDelegate(owner);
        queue->requestDidFinishSelector = "done:";
        queue->requestDidFailSelector = "failed:";
        queue->queueDidFinishSelector = "allDone:";
        queue->setShouldCancelAllRequestsOnFailure(cancelOnFailure);
        // Port 1 on the loopback address refuses the connection, so this request fails quickly.
        auto failing = NetHTTPRequest::requestWithURL(url("http://127.0.0.1:1/refused"));
        auto slow = NetHTTPRequest::requestWithURL(url(server.url("/stall")));
        auto quick = NetHTTPRequest::requestWithURL(url(server.url("/ok")));
        for (const auto& request : { slow, quick, failing })
            queue->addOperation(request);
        // The totals read 3 for three queued requests before go(), while no byte has moved yet.
        EXPECT_EQ(queue->totalBytesToDownload(), 3u);
        EXPECT_EQ(queue->totalBytesToUpload(), 3u);
        EXPECT_EQ(queue->requestsCount(), 3);
        queue->go();
        // Waits first for the refused request's failure, which triggers the cancel decision.
        ASSERT_TRUE(nettest::runUntil([&] { return std::count(owner->events.begin(), owner->events.end(), "failed:") >= 1; }));
        // Without cancelling, the stalled request is let go (again, should it stall only
        // now) until it ends.
        ASSERT_TRUE(nettest::runUntil([&] {
            // Released on every poll, since the slow request may reach its stall only after an
            // earlier release.
            if (!cancelOnFailure)
                server.releaseStalls();
            return queue->requestsCount() == 0;
        }));
        // After a short settle, allDone: must have fired exactly once and be the last event, with
        // no late request events after it.
        nettest::settle(0.1);
        EXPECT_EQ(std::count(owner->events.begin(), owner->events.end(), "allDone:"), 1);
        EXPECT_EQ(owner->events.back(), "allDone:");
        if (cancelOnFailure) {
            // With cancelling on, the failure ends the stalled request with
            // NetRequestCancelledErrorType.
            EXPECT_EQ(slow->error()->code(), NetRequestCancelledErrorType);
        } else {
            EXPECT_EQ(slow->responseString(), "late");
            // Without cancelling, both the quick request and the released slow one report done:.
            EXPECT_EQ(std::count(owner->events.begin(), owner->events.end(), "done:"), 2);
        }
        // Releases any stall left in this round before the next round starts.
        server.releaseStalls();
    }
}

TEST_F(NetHTTPServicesTest, ClassUtilitiesAnswerByTheirTables)
{
    std::string folder = platform::Folders::temporary();
    struct Case {
        std::string name;
        bool exists;
        std::optional<std::string> type;
    } cases[] = {
        { "song.mp3", true, "audio/mpeg" },
        { "page.HTML", true, "text/html" },
        { "data.unknownext", true, "application/octet-stream" },
        { "gone.txt", false, std::nullopt },
    };
    // The lookup ignores the extension's case. An unknown extension falls back to
    // application/octet-stream, and a path with no file gives no type.
    for (const auto& testCase : cases) {
        std::string path = folder + "/" + testCase.name;
        if (testCase.exists) {
            ASSERT_TRUE(platform::FileManager::writeData(path, std::string_view("x")).ok());
        }
        EXPECT_EQ(NetHTTPRequest::mimeTypeForFileAtPath(path), testCase.type) << testCase.name;
    }

    // 784111777 is the Unix time of the full form. The short form has no weekday and no seconds,
    // so it gives 37 seconds less.
    const std::pair<std::string, double> dates[] = {
        { "Sun, 06 Nov 1994 08:49:37 GMT", 784111777 },
        { "06 Nov 1994 08:49 GMT", 784111740 },
    };
    for (const auto& [text, seconds] : dates)
        EXPECT_EQ(NetHTTPRequest::dateFromRFC1123String(text).value_or(platform::Date {}).secondsSince1970, seconds) << text;
    // Text in no known date form gives nullopt.
    EXPECT_FALSE(NetHTTPRequest::dateFromRFC1123String("yesterday"));
}

TEST_F(NetHTTPServicesTest, OverrunBandwidthSleepsTheStreamsInProportion)
{
    testsupport::VirtualTime time;
    NetHTTPRequest::resetBandwidthState();
    // With a limit of 1000 bytes a second, a newly opened measuring second allows 250 bytes per
    // upload read, a quarter of the limit.
    NetHTTPRequest::setMaxBandwidthPerSecond(1000);
    NetHTTPRequest::measureBandwidthUsage(); // Opens a measuring second.
    EXPECT_EQ(NetHTTPRequest::maxUploadReadLength(), 250u);
    // 1500 bytes in one second against a limit of 1000 is an overrun. The wake-up time lands 1500
    // / 1000 = 1.5 seconds ahead, and upload reads drop to 0 until then.
    NetHTTPRequest::incrementBandwidthUsedInLastSecond(1500);
    NetHTTPRequest::measureBandwidthUsage();
    ASSERT_TRUE(NetHTTPRequest::throttleWakeUpTime());
    EXPECT_DOUBLE_EQ(*NetHTTPRequest::throttleWakeUpTime(), time.now() + 1.5);
    EXPECT_EQ(NetHTTPRequest::maxUploadReadLength(), 0u);
    // After 1.1 virtual seconds, the next measurement closes the second, and the average shows the
    // 1500 bytes used.
    time.advance(1.1);
    NetHTTPRequest::measureBandwidthUsage();
    EXPECT_EQ(NetHTTPRequest::averageBandwidthUsedPerSecond(), 1500u);
    // A limit of 0 followed by a reset leaves throttling off.
    NetHTTPRequest::setMaxBandwidthPerSecond(0);
    NetHTTPRequest::resetBandwidthState();
    EXPECT_FALSE(NetHTTPRequest::isBandwidthThrottled());
}
