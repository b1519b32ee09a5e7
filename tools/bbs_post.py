#!/usr/bin/env python3
"""Enters one local echomail message into a Hudson message base the way a BBS
message editor does, for tests and the demo.

    bbs_post.py BASEDIR --board N --from NAME --to NAME --subject TEXT
                (--body TEXT | --body-file FILE) [--date "YYYY-MM-DD HH:MM"]
                [--address 2:250/1] [--private] [--origin TEXT] [--tear TEXT]
                [--no-tear] [--no-origin] [--no-echomail-bbs]
                [--lowercase-names] [--msgid-serial HEX]

What the editor leaves behind, and this writes too: messageAttributes 0x60
(local + waiting to be exported; 0x68 with --private), netAttributes 0,
times read 1, both header addresses the system's own, MSGINFO total and
board count raised (lowMessage left as it stands, 0 on a new base), text
^AMSGID / ^ACHRS / ^ATZUTC, an empty line, the body, tear and origin lines,
and a NUL ending the text that the last text record's used length counts.
ECHOMAIL.BBS gets the header's 0-based slot in MSGHDR.BBS, kept sorted.
Missing base files are created, under upper-case names unless
--lowercase-names; existing files are found whatever their case.

The base's numbers are 16-bit: a message that would need a message number
above 32767, a header slot above 65535 or text blocks past block 65535 is
refused (exit 1) instead of being written with wrapped numbers.

As a module: post_message(base_dir, board, from_name, to_name, subject, body,
...) returns a dict with number, slot, start_block, block_count.
"""

import argparse
import fcntl
import os
import struct
import sys
from datetime import datetime

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftn_text import Address, as_bytes, parse_when, to_cr_lines  # noqa: E402

BASE_FILES = ["MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"]
INFO_SIZE, IDX_SIZE, TOIDX_SIZE, HDR_SIZE, TXT_SIZE = 406, 3, 36, 187, 256
ATTR_PRIVATE, ATTR_WAITING, ATTR_LOCAL = 0x08, 0x20, 0x40
DEFAULT_TEAR = "--- BBSEdit/LNX 2.4"
DEFAULT_ORIGIN = "A BBS on the test network"


class BaseFull(Exception):
    pass


def find_file(directory, name, lowercase):
    """An existing file whatever its case (exact spelling first), else the
    name a new file gets."""
    try:
        entries = sorted(os.listdir(directory))
    except FileNotFoundError:
        entries = []
    if name in entries or name.lower() in entries:
        return os.path.join(directory, name if name in entries else name.lower())
    for e in entries:
        if e.upper() == name.upper():
            return os.path.join(directory, e)
    return os.path.join(directory, name.lower() if lowercase else name)


def pascal(text, size):
    b = as_bytes(text)[:size]
    return bytes([len(b)]) + b + b"\0" * (size - len(b))


def message_text(body, address, serial, tear, origin, charset="CP437 2",
                 tzutc="0000"):
    parts = [b"\x01MSGID: " + as_bytes(str(address)) + b" " + as_bytes(serial) + b"\r",
             b"\x01CHRS: " + as_bytes(charset) + b"\r",
             b"\x01TZUTC: " + as_bytes(tzutc) + b"\r",
             b"\r"]
    b = to_cr_lines(body)
    if b and not b.endswith(b"\r"):
        b += b"\r"
    parts.append(b)
    if tear is not None:
        parts.append(as_bytes(tear) + b"\r")
    if origin is not None:
        parts.append(b" * Origin: " + as_bytes(origin) + b" (" + as_bytes(str(address)) + b")\r")
    return b"".join(parts) + b"\0"


def header_record(number, start_block, block_count, address, attributes, board,
                  when, to_name, from_name, subject):
    h = b"".join([
        struct.pack("<hHHHHH", number, 0, 0, 1, start_block, block_count),
        struct.pack("<HHHH", address.net, address.node, address.net, address.node),
        bytes([address.zone & 0xFF, address.zone & 0xFF]),
        struct.pack("<H", 0),
        bytes([attributes, 0, board]),
        pascal("%02d:%02d" % (when.hour, when.minute), 5),
        pascal("%02d-%02d-%02d" % (when.month, when.day, when.year % 100), 8),
        pascal(to_name, 35), pascal(from_name, 35), pascal(subject, 72),
    ])
    assert len(h) == HDR_SIZE
    return h


def text_records(text):
    out = []
    for i in range(0, len(text), 255):
        chunk = text[i:i + 255]
        out.append(bytes([len(chunk)]) + chunk + b"\0" * (255 - len(chunk)))
    return b"".join(out)


def _open_rw(path):
    return open(path, "r+b" if os.path.exists(path) else "w+b")


