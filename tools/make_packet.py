#!/usr/bin/env python3
"""Writes a type 2+ mail packet the way another node's tosser sends one.

As a program it takes a JSON description:

    {"from": "2:250/1", "to": "2:250/100", "password": "SECRET",
     "date": "2026-03-01 12:00:00",
     "messages": [
       {"area": "FIDO.TECH", "from": "Jane Doe", "to": "All",
        "subject": "Hello", "date": "2026-03-01 11:59",
        "orig": "2:250/1", "dest": "2:250/100", "attribute": 0,
        "kludges": ["MSGID: 2:250/1 12345678"],
        "body": "Line one\\nLine two\\n",
        "tear": "--- Editor 1.0", "origin": "Somewhere BBS (2:250/1)",
        "seen_by": ["2:250/1", "2:250/100"], "path": ["2:250/1"]}]}

A message without "area" is netmail. "text" instead of the parts gives the
whole text verbatim (LF turned into CR). Omitting "terminator": false leaves
the usual zero word at the end. Usage:

    make_packet.py DESCRIPTION.json OUT.PKT
    make_packet.py - OUT.PKT            (description on standard input)

As a module: packet_header(), packed_message(), echomail_text(), write_packet().
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftn_text import (Address, as_bytes, fixed_field, fts_date, parse_when,  # noqa: E402
                      path_lines, seen_by_lines, to_cr_lines, u16)

HEADER_SIZE = 58


def packet_header(orig, dest, password="", when=None, product_code=0xFE):
    """58-byte header in the 2+ form: zone and point at 46/50, capability
    word 0x0001 with its byte-swapped copy at 40, zones also at 34/36."""
    when = when or parse_when("now")
    h = b"".join([
        u16(orig.node), u16(dest.node),
        u16(when.year), u16(when.month - 1), u16(when.day),
        u16(when.hour), u16(when.minute), u16(when.second),
        u16(0),                      # baud
        u16(2),                      # packet version
        u16(orig.net), u16(dest.net),
        bytes([product_code & 0xFF, 1]),
        fixed_field(password, 8),
        u16(orig.zone), u16(dest.zone),
        u16(0),                      # auxNet
        bytes([0x00, 0x01]),         # capValid
        bytes([(product_code >> 8) & 0xFF, 0]),
        bytes([0x01, 0x00]),         # capWord
        u16(orig.zone), u16(dest.zone),
        u16(orig.point), u16(dest.point),
        b"\0\0\0\0",
    ])
    assert len(h) == HEADER_SIZE
    return h


def packed_message(orig, dest, date, to_name, from_name, subject, text,
                   attribute=0, cost=0):
    """One packed message: 14-byte header, the four strings and the text,
    each NUL-terminated. `date` is a datetime or the date text itself."""
    date_text = fts_date(date) if hasattr(date, "year") else date
    return b"".join([
        u16(2), u16(orig.node), u16(dest.node), u16(orig.net), u16(dest.net),
        u16(attribute), u16(cost),
        as_bytes(date_text), b"\0", as_bytes(to_name), b"\0",
        as_bytes(from_name), b"\0", as_bytes(subject), b"\0",
        as_bytes(text), b"\0",
    ])


def echomail_text(area, body, kludges=(), tear=None, origin=None,
                  seen_by=(), path=()):
    """AREA: line, kludges, body, tear, origin, SEEN-BY and ^APATH lines.
    `body` may use LF; `origin` is the text after ' * Origin: '."""
    parts = []
    if area is not None:
        parts.append(b"AREA:" + as_bytes(area) + b"\r")
    parts += [b"\x01" + as_bytes(k) + b"\r" for k in kludges]
    b = to_cr_lines(body)
    if b and not b.endswith(b"\r"):
        b += b"\r"
    parts.append(b)
    if tear is not None:
        parts.append(as_bytes(tear) + b"\r")
    if origin is not None:
        parts.append(b" * Origin: " + as_bytes(origin) + b"\r")
    parts += seen_by_lines(seen_by) if seen_by else []
    parts += path_lines(path) if path else []
    return b"".join(parts)


def write_packet(path, header, messages, terminator=True):
    with open(path, "wb") as f:
        f.write(header)
        for m in messages:
            f.write(m)
        if terminator:
            f.write(b"\0\0")


def _addresses(items, default):
    out, prev = [], default
    for item in items:
        prev = Address.parse(item, prev)
        out.append(prev)
    return out


def build_from_description(desc):
    orig = Address.parse(desc["from"])
    dest = Address.parse(desc["to"])
    header = packet_header(orig, dest, desc.get("password", ""),
                           parse_when(desc.get("date")),
                           int(desc.get("product_code", 0xFE)))
    messages = []
    for m in desc.get("messages", []):
        m_orig = Address.parse(m["orig"], orig) if "orig" in m else orig
        m_dest = Address.parse(m["dest"], dest) if "dest" in m else dest
        if "text" in m:
            text = to_cr_lines(m["text"])
        else:
            text = echomail_text(m.get("area"), m.get("body", ""),
                                 m.get("kludges", []), m.get("tear"),
                                 m.get("origin"),
                                 _addresses(m.get("seen_by", []), m_orig),
                                 _addresses(m.get("path", []), m_orig))
        date = m["date_text"] if "date_text" in m else parse_when(m.get("date"))
        messages.append(packed_message(m_orig, m_dest, date, m.get("to", "All"),
                                       m.get("from", "Sysop"),
                                       m.get("subject", ""), text,
                                       int(m.get("attribute", 0)),
                                       int(m.get("cost", 0))))
    return header, messages, desc.get("terminator", True)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source = sys.stdin if argv[1] == "-" else open(argv[1], encoding="utf-8")
    with source:
        desc = json.load(source)
    try:
        header, messages, terminator = build_from_description(desc)
    except (KeyError, ValueError) as e:
        sys.stderr.write("make_packet: bad description: %s\n" % e)
        return 1
    write_packet(argv[2], header, messages, terminator)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
