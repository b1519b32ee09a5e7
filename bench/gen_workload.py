#!/usr/bin/env python3
"""Generates a reproducible hub workload: one uplink feeding A echo areas to
this system, which passes them on to D downlinks (K of them per area).

    gen_workload.py [--messages N] [--packets P] [--areas A] [--downlinks D]
                    [--per-area K | --per-area LO-HI [--per-area-avg M]]
                    [--dupes F] [--seed S] [--maxfcbs M] [--archiver CMD]
                    [--crashmail-packer zip|none] --out DIR

DIR/vorlan/     VORLAN.CTL, AREAS.BBS, IN/ (the packets), and empty MAIL/ OUT/
                TEMP/ HOLD/ DUPES/ BASE/; run vorlan with DIR/vorlan as its
                working directory.
DIR/crashmail/  crashmail.prefs and inbound/ with the same packets, JAM areas
                under areas/; run "crashmail SETTINGS crashmail.prefs TOSS" there.
DIR/workload.json  what a correct toss must give (see expected_counts()).

Same seed and options, same bytes. The packets carry what a hub really gets:
kludges after the AREA: line (MSGID, sometimes REPLY, PID, CHRS, TZUTC), quoted
and plain text of 0.3-4 kB with a few up to 12 kB, tear and origin lines, the
uplink's SEEN-BY lines (never naming one of our downlinks, so that no tosser
may skip one on SEEN-BY grounds) and a PATH of one to four hops ending at the
uplink. Duplicates are whole copies of an earlier message of the same packet,
at most 4000 messages back, so that any toss order of the packets and a dupe
ring of 10920 entries still catch every one of them. Every other message has
a header (date, to, from, subject) whose 24-bit CRC differs from all others of
its area, so that no unique message can be mistaken for a duplicate.
"""

import argparse
import json
import math
import os
import random
import shutil
import sys
import zlib
from datetime import datetime, timedelta

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from ftn_text import Address, fts_date  # noqa: E402
from make_packet import echomail_text, packed_message, packet_header  # noqa: E402

OWN = Address(2, 250, 100)
UPLINK = Address(2, 250, 1)
DOMAIN = "fidonet"
DUPE_WINDOW = 4000

WORDS = ("the a to of and in is it that for you was on are with as this be at have "
         "not but by from or an they which one all were we when there can your "
         "modem baud node net zone echo mail packet tosser sysop board door file "
         "request nodelist point hub uplink crash hold poll session mailer zmodem "
         "config batch dos windows linux kernel driver memory disk drive backup "
         "archive bundle message reply thread moderator rules topic offtopic "
         "weather summer winter coffee music radio antenna cable serial port "
         "printer monitor keyboard mouse software hardware upgrade version bug "
         "patch release beta source compile error warning working broken fixed "
         "today yesterday tomorrow week month year night morning evening really "
         "think know want need because should would could maybe probably never "
         "always sometimes again still already just only also very much many").split()
FIRST = ("Jan Jane John Peter Anna Mark Olga Ivan Sergey Maria Tom Eva Klaus Dirk "
         "Hans Ulla Piet Ilse Alex Nina Oleg Paul Rita Ben Lena Max Vera Igor").split()
LAST = ("Doe Smith Jansen Meyer Novak Berg Ivanov Petrov Kowalski Larsen Moreau "
        "Rossi Weber Fischer Horvat Nagy Popov Olsen Schulz Koch Wolf Braun").split()
EDITORS = ["BlueEdit 2.31", "SqEd/386 1.4", "TxtMail 0.98b", "MsgPad+/LNX 1.7",
           "QwkRead 3.10", "OldDosEd 1.02"]
CHARSETS = ["CP437 2", "CP866 2", "LATIN-1 2", "CP850 2"]
BBSWORDS = ("Dark Lighthouse Harbour Northern Silicon Byte Lost Valley Midnight "
            "Quiet Castle Rusty Modem Old Mill Data Cave Starlight Phoenix").split()