def post_message(base_dir, board, from_name, to_name, subject, body, when=None,
                 address="2:250/1", private=False, tear=DEFAULT_TEAR,
                 origin=DEFAULT_ORIGIN, echomail_bbs=True, lowercase_names=False,
                 msgid_serial=None):
    if not 1 <= board <= 200:
        raise ValueError("board must be 1 to 200, not %d" % board)
    when = when or datetime.now()
    address = address if isinstance(address, Address) else Address.parse(address)
    os.makedirs(base_dir, exist_ok=True)
    paths = {n: find_file(base_dir, n, lowercase_names) for n in BASE_FILES + ["ECHOMAIL.BBS"]}
    files = {n: _open_rw(paths[n]) for n in BASE_FILES}
    try:
        info_file = files["MSGINFO.BBS"]
        # Other programs sharing the base lock byte 406 or 407; hold both.
        fcntl.lockf(info_file, fcntl.LOCK_EX, 2, 406)
        info = bytearray(info_file.read(INFO_SIZE))
        info += b"\0" * (INFO_SIZE - len(info))
        low, high, total = struct.unpack_from("<HHH", info, 0)
        slot = os.fstat(files["MSGHDR.BBS"].fileno()).st_size // HDR_SIZE
        start_block = os.fstat(files["MSGTXT.BBS"].fileno()).st_size // TXT_SIZE
        serial = msgid_serial or "%08x" % ((int(when.timestamp()) + slot) & 0xFFFFFFFF)
        text = message_text(body, address, serial, tear, origin)
        block_count = (len(text) + 254) // 255
        number = high + 1
        if number > 32767:
            raise BaseFull("message number %d does not fit the base" % number)
        if slot > 65535:
            raise BaseFull("MSGHDR.BBS is full (%d headers)" % slot)
        if start_block + block_count > 65536:
            raise BaseFull("MSGTXT.BBS is full (%d blocks)" % start_block)
        attributes = ATTR_LOCAL | ATTR_WAITING | (ATTR_PRIVATE if private else 0)

        files["MSGTXT.BBS"].seek(start_block * TXT_SIZE)
        files["MSGTXT.BBS"].write(text_records(text))
        files["MSGHDR.BBS"].seek(slot * HDR_SIZE)
        files["MSGHDR.BBS"].write(header_record(number, start_block, block_count,
                                                address, attributes, board, when,
                                                to_name, from_name, subject))
        files["MSGIDX.BBS"].seek(slot * IDX_SIZE)
        files["MSGIDX.BBS"].write(struct.pack("<hB", number, board))
        files["MSGTOIDX.BBS"].seek(slot * TOIDX_SIZE)
        files["MSGTOIDX.BBS"].write(pascal(to_name, 35))
        counts = struct.unpack_from("<200H", info, 6)
        struct.pack_into("<HHH", info, 0, low, number, (total + 1) & 0xFFFF)
        struct.pack_into("<H", info, 4 + 2 * board, (counts[board - 1] + 1) & 0xFFFF)
        for name in ["MSGTXT.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS"]:
            files[name].flush()
        info_file.seek(0)
        info_file.write(bytes(info))
        info_file.flush()
        if echomail_bbs:
            _add_echomail_slot(paths["ECHOMAIL.BBS"], slot)
        fcntl.lockf(info_file, fcntl.LOCK_UN, 2, 406)
    finally:
        for f in files.values():
            f.close()
    return {"number": number, "slot": slot, "start_block": start_block,
            "block_count": block_count, "text": text}


def _add_echomail_slot(path, slot):
    words = []
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = f.read()
        words = list(struct.unpack("<%dH" % (len(data) // 2), data[:len(data) // 2 * 2]))
    if slot not in words:
        words.append(slot)
    words.sort()
    with open(path, "wb") as f:
        f.write(struct.pack("<%dH" % len(words), *words))


def main(argv):
    p = argparse.ArgumentParser(description="Enter a local echomail message into a Hudson base.")
    p.add_argument("base_dir")
    p.add_argument("--board", type=int, required=True)
    p.add_argument("--from", dest="from_name", default="Sysop")
    p.add_argument("--to", dest="to_name", default="All")
    p.add_argument("--subject", default="")
    p.add_argument("--body")
    p.add_argument("--body-file")
    p.add_argument("--date")
    p.add_argument("--address", default="2:250/1")
    p.add_argument("--private", action="store_true")
    p.add_argument("--origin", default=DEFAULT_ORIGIN)
    p.add_argument("--tear", default=DEFAULT_TEAR)
    p.add_argument("--no-tear", action="store_true")
    p.add_argument("--no-origin", action="store_true")
    p.add_argument("--no-echomail-bbs", action="store_true")
    p.add_argument("--lowercase-names", action="store_true")
    p.add_argument("--msgid-serial")
    a = p.parse_args(argv[1:])
    if a.body_file:
        with open(a.body_file, "rb") as f:
            body = f.read()
    elif a.body is not None:
        body = a.body.replace("\\n", "\n")
    else:
        p.error("give --body or --body-file")
    try:
        r = post_message(a.base_dir, a.board, a.from_name, a.to_name, a.subject, body,
                         parse_when(a.date) if a.date else None, a.address, a.private,
                         None if a.no_tear else a.tear,
                         None if a.no_origin else a.origin,
                         not a.no_echomail_bbs, a.lowercase_names, a.msgid_serial)
    except (ValueError, BaseFull) as e:
        sys.stderr.write("bbs_post: %s\n" % e)
        return 1
    print("message #%d in slot %d, blocks %d+%d" % (r["number"], r["slot"],
                                                   r["start_block"], r["block_count"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
