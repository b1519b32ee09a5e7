#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are ordinary, well-formed inputs built by the independent writers
(make_packet.py, make_msg.py) and the example configuration, so that each
target starts from mail that reaches deep into its reader. Regression cases
found by fuzzing live beside them as crash-*/regress-* files and are kept.

    tools/fuzz-seeds.py            (writes into the source tree)
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

from ftn_text import Address, parse_when  # noqa: E402
from make_msg import arcmail_attach, stored_message  # noqa: E402
from make_packet import echomail_text, packed_message, packet_header  # noqa: E402

CORPUS = os.path.join(ROOT, "fuzz", "corpus")
WHEN = parse_when("2026-03-01 12:00:00")
UPLINK = Address.parse("2:250/1")
OWN = Address.parse("2:250/100")


def put(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def echo(area, body, seen=("2:250/1", "2:250/100"), path=("2:250/1",),
         kludges=("MSGID: 2:250/1 12345678",)):
    def addrs(items):
        out, prev = [], UPLINK
        for i in items:
            prev = Address.parse(i, prev)
            out.append(prev)
        return out
    return echomail_text(area, body, list(kludges), "--- Editor 1.0",
                         "Somewhere BBS (2:250/1)", addrs(seen), addrs(path))


def packet(messages, password="SECRET", orig=UPLINK, dest=OWN):
    h = packet_header(orig, dest, password, WHEN)
    return h + b"".join(messages) + b"\0\0"


def packed(text, subject="Hello", attribute=0, orig=UPLINK, dest=OWN):
    return packed_message(orig, dest, WHEN, "All", "Jane Doe", subject, text, attribute)


def packets():
    yield "echomail.pkt", packet([packed(echo("FIDO.TECH", "Line one\nLine two\n"))])
    yield "passthru.pkt", packet([packed(echo("PASS.THRU", "Passing by\n")),
                                  packed(echo("fido.tech", "Second\n", kludges=()))])
    yield "netmail.pkt", packet([packed(b"\x01INTL 2:250/100 2:250/1\rHi there\r", "Netmail", 0x0001)])
    yield "badpass.pkt", packet([packed(echo("FIDO.TECH", "x\n"))], password="WRONG")
    yield "unknown.pkt", packet([packed(echo("NO.SUCH.AREA", "x\n"))])
    yield "seenby.pkt", packet([packed(echo("FIDO.TECH", "Many\n",
                                            seen=["2:250/%d" % n for n in range(1, 60)] + ["3:1/1", "1:2/3"],
                                            path=["2:250/1", "2:250/5", "1:1/1"]))])
    old = bytearray(packet([packed(echo("FIDO.TECH", "Old header\n"))]))
    old[40:58] = b"\0" * 18  # no capability word: the plain type 2 form
    yield "type2.pkt", bytes(old)
    # FSC-0045: subversion 2 at 16, domains of a full 8 bytes without NUL.
    fsc = bytearray(old)
    fsc[4:16] = struct.pack("<HH", 0, 0) + b"\0" * 8
    fsc[16:18] = struct.pack("<H", 2)
    fsc[38:54] = b"abcdefghijklmnop"
    yield "fsc0045.pkt", bytes(fsc)
    far = Address.parse("40000:65535/65535.65535")
    yield "highzone.pkt", packet([packed(echo("FIDO.TECH", "Far\n", seen=["65535/65535"]), orig=far),
                                  packed(b"\x01INTL 2:250/100 40000:65535/65535\rHi\r", "Net", 1, orig=far)],
                                 orig=far)
    yield "forged.pkt", packet([packed(echo("FIDO.TECH", "Me?\n"), orig=OWN)], orig=OWN)
    nonul = packet([]) [:-2] + struct.pack("<7H", 2, 1, 100, 250, 250, 0, 0) + b"x" * 300
    yield "nonul.pkt", nonul


def main():
    for name, data in packets():
        for target in ("packet_input_fuzz", "toss_fuzz", "show_fuzz"):
            put(target, name, data)

    for name in ("VORLAN.CTL", "AREAS.BBS"):
        with open(os.path.join(ROOT, "examples", name), "rb") as f:
            put("config_fuzz", name.lower(), f.read())

    put("seen_by_fuzz", "text", b"\0" + echo("FIDO.TECH", "Body\n",
                                            seen=["2:250/%d" % n for n in range(1, 40)] + ["1:1/1"],
                                            path=["2:250/1", "1:1/1"]))
    put("seen_by_fuzz", "no-origin", b"\0AREA:X\rtext\rSEEN-BY: 250/1 2 3\r\x01PATH: 250/1\r")

    attach = arcmail_attach("C:\\MAIL\\IN\\0000FFFF.MO0", UPLINK, OWN, WHEN)
    sent = bytearray(arcmail_attach("OUT\\00000001.MO0", OWN, UPLINK, WHEN))
    sent[186] |= 0x08  # sent
    retoss = stored_message("Jane Doe", "All", "Hello", WHEN, UPLINK, OWN, 0,
                            echo("FIDO.TECH", "Stored echomail\n").decode("latin-1"))
    netmail = stored_message("Jane Doe", "Sysop", "Hi", WHEN, UPLINK, OWN, 0x0001, "\x01INTL 2:250/100 2:250/1\rHello\r")
    for target, items in (("stored_message_fuzz", None), ("show_fuzz", None)):
        put(target, "arcmail.msg", attach)
        put(target, "sent.msg", bytes(sent))
        put(target, "retoss.msg", retoss)
        put(target, "netmail.msg", netmail)

    # The dupe file: header, 255 area names, then chains; the target mends
    # the version and the count, so a short head with a few names suffices.
    dupe = struct.pack("<HHIII", 1, 0, 10920, 3, 0)
    names = b"".join(bytes([len(n)]) + n.ljust(19, b"\0") for n in (b"FUZZ", b"FIDO.TECH"))
    put("dupe_file_fuzz", "short", dupe + names)
    put("dupe_file_fuzz", "chains", dupe + names + bytes(range(256)) * 4)

    # Export scan: lengths of MSGHDR.BBS and ECHOMAIL.BBS, a settings byte, the files.
    fx = os.path.join(ROOT, "tests", "fixtures", "hudson-editor")
    def fixture(n):
        with open(os.path.join(fx, n), "rb") as f:
            return f.read()
    hdr, lst, txt = fixture("msghdr.bbs"), fixture("echomail.bbs"), fixture("msgtxt.bbs")
    for bits in (0, 0x0F, 0x10, 0x20):
        put("export_scan_fuzz", "editor-%02x" % bits,
            struct.pack("<HHB", len(hdr), len(lst), bits) + hdr + lst + txt)
    put("export_scan_fuzz", "editor-nolist", struct.pack("<HHB", len(hdr), 0xFFFF, 0) + hdr + txt)
    return 0


if __name__ == "__main__":
    sys.exit(main())