AREA_PREFIX = ["FN", "R25", "Z2", "NET250", "SU", "EU", "LOCAL", "FIDO"]
AREA_WORDS = ("TECH CHAT SYSOP LINUX DOS HAM RADIO MODEMS PROG GAMES MUSIC NEWS "
              "HUMOR FOOD CARS SCIFI BOOKS HISTORY MATHS ART OS2 AMIGA UNIX NET "
              "MAIL BBS HELP SALE JOBS SPORT").split()


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--messages", type=int, default=20000)
    p.add_argument("--packets", type=int, default=0,
                   help="default: one packet per 500 messages")
    p.add_argument("--areas", type=int, default=50)
    p.add_argument("--downlinks", type=int, default=0,
                   help="default: 20, or the largest --per-area value")
    p.add_argument("--per-area", default="5",
                   help="K, or LO-HI for a spread (5-50 gives an average of 30)")
    p.add_argument("--per-area-avg", type=float)
    p.add_argument("--dupes", type=float, default=0.10)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--stored-areas", type=int, default=200,
                   help="areas stored in the base (boards 1..S); the rest pass through "
                        "(default: every area, up to the 200 boards)")
    p.add_argument("--maxfcbs", type=int)
    p.add_argument("--archiver", default="PKZIP",
                   help="DEFAULTARC of VORLAN.CTL (one word)")
    p.add_argument("--crashmail-packer", choices=["zip", "none"], default="zip")
    p.add_argument("--out", required=True)
    a = p.parse_args(argv)
    if "-" in a.per_area:
        lo, hi = (int(x) for x in a.per_area.split("-", 1))
        avg = a.per_area_avg if a.per_area_avg is not None else (
            30.0 if (lo, hi) == (5, 50) else (lo + hi) / 2)
    else:
        lo = hi = int(a.per_area)
        avg = float(lo)
    if not 1 <= lo <= hi or not lo <= avg <= hi:
        p.error("--per-area needs 1 <= LO <= average <= HI")
    a.per_lo, a.per_hi, a.per_avg = lo, hi, avg
    a.downlinks = a.downlinks or max(20, hi)
    if hi > a.downlinks:
        p.error("--per-area %d needs at least that many --downlinks" % hi)
    if a.downlinks > 2000:
        p.error("at most 2000 downlinks")
    if a.messages < 1 or a.areas < 1:
        p.error("--messages and --areas must be positive")
    a.packets = a.packets or max(1, math.ceil(a.messages / 500))
    a.packets = min(a.packets, a.messages)
    if not 0 <= a.dupes < 1:
        p.error("--dupes is a share from 0 to below 1")
    return a


