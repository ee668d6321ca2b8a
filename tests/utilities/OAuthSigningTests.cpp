/*
 * Checks percent-escaping per UTF-8 byte, the two-part signing key joined by '&', and an HMAC-SHA1
 * signature encoded as Base64.
 */
#include "utilities/OAuthSigning.h"

#include <gtest/gtest.h>

TEST(OAuthSigning, KeyEscapingAndHMACSHA1)
{
    EXPECT_EQ(oauthEscape("a b+c/~\xC3\xA9"), "a%20b%2Bc%2F~%C3%A9");
    EXPECT_EQ(oauthSigningKey("ab", ""), "ab&");
    EXPECT_EQ(oauthSigningKey("a&b", "c d"), "a%26b&c%20d");
    // RFC 2202, test case 2.
    EXPECT_EQ(oauthHMACSHA1Signature("what do ya want for nothing?", "Jefe"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}
