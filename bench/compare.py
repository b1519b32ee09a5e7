#!/usr/bin/env python3
"""Tosses one hub workload with vorlan and with crashmail, alternately, on
fresh copies, and prints wall time, messages per second, peak memory and the
ratio, next to the I/O floor for the same bytes.

    bench/compare.py --build BUILD_DIR [--rounds R] [--work DIR] [--reuse]
                     [gen_workload.py options: --messages N --per-area K ...]

Like with like: both sides write loose packets. crashmail gets
--crashmail-packer none; vorlan has no switch for that, so its DEFAULTARC is
CATPACK, a stand-in archiver (bench/catpack.c, compiled into the work
directory with cc and put on PATH; a shell script of the same effect when
there is no cc) that makes a new bundle a second name of the packet and
appends any later packet to it unchanged. The bundles are then plain
concatenations of packets and are read back as such.

Both results are checked against workload.json: messages in the base (Hudson
boards for vorlan, JAM areas for crashmail), duplicates set aside, and
messages per downlink counted in the outbound packets. When the workload
exceeds what a Hudson base can number, vorlan's figures say how many
messages were stored and how many were left for a later run.
"""

import argparse
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# What bench/catpack.c does, for a machine without a C compiler: it costs two
# process starts per bundle more.
CATPACK = """#!/bin/sh
# Stand-in archiver: the bundle is the packets, laid end to end.
if [ -e "$1" ]; then cat "$2" >> "$1"; else ln "$2" "$1" 2>/dev/null || cat "$2" > "$1"; fi
"""


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", required=True, help="Release build directory holding vorlan")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--work", default=None, help="default: /tmp/vorlan-compare-N<messages>-K<per-area>")
    p.add_argument("--reuse", action="store_true", help="keep an existing workload in --work")
    p.add_argument("--crashmail", default="crashmail")
    p.add_argument("--maxfcbs", type=int, default=0)
    a, gen = p.parse_known_args(argv)
    a.gen = gen
    return a


def gen_value(gen, name, default):
    for i, v in enumerate(gen):
        if v == name and i + 1 < len(gen):
            return gen[i + 1]
        if v.startswith(name + "="):
            return v.split("=", 1)[1]
    return default


def generate(a):
    args = [sys.executable, os.path.join(HERE, "gen_workload.py"), "--archiver", "CATPACK",
            "--crashmail-packer", "none", "--out", a.work] + a.gen
    if a.maxfcbs:
        args += ["--maxfcbs", str(a.maxfcbs)]
    subprocess.run(args, check=True)


def install_catpack(target):
    if shutil.which("cc"):
        if subprocess.run(["cc", "-O2", "-o", target, os.path.join(HERE, "catpack.c")]).returncode == 0:
            return
    with open(target, "w") as f:
        f.write(CATPACK)
    os.chmod(target, 0o755)


def timed(cmd, cwd, env, log):
    """Runs cmd; returns (seconds, peak kB, exit code)."""
    tfile = os.path.join(os.path.dirname(cwd), "time-%s.txt" % os.path.basename(cwd))
    # The copy of the workload and the previous run's output are written back
    # first, so that no run pays for another's dirty pages.
    os.sync()
    start = time.perf_counter()
    with open(log, "wb") as out:
        rc = subprocess.run(["/usr/bin/time", "-o", tfile, "-f", "%M"] + cmd, cwd=cwd, env=env,
                            stdout=out, stderr=subprocess.STDOUT).returncode
    secs = time.perf_counter() - start
    with open(tfile) as f:
        peak = int(f.read().strip().splitlines()[-1])
    return secs, peak, rc


# --- reading the results -----------------------------------------------------

def packet_messages(data):
    """Counts the packed messages per destination in a file of one or more
    packets laid end to end. Returns ({(net, node): count}, bytes used)."""
    counts = {}
    pos = 0
    while pos + 58 <= len(data):
        dest_node, = struct.unpack_from("<H", data, pos + 2)
        dest_net, = struct.unpack_from("<H", data, pos + 22)
        key = (dest_net, dest_node)
        pos += 58
        while pos + 2 <= len(data):
            kind, = struct.unpack_from("<H", data, pos)
            if kind == 0:
                pos += 2
                break
            pos += 14
            pos = data.index(b"\0", pos) + 1          # date, 20 bytes NUL-terminated
            for _ in range(4):                         # to, from, subject, text
                pos = data.index(b"\0", pos) + 1
            counts[key] = counts.get(key, 0) + 1
        else:
            break
    return counts, pos


def count_packets(files):
    total = {}
    nbytes = 0
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        nbytes += len(data)
        c, _ = packet_messages(data)
        for k, v in c.items():
            total[k] = total.get(k, 0) + v
    return total, nbytes


