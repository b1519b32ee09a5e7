#!/usr/bin/env python3
"""Writes a stored message (*.MSG: 190-byte header and NUL-ended text).

    make_msg.py [options] OUT.MSG        write exactly that file
    make_msg.py [options] --dir DIR      write DIR/<next free number>.MSG

Options: --from NAME --to NAME --subject TEXT --date "YYYY-MM-DD HH:MM[:SS]"
--orig ADDR --dest ADDR --attr BITS (a number, or names joined by "+":
private crash received sent fileattach intransit orphan killsent local hold
filerequest) --text TEXT | --text-file FILE --kludge LINE (repeatable, the
^A is added) --no-nul (text without its ending NUL) --times-read N.

--arcmail BUNDLE is the mailer's announcement of an inbound mail bundle:
from "ARCmail", to "Sysop", subject BUNDLE, attributes private + file attached
+ kill/sent, an ^AINTL line; --orig is the sending node, --dest this system.

As a module: stored_message(), write_next(), arcmail_attach().
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftn_text import Address, as_bytes, fixed_field, fts_date, parse_when, to_cr_lines, u16  # noqa: E402

ATTRIBUTES = {"private": 0x0001, "crash": 0x0002, "received": 0x0004,
              "sent": 0x0008, "fileattach": 0x0010, "intransit": 0x0020,
              "orphan": 0x0040, "killsent": 0x0080, "local": 0x0100,
              "hold": 0x0200, "filerequest": 0x0800}

HEADER_SIZE = 190


def parse_attributes(text):
    if re.match(r"^(0x[0-9a-fA-F]+|\d+)$", text):
        return int(text, 0) & 0xFFFF
    value = 0
    for name in filter(None, text.lower().split("+")):
        if name not in ATTRIBUTES:
            raise ValueError("unknown attribute %r" % name)
        value |= ATTRIBUTES[name]
    return value


def stored_message(from_name, to_name, subject, when, orig, dest, attribute,
                   text, times_read=0, nul=True):
    date = fts_date(when) if hasattr(when, "year") else when
    header = b"".join([
        fixed_field(from_name, 36), fixed_field(to_name, 36),
        fixed_field(subject, 72), fixed_field(date, 20),
        u16(times_read), u16(dest.node), u16(orig.node), u16(0),
        u16(orig.net), u16(dest.net), u16(dest.zone), u16(orig.zone),
        u16(dest.point), u16(orig.point), u16(0), u16(attribute), u16(0),
    ])
    assert len(header) == HEADER_SIZE
    body = to_cr_lines(text)
    return header + body + (b"\0" if nul else b"")


def next_number(directory):
    highest = 0
    for name in os.listdir(directory):
        m = re.match(r"^(\d+)\.msg$", name, re.IGNORECASE)
        if m:
            highest = max(highest, int(m.group(1)))
    return highest + 1


def write_next(directory, data):
    """Stores `data` under the next free number; returns the path."""
    path = os.path.join(directory, "%d.MSG" % next_number(directory))
    with open(path, "xb") as f:
        f.write(data)
    return path


def intl_line(dest, orig):
    return "\x01INTL %d:%d/%d %d:%d/%d\r" % (dest.zone, dest.net, dest.node,
                                            orig.zone, orig.net, orig.node)


def arcmail_attach(bundle, orig, dest, when=None):
    text = intl_line(dest, orig)
    if orig.point:
        text += "\x01FMPT %d\r" % orig.point
    if dest.point:
        text += "\x01TOPT %d\r" % dest.point
    return stored_message("ARCmail", "Sysop", bundle, when or parse_when("now"),
                          orig, dest,
                          ATTRIBUTES["private"] | ATTRIBUTES["fileattach"]
                          | ATTRIBUTES["killsent"], text)


def main(argv):
    p = argparse.ArgumentParser(description="Write a stored *.MSG message.")
    p.add_argument("out", nargs="?")
    p.add_argument("--dir")
    p.add_argument("--from", dest="from_name", default="Sysop")
    p.add_argument("--to", dest="to_name", default="Sysop")
    p.add_argument("--subject", default="")
    p.add_argument("--date")
    p.add_argument("--orig", default="1:1/1")
    p.add_argument("--dest", default="1:1/2")
    p.add_argument("--attr", default="0")
    p.add_argument("--text", default="")
    p.add_argument("--text-file")
    p.add_argument("--kludge", action="append", default=[])
    p.add_argument("--no-nul", action="store_true")
    p.add_argument("--times-read", type=int, default=0)
    p.add_argument("--arcmail", metavar="BUNDLE")
    a = p.parse_args(argv[1:])
    if bool(a.out) == bool(a.dir):
        p.error("give either OUT.MSG or --dir DIR")
    try:
        orig, dest = Address.parse(a.orig), Address.parse(a.dest)
        when = parse_when(a.date)
        if a.arcmail:
            data = arcmail_attach(a.arcmail, orig, dest, when)
        else:
            text = as_bytes(a.text)
            if a.text_file:
                with open(a.text_file, "rb") as f:
                    text = f.read()
            kludges = b"".join(b"\x01" + as_bytes(k) + b"\r" for k in a.kludge)
            data = stored_message(a.from_name, a.to_name, a.subject, when, orig,
                                  dest, parse_attributes(a.attr),
                                  kludges + to_cr_lines(text), a.times_read,
                                  not a.no_nul)
    except ValueError as e:
        p.error(str(e))
    if a.dir:
        print(write_next(a.dir, data))
    else:
        with open(a.out, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
