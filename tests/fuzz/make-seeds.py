#!/usr/bin/env python3
"""Writes the state fuzzer's seed corpus: saved blocks as the instrument writes them, and
hostile ones that a damaged or hand-made project file could hold.

    tests/fuzz/make-seeds.py tests/fuzz/corpus
"""
import struct
import sys
from pathlib import Path

MAGIC = 0x21324356
DECL = b'<?xml version="1.0" encoding="UTF-8"?> '
DEFAULTS = [("brightness", "0.6000000238418579"), ("attack", "24.0"), ("release", "150.0"),
            ("level", "-12.0"), ("ensemble", "0.0")]


def block(text: bytes, length=None, magic=MAGIC) -> bytes:
    n = len(text) if length is None else length
    return struct.pack("<II", magic, n & 0xFFFFFFFF) + text + b"\0"


def params(pairs, root=b"Tromvale", extra=b"") -> bytes:
    body = b"".join(b'<PARAM id="%s" value="%s"/>' % (i.encode(), v.encode()) for i, v in pairs)
    return DECL + b"<" + root + b">" + body + extra + b"</" + root + b">"


def nested(depth: int) -> bytes:
    return DECL + b"<Tromvale>" + b"<a>" * depth + b"</a>" * depth + b"</Tromvale>"


seeds = {
    # As saved by the instrument.
    "saved-default": block(params(DEFAULTS)),
    "saved-changed": block(params([("brightness", "0.25"), ("attack", "97.0"), ("release", "612.0"),
                                   ("level", "-3.5"), ("ensemble", "1.0")])),
    "saved-reordered-unknown": block(params([("level", "-30.0"), ("custom", "7"), ("attack", "5.0")])),
    "saved-lowercase-root": block(params(DEFAULTS, root=b"tromvale")),
    "saved-no-declaration": block(params(DEFAULTS)[len(DECL):]),
    "saved-without-values": block(DECL + b'<Tromvale><PARAM id="level"/><PARAM id="attack"/></Tromvale>'),
    "other-plugin": block(params(DEFAULTS, root=b"SomethingElse")),
    # Numbers that are not plain numbers.
    "values-odd-numbers": block(params([("brightness", "nan"), ("attack", "inf"), ("release", "-inf"),
                                        ("level", "1e309"), ("ensemble", "0x10")])),
    "values-out-of-range": block(params([("brightness", "-5"), ("attack", "1000"), ("release", "1"),
                                         ("level", "12"), ("ensemble", "2")])),
    "values-text": block(params([("brightness", "  -nan(ind)"), ("attack", "twelve"), ("release", ""),
                                 ("level", "-"), ("ensemble", "true")])),
    "values-binary": block(params([("attack", "base64:AAAAAAAA"), ("level", "base64:")])),
    "repeated-attributes": block(DECL + b'<Tromvale><PARAM id="brightness" value="0.3" value="0.9"/>'
                                 b'<PARAM id="attack" id="level" value="-3"/></Tromvale>'),
    "duplicate-params": block(params([("attack", "50"), ("attack", "60"), ("attack", "nan")])),
    # Framing.
    "empty": b"",
    "header-only": struct.pack("<II", MAGIC, 0),
    "wrong-magic": block(params(DEFAULTS), magic=0x21324357),
    "length-huge-signed-negative": block(params(DEFAULTS), length=0x80000000),
    "length-all-ones": block(params(DEFAULTS), length=0xFFFFFFFF),
    "length-int-max": block(params(DEFAULTS), length=0x7FFFFFFF),
    "length-short": block(params(DEFAULTS), length=20),
    "truncated": block(params(DEFAULTS))[:60],
    # Text encoding.
    "utf8-invalid": block(params(DEFAULTS).replace(b'"24.0"', b'"\xff\xfe"')
                          .replace(b'"-12.0"', b'"\xc0\x80\x80\xed\xa0\x80"')),
    "utf8-truncated-final-char": block(params(DEFAULTS) + b"\xf0\x9f\x98"),
    "utf8-lead-bytes-at-end": block(params(DEFAULTS)[:60] + b"\xf5" * 7),
    "utf8-lead-byte-before-zero": block(params(DEFAULTS)[:60] + b"\xe2\x82", length=62) + b"\0\0\0",
    "utf8-lone-continuation-in-value": block(params(DEFAULTS).replace(b'"-12.0"', b'"-3.5\xb5"')),
    "utf8-overlong-in-tag": block(params(DEFAULTS).replace(b"<PARAM", b"<PAR\xc0\xb5", 1)),
    "utf8-in-names": block(DECL + b'<Tromvale><PARAM id="\xc3\xa9" value="1" \xe2\x82\xac="2"/></Tromvale>'),
    "nul-in-text": block(params(DEFAULTS).replace(b"attack", b"att\0ack")),
    # Structure.
    "nesting-64": block(nested(63)),
    "nesting-65": block(nested(64)),
    "nesting-near-element-limit": block(nested(124)),
    "nesting-10000": block(nested(10000)),
    "nesting-unclosed": block(DECL + b"<Tromvale>" + b"<a>" * 5000),
    "thousands-of-unknown-params": block(params(DEFAULTS, extra=b"".join(
        b'<PARAM id="u%d" value="%d"/>' % (i, i) for i in range(3000)))),
    "thousands-of-attributes": block(DECL + b'<Tromvale><PARAM id="attack" ' + b" ".join(
        b'a%d="%d"' % (i, i) for i in range(3000)) + b"/></Tromvale>"),
    "doctype-entities": block(b'<?xml version="1.0"?><!DOCTYPE Tromvale [<!ENTITY a "aaaaaaaaaa">'
                              b'<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]>'
                              b'<Tromvale><PARAM id="attack" value="&c;"/></Tromvale>'),
    "comments-cdata-pi": block(DECL + b'<Tromvale><!-- <a><a> --><![CDATA[<b><b>]]><?pi <c> ?>'
                               b'<PARAM id="level" value="-6" note="a > b"/></Tromvale>'),
    "processing-instruction-before-text": block(DECL + b'<Tromvale><?pi ?>text<PARAM id="level" value="-6"/></Tromvale>'),
    "hex-reference-at-end": block(DECL + b"<Tromvale>text &#x4"),
    "hex-reference-before-zero": block(DECL + b"<Tromvale>&#x\0<?pi ?>text</Tromvale>"),
    "entity-name-as-markup": block(DECL + b"<Tromvale>&<a>&#x4;</Tromvale>"),
    "parameter-in-another-element": block(DECL + b'<Tromvale><PARAMS id="level" value="-30"/>'
                                          b'<PARAM id="attack" value="60"/><param id="release" value="300"/></Tromvale>'),
    "text-and-entities": block(DECL + b'<Tromvale>text &amp; &lt; &#x41; &#0; &#xFFFFFFFF; &bogus;'
                               b'<PARAM id="attack" value="&#51;&#48;"/></Tromvale>'),
}


def main() -> None:
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "corpus")
    out.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
