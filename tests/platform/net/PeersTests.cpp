// The loopback servers are shared by every network test, so their helpers that judge
// what a client sent are checked here against known answers.

#include "peers/OriginServer.h"

#include <gtest/gtest.h>

#include <zlib.h>

// The check must accept only the matching password and method: a change of case in the password,
// or the same header sent with POST, fails, since both feed the expected response.
TEST(Peers, DigestCheckAcceptsTheKnownAnswerOnly)
{
    peers::RecordedRequest request;
    request.method = "GET";
    // The worked example of RFC 2617, section 3.5.
    request.headers.emplace_back("Authorization",
        "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
        "uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
        "response=\"6629fae49393a05397450978507c4ef1\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    EXPECT_TRUE(peers::digestAuthorizationMatches(request, "Mufasa", "Circle Of Life"));
    EXPECT_FALSE(peers::digestAuthorizationMatches(request, "Mufasa", "circle of life"));
    request.method = "POST";
    EXPECT_FALSE(peers::digestAuthorizationMatches(request, "Mufasa", "Circle Of Life"));
}

TEST(Peers, GzipBodiesInflateAndTruncatedOnesDoNot)
{
    std::string text(10000, 'q');
    // Window bits of 15 plus 16 make zlib read only gzip framing; the 20000-byte buffer exceeds
    // the 10000-byte text, so one Z_FINISH call returns Z_STREAM_END only when the whole stream,
    // trailer included, arrived.
    auto inflate = [](const std::string& compressed, std::string& out) {
        z_stream stream {};
        inflateInit2(&stream, 15 + 16);
        out.assign(20000, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        int status = ::inflate(&stream, Z_FINISH);
        // Trims the output to what was inflated, also when inflation fails.
        out.resize(stream.total_out);
        inflateEnd(&stream);
        return status;
    };
    std::string out;
    EXPECT_EQ(inflate(peers::Answer::gzip(text).body, out), Z_STREAM_END);
    EXPECT_EQ(out, text);
    // The second argument cuts the body to 20 bytes, as the next check confirms, so inflation
    // cannot finish.
    auto truncated = peers::Answer::gzip(text, 20);
    EXPECT_EQ(truncated.body.size(), 20u);
    EXPECT_NE(inflate(truncated.body, out), Z_STREAM_END);
}
