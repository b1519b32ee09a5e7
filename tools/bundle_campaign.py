#!/usr/bin/env python3
"""Whole-run mutation campaign with real mail bundles (not part of CI).

Each run builds a small system (tools/make_packet.py packets, bundled by
Debian's zip, arj, jlha and arc), damages some of the bundles and packets in
one of several ways, runs the real vorlan over the inbound directory with
the front-ends on PATH and checks what became of every message:

  crash    vorlan ended with a signal, a sanitizer report or an exit code
           other than 0
  hang     vorlan did not end within --run-timeout seconds
  lost     a message that is nowhere: not on a board, not in a *.MSG file,
           not in a bundle or packet kept in HOLDPATH or the inbound
           directory. Counted apart for bundles that were not damaged
           (must be 0) and for damaged ones their archiver took for whole.
  left     files of a bundle other than packets, or a scratch directory,
           left in the system directory after the run

Usage:
    bundle_campaign.py --build build/release --runs 500 [--jobs 3] [--seed 1]
                       [--run-timeout 120] [--keep DIR]

The summary goes to standard output; with --keep, the system directory of
every run that crashed, hung, lost or left something is copied there.
"""

import argparse
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_packet as mp  # noqa: E402
from ftn_text import Address  # noqa: E402

CONTROL = ("AKA 2:250/100\r\nMAILPATH MAIL/\r\nDUPPATH DUP/\r\nHOLDPATH HOLD/\r\n"
           "TEMPPATH TEMP/\r\nARCHIVEPATH TEMP/\r\nQUICKBBSPATH QBBS/\r\nFILESPATH IN/\r\n"
           "ZONE 2 fidonet\r\nPROGRAMTIMEOUT 20\r\n")
AREAS = "1 FIDO.TECH 2:250/1\r\n"
DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
ORIG = Address.parse("2:250/1")
DEST = Address.parse("2:250/100")


def message(tag, rng):
    body = "".join("Line %d of %s %s\n" % (i, tag, "x" * rng.randint(0, 60))
                   for i in range(rng.randint(1, 30)))
    text = mp.echomail_text("FIDO.TECH", body, ["MSGID: 2:250/1 %08x" % rng.getrandbits(32)],
                            "--- campaign", " * Origin: campaign (2:250/1)", [ORIG, DEST], [ORIG])
    return mp.packed_message(ORIG, DEST, "01 Mar 26  11:59:00", "All", "Jane Doe", tag, text, 0, 0)


def packet_bytes(tags, rng):
    out = bytearray(mp.packet_header(ORIG, DEST))
    for tag in tags:
        out += message(tag, rng)
    return bytes(out) + b"\0\0"


