#!/usr/bin/env python3
"""Self-test of the test-input writers: the hub workload generator, the
packet and stored-message writers and the BBS-style Hudson writer.

    python3 bench/gen_workload_test.py [-v]

Reads everything back with a reader of its own, compares the local-message
writer byte for byte with the base a real editor wrote
(tests/fixtures/hudson-editor, or $HUDSON_EDITOR_FIXTURE), and, when
Debian's crashmail is installed, tosses a small workload with it and checks
its message areas and outbound bundles against workload.json.
"""

import contextlib
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "tools")
sys.path.insert(0, TOOLS)
sys.path.insert(0, HERE)

import bbs_post  # noqa: E402
import gen_workload  # noqa: E402
import make_msg  # noqa: E402
import make_packet  # noqa: E402
from ftn_text import Address  # noqa: E402

FIXTURE = os.environ.get("HUDSON_EDITOR_FIXTURE",
                         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "hudson-editor"))


def read_packet(data):
    """(header fields, [messages]); each message a dict of its parts."""
    assert len(data) >= 58
    h = struct.unpack_from("<12H", data, 0)
    header = {"origNode": h[0], "destNode": h[1], "year": h[2], "month": h[3],
              "version": h[9], "origNet": h[10], "destNet": h[11],
              "password": data[26:34].rstrip(b"\0"),
              "capValid": struct.unpack_from("<H", data, 40)[0],
              "capWord": struct.unpack_from("<H", data, 44)[0],
              "origZone": struct.unpack_from("<H", data, 46)[0],
              "origPoint": struct.unpack_from("<H", data, 50)[0]}
    pos, messages = 58, []
    while pos + 14 <= len(data):
        fields = struct.unpack_from("<7H", data, pos)
        if fields[0] != 2:
            break
        start = pos
        pos += 14
        strings = []
        for _ in range(5):
            end = data.index(b"\0", pos)
            strings.append(data[pos:end])
            pos = end + 1
        messages.append({"raw": data[start:pos], "attribute": fields[5],
                         "date": strings[0], "to": strings[1], "from": strings[2],
                         "subject": strings[3], "text": strings[4]})
    assert data[pos:] == b"\0\0", "packet must end with its terminator"
    return header, messages


def read_areas_file(path):
    """[(board, tag, nodes)] with the lines of a repeated tag merged, in the
    order the tags first appear."""
    areas = {}
    with open(path, "rb") as f:
        for line in f.read().decode().split("\r\n"):
            if not line or line.startswith(";"):
                continue
            assert len(line) <= 255, "the areas reader cuts longer lines"
            words = line.split()
            board, nodes = areas.setdefault(words[1], (int(words[0]), []))
            assert board == int(words[0])
            nodes += words[2:]
    return [(board, tag, nodes) for tag, (board, nodes) in areas.items()]


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


def generate(args):
    with open(os.devnull, "w") as quiet, contextlib.redirect_stdout(quiet):
        assert gen_workload.main(["gen"] + args) == 0


def area_of(text):
    first = text.split(b"\r", 1)[0]
    return first[5:].decode() if first.startswith(b"AREA:") else None


def tree_digest(root):
    h = hashlib.sha256()
    for d, _, files in sorted(os.walk(root)):
        for f in sorted(files):
            p = os.path.join(d, f)
            h.update(os.path.relpath(p, root).encode())
            with open(p, "rb") as fh:
                h.update(fh.read())
    return h.hexdigest()