def addr_key(text):
    net_node = text.split(":")[1].split(".")[0]
    net, node = net_node.split("/")
    return (int(net), int(node))


def check_downlinks(expected, got):
    bad = []
    for addr, n in expected["messages_per_downlink"].items():
        have = got.get(addr_key(addr), 0)
        if have != n:
            bad.append("%s: %d of %d" % (addr, have, n))
    return bad


def vorlan_result(root, expected):
    base = os.path.join(root, "BASE")
    hdr = os.path.getsize(os.path.join(base, "MSGHDR.BBS")) if os.path.exists(os.path.join(base, "MSGHDR.BBS")) else 0
    stored = hdr // 187
    bundles = [p for p in glob.glob(os.path.join(root, "OUT", "**", "*"), recursive=True)
               if os.path.isfile(p)]
    loose = glob.glob(os.path.join(root, "TEMP", "*.[pP][kK][tT]"))
    per_dl, out_bytes = count_packets(bundles + loose)
    left = len(os.listdir(os.path.join(root, "IN")))
    dupes = len(os.listdir(os.path.join(root, "DUPES")))
    base_bytes = sum(os.path.getsize(p) for p in glob.glob(os.path.join(base, "*")))
    notes = []
    if stored != expected["stored_in_base"]:
        notes.append("base holds %d of %d messages" % (stored, expected["stored_in_base"]))
    if left:
        notes.append("%d packets left in IN for a later run" % left)
    return {"stored": stored, "per_downlink": per_dl, "dupes": dupes,
            "out_files": bundles + loose + glob.glob(os.path.join(base, "*")),
            "dupe_files": glob.glob(os.path.join(root, "DUPES", "*")),
            "out_bytes": out_bytes + base_bytes, "left": left, "notes": notes}


def crashmail_result(root, expected):
    # A JAM index holds one 8-byte record per message; duplicates go to BAD
    # (DUPEMODE BAD).
    def jam_count(name):
        jdx = os.path.join(root, "areas", name + ".jdx")
        return os.path.getsize(jdx) // 8 if os.path.exists(jdx) else 0
    stored = sum(jam_count(os.path.basename(p)[:-4])
                 for p in glob.glob(os.path.join(root, "areas", "*.jdx"))
                 if os.path.basename(p).lower() not in ("bad.jdx", "netmail.jdx"))
    dupes = jam_count("bad")
    # Without a packer the packets stay in PACKETDIR, named by the .flo files.
    pkts = [p for p in glob.glob(os.path.join(root, "packets", "*"))
            if os.path.isfile(p) and p.lower().endswith(".pkt")]
    per_dl, out_bytes = count_packets(pkts)
    base_files = glob.glob(os.path.join(root, "areas", "*"))
    notes = []
    if stored != expected["stored_in_base"]:
        notes.append("areas hold %d of %d messages" % (stored, expected["stored_in_base"]))
    return {"stored": stored, "per_downlink": per_dl, "dupes": dupes,
            "out_files": pkts + base_files,
            "out_bytes": out_bytes + sum(os.path.getsize(p) for p in base_files),
            "left": 0, "notes": notes}


# --- the I/O floor ----------------------------------------------------------

def io_floor(inbound_files, out_files, scratch, dupe_files=()):
    """Reads the inbound packets with cat and writes files of the output sizes
    with dd, one file each, as the tosser would. Returns (seconds, bytes,
    seconds more for the duplicates' *.MSG files): those are written after the
    timed floor, from this process (a dd each would time process starts), so
    that what the tosser writes besides the base and the packets shows too."""
    os.makedirs(scratch, exist_ok=True)
    sizes = [os.path.getsize(p) for p in out_files]
    dupe_sizes = [os.path.getsize(p) for p in dupe_files]
    os.sync()
    start = time.perf_counter()
    subprocess.run(["cat"] + inbound_files, stdout=subprocess.DEVNULL, check=True)
    for i, size in enumerate(sizes):
        subprocess.run(["dd", "if=/dev/zero", "of=%s/f%d" % (scratch, i), "bs=1M",
                        "count=%d" % size, "iflag=count_bytes", "status=none"], check=True)
    secs = time.perf_counter() - start
    start = time.perf_counter()
    for i, size in enumerate(dupe_sizes):
        fd = os.open("%s/d%d.MSG" % (scratch, i), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, bytes(size))
        os.close(fd)
    dupe_secs = time.perf_counter() - start
    shutil.rmtree(scratch)
    return secs, sum(sizes), dupe_secs