class Generator:
    def __init__(self, args):
        self.a = args
        self.rng = random.Random(args.seed)
        self.downlinks = [Address(2, 280 + i // 200, 10 + i % 200)
                          for i in range(args.downlinks)]
        self.passwords = {UPLINK: "UPLNK%03d" % (args.seed % 1000)}
        for i, d in enumerate(self.downlinks):
            self.passwords[d] = "DL%05d" % i
        self.areas = self._make_areas()
        self.remotes = self._make_remotes()
        self.serial = self.rng.randrange(1 << 28)
        self.clock = datetime(2026, 3, 2, 8, 0, 0) + timedelta(
            seconds=self.rng.randrange(86400))

    def _make_areas(self):
        tags, rng, a = set(), self.rng, self.a
        while len(tags) < a.areas:
            tag = rng.choice(AREA_PREFIX) + "." + rng.choice(AREA_WORDS)
            if rng.random() < 0.4 or tag in tags:
                tag += "." + rng.choice(AREA_WORDS)
            if tag in tags:
                tag = tag[:15] + ".%d" % len(tags)
            tags.add(tag[:19])
        areas = []
        mode = 3 * a.per_avg - a.per_lo - a.per_hi
        mode = min(max(mode, a.per_lo), a.per_hi)
        for i, tag in enumerate(sorted(tags)):
            k = a.per_lo if a.per_lo == a.per_hi else int(round(
                rng.triangular(a.per_lo, a.per_hi, mode)))
            nodes = sorted(rng.sample(self.downlinks, k), key=Address.key)
            weight = 1.0 / (1 + rng.randrange(a.areas)) ** 0.8
            board = i + 1 if i < min(a.stored_areas, 200) else 0
            areas.append({"tag": tag, "board": board, "downlinks": nodes,
                          "weight": weight})
        return areas

    def _make_remotes(self):
        rng, out = self.rng, []
        nets = list(range(200, 250)) + list(range(300, 500))
        for _ in range(400):
            addr = Address(2, rng.choice(nets), rng.randrange(1, 600))
            bbs = "%s %s BBS" % (rng.choice(BBSWORDS), rng.choice(BBSWORDS))
            out.append({"addr": addr, "bbs": bbs, "editor": rng.choice(EDITORS),
                        "charset": rng.choice(CHARSETS),
                        "users": ["%s %s" % (rng.choice(FIRST), rng.choice(LAST))
                                  for _ in range(rng.randint(1, 4))]})
        self.hubs = [r["addr"] for r in out[:12]]
        return out

    def _text_size(self):
        r = self.rng.random()
        if r < 0.02:
            return self.rng.randint(4000, 12000)
        return int(self.rng.triangular(300, 4000, 900))

    def _sentence(self):
        rng = self.rng
        words = [rng.choice(WORDS) for _ in range(rng.randint(4, 16))]
        return " ".join(words).capitalize() + rng.choice([".", ".", ".", "?", "!"])

    def _paragraph_lines(self, quote=""):
        text = " ".join(self._sentence() for _ in range(self.rng.randint(1, 5)))
        width = 72 - len(quote)
        lines, line = [], ""
        for w in text.split():
            if line and len(line) + 1 + len(w) > width:
                lines.append(quote + line)
                line = w
            else:
                line = (line + " " + w) if line else w
        lines.append(quote + line)
        return lines

    def _body(self, target, to_name, reply):
        lines = ["Hello %s!" % to_name.split()[0], ""]
        size = 0
        while size < target:
            if reply and self.rng.random() < 0.3:
                para = self._paragraph_lines(" %s> " % "".join(
                    w[0] for w in to_name.split())[:2])
            else:
                para = self._paragraph_lines()
            lines += para + [""]
            size += sum(len(l) + 1 for l in para) + 1
        return "\n".join(lines) + "\n"

    def _seen_by(self, origin):
        rng = self.rng
        picks = {origin, UPLINK, OWN}
        picks.update(rng.sample(self.hubs, rng.randint(1, 4)))
        for _ in range(rng.randint(5, 45)):
            picks.add(rng.choice(self.remotes)["addr"])
        return picks

    def _path(self, origin):
        hops = [origin] + self.rng.sample(self.hubs, self.rng.randint(0, 3))
        return [h for h in hops if h != UPLINK] + [UPLINK]

    def message(self, area, used_crcs):
        rng = self.rng
        sender = rng.choice(self.remotes)
        origin = sender["addr"]
        from_name = rng.choice(sender["users"])
        to_name = "All" if rng.random() < 0.7 else "%s %s" % (rng.choice(FIRST), rng.choice(LAST))
        reply = rng.random() < 0.4
        subject = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 6))).capitalize()
        if reply:
            subject = "Re: " + subject
        self.clock += timedelta(seconds=rng.randint(1, 90))
        while True:
            date = fts_date(self.clock)
            crc = zlib.crc32(("%s\0%s\0%s\0%s\0A" % (date, to_name, from_name, subject))
                             .encode("latin-1")) ^ 0xFFFFFFFF
            key = (area["tag"], (crc or 1) & 0xFFFFFF)
            if key not in used_crcs:
                used_crcs.add(key)
                break
            self.clock += timedelta(seconds=1)
        self.serial += rng.randint(1, 40)
        kludges = ["MSGID: %s %08x" % (origin, self.serial & 0xFFFFFFFF)]
        if reply:
            kludges.append("REPLY: %s %08x" % (rng.choice(self.remotes)["addr"],
                                               rng.randrange(1 << 32)))
        kludges += ["PID: " + sender["editor"], "CHRS: " + sender["charset"],
                    "TZUTC: %04d" % rng.choice([0, 100, 200, 300])]
        body = self._body(self._text_size(), to_name, reply)
        text = echomail_text(area["tag"], body, kludges, "--- " + sender["editor"],
                             "%s (%s)" % (sender["bbs"], origin),
                             self._seen_by(origin), self._path(origin))
        return packed_message(origin, OWN, date, to_name, from_name, subject,
                              text), text

    def build(self):
        a, rng = self.a, self.rng
        n_dupes = int(round(a.messages * a.dupes))
        sizes = [a.messages // a.packets + (1 if i < a.messages % a.packets else 0)
                 for i in range(a.packets)]
        # A dupe needs an earlier message of its own packet to copy.
        starts, pos = set(), 0
        for s in sizes:
            starts.add(pos)
            pos += s
        candidates = [i for i in range(a.messages) if i not in starts]
        if n_dupes > len(candidates) // 2:
            raise SystemExit("too many duplicates for so few messages per packet")
        dupe_positions = set(rng.sample(candidates, n_dupes))
        weights = [ar["weight"] for ar in self.areas]
        used_crcs = set()
        packets, index = [], 0
        self.stored = {ar["tag"]: 0 for ar in self.areas}
        self.blocks = 0
        for s in sizes:
            msgs, originals = [], []
            for _ in range(s):
                if index in dupe_positions and originals:
                    area, data = rng.choice(originals[-DUPE_WINDOW:])
                    msgs.append((area, data, True))
                else:
                    area = rng.choices(self.areas, weights)[0]
                    data, text = self.message(area, used_crcs)
                    msgs.append((area, data, False))
                    originals.append((area, data))
                    self.stored[area["tag"]] += 1
                    if area["board"]:
                        self.blocks += self._stored_blocks(text, area["tag"])
                index += 1
            packets.append(msgs)
        self.n_dupes = sum(1 for p in packets for m in p if m[2])
        return packets

    @staticmethod
    def _stored_blocks(text, tag):
        # What a toss without TOSSSEEN keeps: after the AREA: line, up to SEEN-BY.
        start = len("AREA:" + tag) + 1
        end = text.index(b"\rSEEN-BY:") + 1
        return (end - start + 254) // 255