class Workload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="genwl")
        cls.out = os.path.join(cls.tmp, "wl")
        cls.args = ["--messages", "1200", "--packets", "4", "--areas", "7",
                    "--downlinks", "9", "--per-area", "2-6", "--dupes", "0.15",
                    "--seed", "7", "--out", cls.out]
        generate(cls.args)
        with open(os.path.join(cls.out, "workload.json")) as f:
            cls.expect = json.load(f)
        cls.packets = {}
        for name in cls.expect["packet_names"]:
            with open(os.path.join(cls.out, "vorlan", "IN", name), "rb") as f:
                cls.packets[name] = read_packet(f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_same_seed_same_bytes_other_seed_other_bytes(self):
        again = os.path.join(self.tmp, "again")
        other = os.path.join(self.tmp, "other")
        generate(self.args[:-1] + [again])
        seed_at = self.args.index("--seed") + 1
        changed = list(self.args)
        changed[seed_at] = "8"
        generate(changed[:-1] + [other])
        self.assertEqual(tree_digest(self.out), tree_digest(again))
        self.assertNotEqual(tree_digest(os.path.join(self.out, "vorlan", "IN")),
                            tree_digest(os.path.join(other, "vorlan", "IN")))

    def test_both_systems_get_the_same_packets(self):
        for name in self.expect["packet_names"]:
            self.assertRegex(name, r"^[0-9a-f]{8}\.pkt$")
            with open(os.path.join(self.out, "vorlan", "IN", name), "rb") as a, \
                    open(os.path.join(self.out, "crashmail", "inbound", name), "rb") as b:
                self.assertEqual(a.read(), b.read())

    def test_headers_are_type_2plus_from_the_uplink_with_its_password(self):
        for header, _ in self.packets.values():
            self.assertEqual(header["version"], 2)
            self.assertEqual(header["capWord"], 0x0001)
            self.assertEqual(header["capValid"], 0x0100)
            self.assertEqual((header["origZone"], header["origNet"], header["origNode"]),
                             (2, 250, 1))
            self.assertEqual((header["destNet"], header["destNode"]), (250, 100))
            self.assertEqual(header["password"].decode(),
                             self.expect["passwords"]["2:250/1"])

    def test_counts_agree_with_the_packets(self):
        seen, dupes, per_area = set(), 0, {}
        total = 0
        for _, messages in self.packets.values():
            originals = []
            for m in messages:
                total += 1
                if m["raw"] in seen:
                    dupes += 1
                    self.assertIn(m["raw"], originals[-gen_workload.DUPE_WINDOW:],
                                  "a dupe copies a recent message of its own packet")
                    continue
                seen.add(m["raw"])
                originals.append(m["raw"])
                tag = area_of(m["text"])
                per_area[tag] = per_area.get(tag, 0) + 1
        self.assertEqual(total, 1200)
        self.assertEqual(dupes, self.expect["duplicates"])
        self.assertEqual(dupes, 180)
        self.assertEqual(per_area, {a["tag"]: a["messages"] for a in self.expect["areas"]})
        per_downlink = {}
        for a in self.expect["areas"]:
            self.assertTrue(2 <= len(a["downlinks"]) <= 6)
            for d in a["downlinks"]:
                per_downlink[d] = per_downlink.get(d, 0) + a["messages"]
        self.assertEqual({k: v for k, v in self.expect["messages_per_downlink"].items() if v},
                         per_downlink)

    def test_unique_headers_never_collide_in_the_dupe_ring(self):
        import zlib
        keys = set()
        for _, messages in self.packets.values():
            for m in messages:
                head = b"\0".join([m["date"], m["to"], m["from"], m["subject"]]) + b"\0A"
                crc = (zlib.crc32(head) ^ 0xFFFFFFFF) or 1
                keys.add((area_of(m["text"]), crc & 0xFFFFFF, m["raw"]))
        by_key = {}
        for tag, crc, raw in keys:
            by_key.setdefault((tag, crc), set()).add(raw)
        self.assertTrue(all(len(v) == 1 for v in by_key.values()))

    def test_texts_look_like_hub_mail(self):
        downlinks = {Address.parse(d).two_d() for d in self.expect["messages_per_downlink"]}
        sizes = []
        for _, messages in self.packets.values():
            for m in messages:
                lines = m["text"].split(b"\r")
                self.assertTrue(lines[0].startswith(b"AREA:"))
                self.assertTrue(lines[1].startswith(b"\x01MSGID: 2:"))
                self.assertEqual(lines[-1], b"", "text ends with CR")
                seen_by = [l for l in lines if l.startswith(b"SEEN-BY:")]
                path = [l for l in lines if l.startswith(b"\x01PATH:")]
                self.assertTrue(seen_by and path)
                self.assertTrue(path[-1].endswith(b" 250/1"))
                self.assertTrue(all(len(l) <= 76 for l in seen_by + path))
                self.assertTrue(any(l.startswith(b"--- ") for l in lines))
                self.assertTrue(any(l.startswith(b" * Origin: ") for l in lines))
                entries, net = set(), None
                for l in seen_by:
                    for e in l.split()[1:]:
                        if b"/" in e:
                            net, node = e.split(b"/")
                        else:
                            node = e
                        entries.add("%s/%s" % (net.decode(), node.decode()))
                self.assertIn("250/100", entries)
                self.assertFalse(entries & downlinks, "no downlink in incoming SEEN-BY")
                body = m["text"].split(b"\r", 1)[1]
                sizes.append(len(body[:body.index(b"\rSEEN-BY:")]))
        self.assertGreaterEqual(min(sizes), 300)
        self.assertLessEqual(max(sizes), 13000)
        self.assertTrue(any(s > 4500 for s in sizes), "a few long messages")

    def test_control_files_name_every_node_with_its_password(self):
        with open(os.path.join(self.out, "vorlan", "VORLAN.CTL"), "rb") as f:
            ctl = f.read().decode().split("\r\n")
        for addr, pw in self.expect["passwords"].items():
            self.assertIn("ATTR %s PW=%s" % (addr, pw), ctl)
        for d in ["IN", "MAIL", "OUT", "TEMP", "HOLD", "DUPES", "BASE"]:
            self.assertEqual(sorted(os.listdir(os.path.join(self.out, "vorlan", d))),
                             [] if d != "IN" else sorted(self.expect["packet_names"]))
            self.assertTrue(any(l.endswith(" " + d + "/") for l in ctl), d)
        self.assertEqual(read_areas_file(os.path.join(self.out, "vorlan", "AREAS.BBS")),
                         [(a["board"], a["tag"], ["2:250/1"] + a["downlinks"])
                          for a in self.expect["areas"]])

    def test_long_node_lists_are_split_over_lines_of_the_same_area(self):
        out = os.path.join(self.tmp, "wide")
        generate(["--messages", "60", "--packets", "1", "--areas", "3",
                  "--downlinks", "60", "--per-area", "50", "--out", out])
        with open(os.path.join(out, "workload.json")) as f:
            expect = json.load(f)
        path = os.path.join(out, "vorlan", "AREAS.BBS")
        with open(path, "rb") as f:
            raw = [l for l in f.read().decode().split("\r\n") if l]
        self.assertTrue(all(len(l) <= 255 for l in raw))
        self.assertGreater(len(raw), 1 + 3, "50 nodes do not fit one line")
        self.assertEqual(read_areas_file(path),
                         [(a["board"], a["tag"], ["2:250/1"] + a["downlinks"])
                          for a in expect["areas"]])

    def crashmail_toss(self, packer):
        source = self.out
        if packer != "zip":
            source = os.path.join(self.tmp, "wl-" + packer)
            generate(self.args[:-1] + [source, "--crashmail-packer", packer])
        run = os.path.join(self.tmp, "cm-" + packer)
        shutil.copytree(os.path.join(source, "crashmail"), run)
        r = subprocess.run(["crashmail", "SETTINGS", "crashmail.prefs", "TOSS"], cwd=run,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout[-2000:])
        self.assertEqual(os.listdir(os.path.join(run, "inbound")), [])

        def jam_count(base):
            path = os.path.join(run, "areas", base + ".jdx")
            return os.path.getsize(path) // 8 if os.path.exists(path) else 0

        for a in self.expect["areas"]:
            self.assertEqual(jam_count(a["tag"].lower()), a["messages"], a["tag"])
        self.assertEqual(jam_count("bad"), self.expect["duplicates"])
        got = {}

        def count(data):
            header, messages = read_packet(data)
            dest = "2:%d/%d" % (header["destNet"], header["destNode"])
            got[dest] = got.get(dest, 0) + len(messages)

        for flo in os.listdir(os.path.join(run, "outbound")):
            with open(os.path.join(run, "outbound", flo)) as f:
                sent = [l.strip().lstrip("^#~") for l in f if l.strip()]
            for name in sent:
                if name.lower().endswith(".pkt"):
                    count(slurp(os.path.join(run, name)))
                    continue
                with zipfile.ZipFile(os.path.join(run, name)) as z:
                    for member in z.namelist():
                        count(z.read(member))
        self.assertEqual(got, {k: v for k, v in self.expect["messages_per_downlink"].items()
                               if v})

    @unittest.skipUnless(shutil.which("crashmail") and shutil.which("zip"),
                         "crashmail or zip not installed")
    def test_crashmail_tosses_and_forwards_into_zip_bundles(self):
        self.crashmail_toss("zip")

    @unittest.skipUnless(shutil.which("crashmail"), "crashmail not installed")
    def test_crashmail_tosses_and_forwards_loose_packets(self):
        self.crashmail_toss("none")


class PacketAndMessageWriters(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mkpkt")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_description_to_packet(self):
        desc = {"from": "2:250/1", "to": "2:250/100.3", "password": "LONGPASSWORD",
                "date": "2026-03-01 12:34:56",
                "messages": [
                    {"area": "FIDO.TECH", "from": "Jane Doe", "to": "All",
                     "subject": "Hi", "date": "2026-01-05 09:03:00",
                     "kludges": ["MSGID: 2:250/1 1"], "body": "one\ntwo\n",
                     "tear": "--- Ed 1", "origin": "X (2:250/1)",
                     "seen_by": ["2:250/1", "100", "2:251/5"], "path": ["2:250/1"]},
                    {"from": "A", "to": "B", "subject": "net", "body": "netmail",
                     "attribute": 1, "dest": "2:250/100"}]}
        src, out = os.path.join(self.tmp, "d.json"), os.path.join(self.tmp, "o.pkt")
        with open(src, "w") as f:
            json.dump(desc, f)
        self.assertEqual(make_packet.main(["mk", src, out]), 0)
        with open(out, "rb") as f:
            data = f.read()
        header, messages = read_packet(data)
        self.assertEqual(header["password"], b"LONGPASS")
        self.assertEqual((header["month"], header["year"]), (2, 2026))
        self.assertEqual(struct.unpack_from("<H", data, 52)[0], 3)
        self.assertEqual(messages[0]["date"], b"05 Jan 26  09:03:00")
        self.assertEqual(messages[0]["text"],
                         b"AREA:FIDO.TECH\r\x01MSGID: 2:250/1 1\rone\rtwo\r--- Ed 1\r"
                         b" * Origin: X (2:250/1)\rSEEN-BY: 250/1 100 251/5\r"
                         b"\x01PATH: 250/1\r")
        self.assertEqual((messages[1]["text"], messages[1]["attribute"]), (b"netmail\r", 1))

    def test_long_seen_by_wraps_before_76_characters(self):
        addrs = [Address(2, 200 + i, 1000 + i) for i in range(30)]
        lines = make_packet.seen_by_lines(addrs)
        self.assertGreater(len(lines), 1)
        for l in lines:
            self.assertTrue(l.startswith(b"SEEN-BY: 2") and len(l) <= 77)

    def test_arcmail_attach(self):
        data = make_msg.arcmail_attach("0000fffe.MO0", Address(2, 250, 1),
                                       Address(2, 250, 100),
                                       make_msg.parse_when("2026-03-02 07:00"))
        self.assertEqual(data[:8], b"ARCmail\0")
        self.assertEqual(data[72:85], b"0000fffe.MO0\0")
        self.assertEqual(data[144:164], b"02 Mar 26  07:00:00\0")
        self.assertEqual(struct.unpack_from("<6H", data, 166),
                         (100, 1, 0, 250, 250, 2))
        self.assertEqual(struct.unpack_from("<H", data, 186)[0], 0x0091)
        self.assertEqual(data[190:], b"\x01INTL 2:250/100 2:250/1\r\0")
        path = make_msg.write_next(self.tmp, data)
        self.assertEqual(os.path.basename(path), "1.MSG")
        self.assertEqual(os.path.basename(make_msg.write_next(self.tmp, data)), "2.MSG")

    def test_attribute_names(self):
        self.assertEqual(make_msg.parse_attributes("private+fileattach+local"), 0x0111)
        self.assertEqual(make_msg.parse_attributes("0x191"), 0x191)
        with self.assertRaises(ValueError):
            make_msg.parse_attributes("bogus")


@unittest.skipUnless(os.path.isdir(FIXTURE), "editor fixture missing")
class BbsPost(unittest.TestCase):
    TEMPLATE = "Hello %s!\n\n%s\nTest\n\n\n"
    TEAR = "--- GoldED+/LNX 1.1.5-b20250401"
    ORIGIN = "Hudson fixture test system"
    MESSAGES = [  # board, to, subject, time, private, serial, typed lines
        (1, "All", "Short test message", "14:13", False, "6b2a85a9",
         "This is a short local message, typed into the editor.\n"
         "It has three lines of its own text.\nBye for now.\n"),
    ]

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="bbspost")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def fixture(self, name):
        with open(os.path.join(FIXTURE, name), "rb") as f:
            return f.read()

    def post(self, **kw):
        args = dict(base_dir=self.tmp, board=1, from_name="Test Sysop", to_name="All",
                    subject="S", body="b\n", address="2:250/1", tear=self.TEAR,
                    origin=self.ORIGIN)
        args.update(kw)
        return bbs_post.post_message(**args)

    def test_first_message_matches_the_editor_byte_for_byte(self):
        board, to, subject, hhmm, private, serial, typed = self.MESSAGES[0]
        r = self.post(board=board, to_name=to, subject=subject,
                      body=self.TEMPLATE % ("everybody", typed),
                      when=bbs_post.parse_when("2026-12-22 " + hhmm), private=private,
                      msgid_serial=serial, lowercase_names=True)
        self.assertEqual((r["number"], r["slot"], r["start_block"], r["block_count"]),
                         (1, 0, 0, 2))
        names = sorted(os.listdir(self.tmp))
        self.assertEqual(names, ["echomail.bbs", "msghdr.bbs", "msgidx.bbs",
                                 "msginfo.bbs", "msgtoidx.bbs", "msgtxt.bbs"])
        mine = {n: slurp(os.path.join(self.tmp, n)) for n in names}
        self.assertEqual(mine["msgtxt.bbs"], self.fixture("msgtxt.bbs")[:512])
        self.assertEqual(mine["msghdr.bbs"], self.fixture("msghdr.bbs")[:187])
        self.assertEqual(mine["msgidx.bbs"], self.fixture("msgidx.bbs")[:3])
        self.assertEqual(mine["msgtoidx.bbs"], self.fixture("msgtoidx.bbs")[:36])
        self.assertEqual(mine["echomail.bbs"], b"\0\0")
        info = struct.unpack("<203H", mine["msginfo.bbs"])
        self.assertEqual(info[:3], (0, 1, 1), "low left at 0 as the editor leaves it")
        self.assertEqual(info[3], 1, "board 1 count")

    def test_private_second_message_and_echomail_slots(self):
        self.post()
        r = self.post(board=3, to_name="Jane Reader", private=True)
        self.assertEqual((r["number"], r["slot"]), (2, 1))
        hdr = slurp(os.path.join(self.tmp, "MSGHDR.BBS"))
        self.assertEqual(len(hdr), 2 * 187)
        self.assertEqual((hdr[187 + 24], hdr[187 + 25], hdr[187 + 26]), (0x68, 0, 3))
        self.assertEqual(struct.unpack_from("<H", hdr, 187 + 6)[0], 1)
        self.post(echomail_bbs=False)
        with open(os.path.join(self.tmp, "ECHOMAIL.BBS"), "rb") as f:
            self.assertEqual(f.read(), struct.pack("<2H", 0, 1))
        info = struct.unpack("<203H", slurp(os.path.join(self.tmp, "MSGINFO.BBS")))
        self.assertEqual((info[1], info[2], info[3], info[5]), (3, 3, 2, 1))

    def test_text_ends_in_a_counted_nul_and_options_drop_lines(self):
        r = self.post(body="x" * 300, tear=None, origin=None)
        text = r["text"]
        self.assertTrue(text.endswith(b"x\r\0"))
        self.assertNotIn(b"--- ", text)
        self.assertNotIn(b"Origin", text)
        txt = slurp(os.path.join(self.tmp, "MSGTXT.BBS"))
        last = txt[(r["start_block"] + r["block_count"] - 1) * 256:]
        self.assertEqual(last[1:1 + last[0]], text[255 * (r["block_count"] - 1):])
        self.assertEqual(last[1 + last[0]:], b"\0" * (255 - last[0]))

    def test_existing_files_are_found_whatever_their_case(self):
        self.post(lowercase_names=True)
        self.post(lowercase_names=False)
        self.assertEqual(len(os.listdir(self.tmp)), 6)
        self.assertEqual(os.path.getsize(os.path.join(self.tmp, "msghdr.bbs")), 2 * 187)

    def test_refuses_what_the_base_cannot_hold(self):
        with self.assertRaises(ValueError):
            self.post(board=0)
        self.post()
        info = bytearray(slurp(os.path.join(self.tmp, "MSGINFO.BBS")))
        struct.pack_into("<H", info, 2, 32767)
        with open(os.path.join(self.tmp, "MSGINFO.BBS"), "wb") as f:
            f.write(info)
        with self.assertRaises(bbs_post.BaseFull):
            self.post()
        self.assertEqual(os.path.getsize(os.path.join(self.tmp, "MSGHDR.BBS")), 187)

    def test_command_line(self):
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "bbs_post.py"), self.tmp,
                            "--board", "2", "--subject", "cli", "--body", "a\\nb",
                            "--date", "2026-01-02 03:04", "--no-tear"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout)
        hdr = slurp(os.path.join(self.tmp, "MSGHDR.BBS"))
        self.assertEqual(hdr[27:42], b"\x0503:04\x0801-02-26")


if __name__ == "__main__":
    unittest.main()
