#!/usr/bin/python3
"""Parses a multipart/form-data body with the standard library's MIME parser.

The file named first holds the request's Content-Type value on its first line, then the
exact body bytes. Writes to the file named second one JSON list per part:
[field name, file name or null, content as Latin-1 text].
"""

import email
import email.policy
import json
import sys


def main():
    with open(sys.argv[1], "rb") as source:
        content_type, body = source.read().split(b"\n", 1)
    message = email.message_from_bytes(b"Content-Type: " + content_type + b"\r\n\r\n" + body, policy=email.policy.HTTP)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            content = part.get_payload(decode=True) or b""
            out.write(json.dumps([name, part.get_filename(), content.decode("latin-1")]) + "\n")


if __name__ == "__main__":
    main()