def packet_name(seed, i):
    return "%08x.pkt" % ((seed * 0x9E3779B1 + i * 0x1000193) & 0xFFFFFFFF)


AREA_LINE_MAX = 255


def area_lines(board, tag, nodes):
    """AREAS.BBS lines for one area. The reader takes only the first 255
    characters of a line, so a long node list goes on several lines of the
    same board and tag, which the reader merges into one area."""
    head = "%d %s" % (board, tag)
    lines, line = [], head
    for node in nodes:
        if line != head and len(line) + 1 + len(node) > AREA_LINE_MAX:
            lines.append(line)
            line = head
        line += " " + node
    lines.append(line)
    return lines


def write_vorlan(gen, root, names, packets):
    a = gen.a
    for d in ["IN", "MAIL", "OUT", "TEMP", "HOLD", "DUPES", "BASE"]:
        os.makedirs(os.path.join(root, d))
    ctl = ["; Hub workload from gen_workload.py, seed %d: %d messages, %d areas, %d downlinks"
           % (a.seed, a.messages, a.areas, a.downlinks),
           "ZONE 2 %s" % DOMAIN,
           "AKA %s" % OWN,
           "MAILPATH MAIL/", "FILESPATH IN/", "ARCHIVEPATH OUT/", "TEMPPATH TEMP/",
           "HOLDPATH HOLD/", "DUPPATH DUPES/", "QUICKBBSPATH BASE/", "AREAS AREAS.BBS",
           "DEFAULTARC %s" % a.archiver, "SECURE"]
    if a.maxfcbs:
        ctl.append("MAXFCBS %d" % a.maxfcbs)
    ctl.append("ATTR %s PW=%s" % (UPLINK, gen.passwords[UPLINK]))
    ctl += ["ATTR %s PW=%s" % (d, gen.passwords[d]) for d in gen.downlinks]
    _write_lines(os.path.join(root, "VORLAN.CTL"), ctl)
    lines = ["; board tag uplink downlinks"]
    for ar in gen.areas:
        lines += area_lines(ar["board"], ar["tag"],
                            [str(UPLINK)] + [str(d) for d in ar["downlinks"]])
    _write_lines(os.path.join(root, "AREAS.BBS"), lines)
    _write_packets(gen, os.path.join(root, "IN"), names, packets)


