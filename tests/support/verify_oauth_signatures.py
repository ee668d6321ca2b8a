#!/usr/bin/python3
"""Checks OAuth 1.0a HMAC-SHA1 signatures the way a standard server does.

Reads one JSON object per line from the file named first: "method", "uri",
"authorization" (header value or ""), "content_type", "body", "consumer_secret",
"token_secret". Writes one line per request to the file named second: "ok", or
"bad" followed by the base string the reference implementation expected.
"""

import json
import sys

from oauthlib.oauth1.rfc5849 import signature


def verdict(case):
    headers = {"Authorization": case["authorization"]} if case["authorization"] else {}
    uri = case["uri"]
    query = uri.split("?", 1)[1].split("#", 1)[0] if "?" in uri else ""
    body = case["body"] if case["content_type"].startswith("application/x-www-form-urlencoded") else None
    collected = signature.collect_parameters(uri_query=query, body=body, headers=headers,
                                             exclude_oauth_signature=False)
    sent = [value for name, value in collected if name == "oauth_signature"]
    if len(sent) != 1:
        return "bad: %d signatures" % len(sent)
    parameters = [(name, value) for name, value in collected if name != "oauth_signature"]
    base = signature.signature_base_string(case["method"], signature.base_string_uri(uri),
                                           signature.normalize_parameters(parameters))
    expected = signature.sign_hmac_sha1(base, case["consumer_secret"], case["token_secret"])
    return "ok" if expected == sent[0] else "bad " + base


def main():
    with open(sys.argv[1], encoding="utf-8") as source, open(sys.argv[2], "w", encoding="utf-8") as out:
        for line in source:
            if line.strip():
                out.write(verdict(json.loads(line)) + "\n")


if __name__ == "__main__":
    main()