def main(argv):
    a = parse_args(argv[1:])
    n = int(gen_value(a.gen, "--messages", "1000"))
    k = gen_value(a.gen, "--per-area", "5")
    if a.work is None:
        a.work = "/tmp/vorlan-compare-N%d-K%s%s" % (n, k, "-F%d" % a.maxfcbs if a.maxfcbs else "")
    if not (a.reuse and os.path.exists(os.path.join(a.work, "workload.json"))):
        generate(a)
    with open(os.path.join(a.work, "workload.json")) as f:
        expected = json.load(f)
    vorlan = os.path.join(os.path.abspath(a.build), "vorlan")
    bindir = os.path.join(a.work, "bin")
    os.makedirs(bindir, exist_ok=True)
    install_catpack(os.path.join(bindir, "catpack"))
    env = dict(os.environ, VORLAN_NO_DELAY="1", PATH=bindir + ":" + os.environ["PATH"])

    runs = {"vorlan": [], "crashmail": []}
    floors = []
    last = {}
    for r in range(a.rounds):
        for name in ("vorlan", "crashmail") if r % 2 == 0 else ("crashmail", "vorlan"):
            run_dir = os.path.join(a.work, "run", name)
            if os.path.exists(run_dir):
                shutil.rmtree(run_dir)
            shutil.copytree(os.path.join(a.work, name), run_dir)
            log = os.path.join(a.work, "run", name + ".console")
            if name == "vorlan":
                cmd = [vorlan, "IN/*.PKT"]
            else:
                cmd = [a.crashmail, "SETTINGS", "crashmail.prefs", "TOSS"]
            secs, peak, rc = timed(cmd, run_dir, env, log)
            res = (vorlan_result if name == "vorlan" else crashmail_result)(run_dir, expected)
            res["rc"] = rc
            bad = check_downlinks(expected, res["per_downlink"]) if not res["left"] else []
            if rc != 0:
                res["notes"].append("exit code %d" % rc)
            if bad:
                res["notes"].append("downlinks off: " + ", ".join(bad[:5]))
            if res["dupes"] != expected["duplicates"]:
                res["notes"].append("%d duplicates set aside, %d expected"
                                    % (res["dupes"], expected["duplicates"]))
            runs[name].append((secs, peak))
            last[name] = res
            if name == "vorlan":
                inbound = sorted(glob.glob(os.path.join(a.work, "vorlan", "IN", "*")))
                floors.append(io_floor(inbound, res["out_files"], os.path.join(a.work, "run", "floor"),
                                       res["dupe_files"]))
            print("round %d %-9s %7.2f s  %7d kB%s" % (
                r + 1, name, secs, peak, ("  [" + "; ".join(res["notes"]) + "]") if res["notes"] else ""),
                flush=True)

    print()
    print("workload: %d messages (%d duplicates, %d to store), %d packets, %.1f MB inbound, "
          "%d areas, %d forwarded to %d downlinks" % (
              expected["messages"], expected["duplicates"], expected["stored_in_base"],
              expected["packets"], expected["inbound_bytes"] / 1e6, len(expected["areas"]),
              expected["forwarded_total"], expected["downlinks_with_mail"]))
    best = {}
    for name in ("vorlan", "crashmail"):
        times = sorted(t for t, _ in runs[name])
        med = times[len(times) // 2]
        best[name] = med
        peak = max(p for _, p in runs[name])
        res = last[name]
        print("%-9s median %7.2f s (min %.2f)  %8.0f msg/s  peak %6d kB  stored %d  "
              "forwarded %d  dupes %d%s" % (
                  name, med, times[0], expected["messages"] / med, peak, res["stored"],
                  sum(res["per_downlink"].values()), res["dupes"],
                  ("  [" + "; ".join(res["notes"]) + "]") if res["notes"] else "  [checked: all as expected]"))
    ftimes = sorted(t for t, _, _ in floors)
    fmed = ftimes[len(ftimes) // 2]
    dtimes = sorted(d for _, _, d in floors)
    print("I/O floor median %.2f s (cat %.1f MB inbound, dd %.1f MB in %d files); "
          "the %d duplicates' *.MSG files would add %.3f s" % (
              fmed, expected["inbound_bytes"] / 1e6, floors[0][1] / 1e6,
              len(last["vorlan"]["out_files"]), len(last["vorlan"]["dupe_files"]),
              dtimes[len(dtimes) // 2]))
    print("ratio vorlan/crashmail %.3f   vorlan/floor %.2f   us per message %.1f" % (
        best["vorlan"] / best["crashmail"], best["vorlan"] / fmed,
        best["vorlan"] / expected["messages"] * 1e6))
    ok = all(not last[n]["notes"] or last[n]["left"] for n in last)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