def write_crashmail(gen, root, names, packets):
    a = gen.a
    for d in ["inbound", "outbound", "tmp", "createpkt", "packets", "areas"]:
        os.makedirs(os.path.join(root, d))
    packer = "ZIP" if a.crashmail_packer == "zip" else ""
    cfg = ["; Same hub workload for CrashMail II (seed %d)" % a.seed,
           'SYSOP "Sysop"', 'LOGFILE "crashmail.log"', "LOGLEVEL 2",
           'DUPEFILE "crashmail.dupes" %d' % max(20000, a.messages + 1000),
           "DUPEMODE BAD", "LOOPMODE IGNORE",
           "MAXPKTSIZE 1000000", "MAXBUNDLESIZE 1000000", "DEFAULTZONE 2",
           'INBOUND "inbound"', 'OUTBOUND "outbound"', 'TEMPDIR "tmp"',
           'CREATEPKTDIR "createpkt"', 'PACKETDIR "packets"',
           'STATSFILE "crashmail.stats"',
           # One open base per area, as a tuned installation would have it.
           "JAM_MAXOPEN %d" % min(max(5, a.areas), 100),
           'PACKER "ZIP" "zip -j -q %a %f" "unzip -j -o -q %a" "PK"',
           "AKA %s" % OWN, 'DOMAIN "%s"' % DOMAIN]
    for node in [UPLINK] + gen.downlinks:
        cfg.append('NODE %s "%s" "%s"' % (node, packer, gen.passwords[node]))
    cfg += ['NETMAIL "NETMAIL" %s JAM "areas/netmail"' % OWN,
            'AREA "BAD" %s JAM "areas/bad"' % OWN]
    for ar in gen.areas:
        base = (' JAM "areas/%s"' % ar["tag"].lower()) if ar["board"] else ""
        cfg.append('AREA "%s" %s%s' % (ar["tag"], OWN, base))
        cfg.append("EXPORT %%%s %s" % (UPLINK, " ".join(str(d) for d in ar["downlinks"])))
    _write_lines(os.path.join(root, "crashmail.prefs"), cfg, "\n")
    _write_packets(gen, os.path.join(root, "inbound"), names, packets)


def _write_lines(path, lines, end="\r\n"):
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write("".join(l + end for l in lines))


def _write_packets(gen, directory, names, packets):
    header_time = datetime(2026, 3, 2, 7, 30, 0)
    for i, (name, msgs) in enumerate(zip(names, packets)):
        header = packet_header(UPLINK, OWN, gen.passwords[UPLINK],
                               header_time + timedelta(minutes=i))
        with open(os.path.join(directory, name), "wb") as f:
            f.write(header)
            for _, data, _ in msgs:
                f.write(data)
            f.write(b"\0\0")


def expected_counts(gen, names, packets):
    per_downlink = {str(d): 0 for d in gen.downlinks}
    for ar in gen.areas:
        for d in ar["downlinks"]:
            per_downlink[str(d)] += gen.stored[ar["tag"]]
    inbound_bytes = sum(58 + 2 + sum(len(m[1]) for m in p) for p in packets)
    unique = sum(gen.stored.values())
    stored_in_base = sum(c for ar in gen.areas if ar["board"]
                         for c in [gen.stored[ar["tag"]]])
    return {
        "seed": gen.a.seed, "messages": gen.a.messages, "packets": len(packets),
        "packet_names": names, "inbound_bytes": inbound_bytes,
        "own_address": str(OWN), "uplink": str(UPLINK),
        "duplicates": gen.n_dupes, "unique_messages": unique,
        "stored_in_base": stored_in_base,
        "base_text_blocks": gen.blocks,
        # Hudson numbers messages in 16 bits (signed) and text blocks in 16 bits.
        "exceeds_hudson_limits": stored_in_base > 32767 or gen.blocks > 65536,
        "areas": [{"tag": ar["tag"], "board": ar["board"],
                   "downlinks": [str(d) for d in ar["downlinks"]],
                   "messages": gen.stored[ar["tag"]]} for ar in gen.areas],
        "messages_per_downlink": per_downlink,
        "downlinks_with_mail": sum(1 for v in per_downlink.values() if v),
        "forwarded_total": sum(per_downlink.values()),
        "passwords": {str(k): v for k, v in gen.passwords.items()},
    }


def main(argv):
    a = parse_args(argv[1:])
    if os.path.exists(a.out):
        for sub in ["vorlan", "crashmail", "workload.json"]:
            path = os.path.join(a.out, sub)
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)
    os.makedirs(a.out, exist_ok=True)
    gen = Generator(a)
    packets = gen.build()
    names = [packet_name(a.seed, i) for i in range(len(packets))]
    write_vorlan(gen, os.path.join(a.out, "vorlan"), names, packets)
    write_crashmail(gen, os.path.join(a.out, "crashmail"), names, packets)
    counts = expected_counts(gen, names, packets)
    with open(os.path.join(a.out, "workload.json"), "w") as f:
        json.dump(counts, f, indent=1)
    print("%d messages (%d duplicates) in %d packets, %d areas, %d downlinks, "
          "%d forwarded, %.1f MB inbound%s" % (
              a.messages, counts["duplicates"], len(packets), a.areas, a.downlinks,
              counts["forwarded_total"], counts["inbound_bytes"] / 1e6,
              ", beyond the Hudson limits" if counts["exceeds_hudson_limits"] else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