def pack(kind, archive, work, names):
    if kind == "zip":
        cmd = ["zip", "-q", "-j", archive] + names
    elif kind == "arj":
        cmd = ["arj", "a", "-e", "-y", archive] + names
    elif kind == "lha":
        cmd = ["jlha", "a1", archive] + names
    else:
        cmd = ["arc", "a", archive] + names
    r = subprocess.run(cmd, cwd=work, capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
    if kind == "arc" and not os.path.exists(archive):
        # arc names its archive with .ARC when none is given
        for cand in (archive + ".arc", archive + ".ARC"):
            if os.path.exists(cand):
                os.rename(cand, archive)
    if not os.path.exists(archive):
        raise RuntimeError("%s failed: %s" % (kind, r.stdout + r.stderr))


# Damage to a bundle's bytes. Each returns the new bytes.
def flip_bytes(b, rng):
    b = bytearray(b)
    for _ in range(rng.randint(1, 8)):
        b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
    return bytes(b)


def truncate(b, rng):
    return b[:rng.randrange(max(1, len(b)))]


def cut_front(b, rng):
    return b[:rng.randint(20, 200)]


def insert_junk(b, rng):
    at = rng.randrange(len(b))
    return b[:at] + os.urandom(rng.randint(1, 64)) + b[at:]


def duplicate_chunk(b, rng):
    at = rng.randrange(len(b))
    n = rng.randint(1, 256)
    return b[:at] + b[at:at + n] * rng.randint(2, 50) + b[at:]


def zero_run(b, rng):
    b = bytearray(b)
    at = rng.randrange(len(b))
    for i in range(at, min(len(b), at + rng.randint(1, 32))):
        b[i] = 0
    return bytes(b)


def huge_length(b, rng):
    b = bytearray(b)
    if len(b) > 8:
        at = rng.randrange(len(b) - 4)
        struct.pack_into("<I", b, at, rng.choice([0xFFFFFFFF, 0x7FFFFFFF, 0x10000000]))
    return bytes(b)


BUNDLE_DAMAGE = [flip_bytes, truncate, cut_front, insert_junk, duplicate_chunk, zero_run, huge_length]


# Damage to a packet before it is bundled: the archiver then carries it
# faithfully and the packet reader has to cope.
def drop_header_nul(p, rng):
    at = 58 + 14
    target = rng.randrange(4)
    for _ in range(target):
        at = p.index(b"\0", at) + 1
    nul = p.index(b"\0", at)
    return p[:nul] + p[nul + 1:]


def packet_flip(p, rng):
    return flip_bytes(p, rng)


PACKET_DAMAGE = [drop_header_nul, packet_flip, truncate]


def hostile_member(kind, rng):
    """Names an archive may carry that should never reach the system directory."""
    return rng.choice(["README.TXT", "40.MSG", "VORLAN.CTL", "AREAS.BBS", "x.msg", ".hidden"])


def one_run(args):
    index, seed, build, run_timeout, keep = args
    rng = random.Random(seed * 1000003 + index)
    root = tempfile.mkdtemp(prefix="vlcamp-")
    result = {"index": index, "crash": 0, "hang": 0, "lost_intact": 0, "lost_damaged": 0,
              "left": 0, "messages": 0, "bundles": 0, "damaged": 0, "notes": []}
    try:
        for d in ["MAIL", "DUP", "HOLD", "TEMP", "QBBS", "IN"]:
            os.makedirs(os.path.join(root, d))
        with open(os.path.join(root, "VORLAN.CTL"), "w", newline="") as f:
            f.write(CONTROL)
        with open(os.path.join(root, "AREAS.BBS"), "w", newline="") as f:
            f.write(AREAS)
        origin_of = {}  # tag -> (bundle name, bundle damaged, packet damaged)
        bundle_bytes = {}
        work = os.path.join(root, "..", os.path.basename(root) + "-work")
        os.makedirs(work)
        for b in range(rng.randint(1, 4)):
            kind = rng.choice(["zip", "arj", "lha", "arc"])
            name = "%08X.%s%d" % (rng.getrandbits(32), rng.choice(DAYS), b)
            shutil.rmtree(work)
            os.makedirs(work)
            members = []
            packet_damaged = {}
            for p in range(rng.randint(1, 3)):
                tags = ["R%dB%dP%dM%d" % (index, b, p, m) for m in range(rng.randint(1, 5))]
                data = packet_bytes(tags, rng)
                damaged = False
                if rng.random() < 0.15:
                    how = rng.choice(PACKET_DAMAGE)
                    data = how(data, rng)
                    damaged = how.__name__
                # A message the damage itself cut away was never sent.
                tags = [t for t in tags if t.encode() in data]
                pname = "%08x.pkt" % rng.getrandbits(32) if kind != "arc" else "%08X.PKT" % rng.getrandbits(32)
                with open(os.path.join(work, pname), "wb") as f:
                    f.write(data)
                members.append(pname)
                for t in tags:
                    packet_damaged[t] = damaged
            if rng.random() < 0.2:
                extra = hostile_member(kind, rng)
                if not (kind == "arj" and extra.startswith(".")):
                    with open(os.path.join(work, extra), "w") as f:
                        f.write("not mail\r\n")
                    members.append(extra)
            archive = os.path.join(work, "bundle.bin")
            pack(kind, archive, work, members)
            with open(archive, "rb") as f:
                data = f.read()
            damaged = False
            if rng.random() < 0.5:
                how = rng.choice(BUNDLE_DAMAGE)
                data = how(data, rng)
                damaged = kind + " " + how.__name__
                result["damaged"] += 1
            with open(os.path.join(root, "IN", name), "wb") as f:
                f.write(data)
            bundle_bytes[name] = data
            result["bundles"] += 1
            for t, pd in packet_damaged.items():
                origin_of[t] = (name, damaged, pd)
        shutil.rmtree(work, ignore_errors=True)
        result["messages"] = len(origin_of)

        frontends = os.path.join(build, "frontends")
        env = dict(os.environ, PATH=frontends + ":/usr/bin:/bin", COMSPEC=frontends + "/command",
                   ASAN_OPTIONS="detect_leaks=0", UBSAN_OPTIONS="print_stacktrace=1")
        start = time.time()
        try:
            r = subprocess.run([os.path.join(build, "vorlan")], cwd=root, env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=run_timeout)
            out = r.stdout + r.stderr
            if r.returncode != 0 or b"Sanitizer" in out or b"runtime error:" in out:
                result["crash"] = 1
                result["notes"].append("exit %d: %s" % (r.returncode, out[-300:].decode("latin-1")))
        except subprocess.TimeoutExpired:
            result["hang"] = 1
            result["notes"].append("no end after %d s" % run_timeout)
        result["seconds"] = time.time() - start

        # Where every message went.
        found = set()
        board = read_board_subjects(root)
        found |= board
        for d in ["MAIL", "DUP", "HOLD", "."]:
            for n in os.listdir(os.path.join(root, d)):
                p = os.path.join(root, d, n)
                if os.path.isfile(p):
                    blob = open(p, "rb").read()
                    for t in origin_of:
                        if t.encode() in blob:
                            found.add(t)
        held = set()
        for d in ["HOLD", "IN"]:
            for n in os.listdir(os.path.join(root, d)):
                blob = open(os.path.join(root, d, n), "rb").read()
                for name, data in bundle_bytes.items():
                    if blob == data:
                        held.add(name)
        for t, (name, damaged, pdamaged) in origin_of.items():
            if t in found or name in held:
                continue
            if damaged or pdamaged:
                result["lost_damaged"] += 1
                result["notes"].append("lost %s: bundle %s, packet %s" % (t, damaged or "intact", pdamaged or "intact"))
            else:
                result["lost_intact"] += 1
                result["notes"].append("lost %s of intact %s" % (t, name))
        for n in os.listdir(root):
            if n.startswith(".vlunpack-") or n.upper() in ("README.TXT", "40.MSG", "X.MSG") or n == ".hidden":
                result["left"] += 1
                result["notes"].append("left %s" % n)
        bad = result["crash"] or result["hang"] or result["lost_intact"] or result["left"]
        if keep and bad:
            shutil.copytree(root, os.path.join(keep, "run-%d" % index), symlinks=True)
    except Exception as e:  # a fault of the campaign itself, never of vorlan
        result["notes"].append("campaign error: %r" % e)
        result["campaign_error"] = 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return result


def read_board_subjects(root):
    """Subjects of the messages in MSGHDR.BBS (length-prefixed at 0x5E)."""
    subjects = set()
    qbbs = os.path.join(root, "QBBS")
    for n in os.listdir(qbbs):
        if n.upper() == "MSGHDR.BBS":
            data = open(os.path.join(qbbs, n), "rb").read()
            for at in range(0, len(data) - 186, 187):
                rec = data[at:at + 187]
                n_subj = rec[114]
                subjects.add(rec[115:115 + min(n_subj, 72)].decode("latin-1"))
    return subjects


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build directory holding vorlan and frontends/")
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--run-timeout", type=int, default=120)
    ap.add_argument("--keep")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
    totals = {k: 0 for k in ["crash", "hang", "lost_intact", "lost_damaged", "left", "messages",
                             "bundles", "damaged", "campaign_error"]}
    started = time.time()
    notes = []
    with ProcessPoolExecutor(max_workers=a.jobs) as pool:
        jobs = [(i, a.seed, build, a.run_timeout, a.keep) for i in range(a.runs)]
        for r in pool.map(one_run, jobs):
            for k in totals:
                totals[k] += r.get(k, 0)
            for n in r["notes"]:
                notes.append("run %d: %s" % (r["index"], n))
    print(json.dumps({"runs": a.runs, "seconds": round(time.time() - started), **totals}, indent=1))
    for n in notes[:50]:
        print(n)
    return 1 if totals["crash"] or totals["hang"] or totals["lost_intact"] or totals["left"] else 0


if __name__ == "__main__":
    sys.exit(main())
