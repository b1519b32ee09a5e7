#!/usr/bin/env bash
# Runs the layout-and-run part of tools/demo.sh against programs that are
# already built and checks what the mail cycle left behind, reading the files
# on its own (MSGINFO.BBS counts, *.MSG headers, packets inside the bundles).
#
# Usage: demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1
build_dir=$2
demo=$source_dir/tools/demo.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Checks one finished demo system. $2 is the expected weekday code of the
# bundle names, or "" when the run used the real clock.
check_system() {
  local dir=$1 day=$2
  python3 - "$dir" "$day" <<'EOF' || fail "the system in $1 is not what one mail cycle leaves"
import os, struct, sys, zipfile

root, day = sys.argv[1], sys.argv[2]
problems = []

def expect(cond, text):
    if not cond:
        problems.append(text)

def files(sub, suffix=None):
    d = os.path.join(root, sub)
    names = sorted(n for n in os.listdir(d) if os.path.isfile(os.path.join(d, n)))
    if suffix:
        names = [n for n in names if n.lower().endswith(suffix)]
    return [os.path.join(d, n) for n in names]

def cstr(b):
    return b.split(b"\0", 1)[0].decode("latin-1")

def stored(path):
    data = open(path, "rb").read()
    return {"from": cstr(data[0:36]), "to": cstr(data[36:72]),
            "subject": cstr(data[72:144]),
            "attribute": struct.unpack_from("<H", data, 186)[0],
            "destNode": struct.unpack_from("<H", data, 166)[0],
            "destNet": struct.unpack_from("<H", data, 174)[0],
            "text": data[190:]}

# The boards: the local message, the downlink's reply and the copy of the
# hub's message on board 1; the downlink's LOCAL.CHAT message on board 2.
info = open(os.path.join(root, "BASE", "MSGINFO.BBS"), "rb").read()
expect(len(info) == 406, "MSGINFO.BBS is %d bytes" % len(info))
low, high, total = struct.unpack_from("<HHH", info, 0)
boards = struct.unpack_from("<200H", info, 6)
expect(total == 4, "the base holds %d messages, not 4" % total)
expect(boards[0] == 3, "board 1 holds %d messages, not 3" % boards[0])
expect(boards[1] == 1, "board 2 holds %d messages, not 1" % boards[1])
expect(sum(boards[2:]) == 0, "other boards hold messages")

# Everything inbound was tossed or set aside; nothing is left to build.
expect(files("IN") == [], "IN/ still holds %s" % files("IN"))
expect(files("TEMP") == [], "TEMP/ still holds %s" % files("TEMP"))
expect(not [n for n in os.listdir(root) if n.lower().endswith(".pkt")],
       "packets were left in the system directory")

# MAIL/: the netmail, the message of the area we do not carry, one attach per
# node; the mailer's ARCMAIL announcement is gone.
mail = [stored(p) for p in files("MAIL", ".msg")]
attaches = [m for m in mail if m["from"] == "ArcMail"]
others = [m for m in mail if m["from"] != "ArcMail"]
expect(not [m for m in mail if m["from"].upper() == "ARCMAIL" and m["from"] != "ArcMail"],
       "the inbound bundle's attach is still in MAIL/")
expect(sorted(m["subject"] for m in others) == ["Anyone for chess?", "Welcome to net 250"],
       "MAIL/ holds %s besides the attaches" % [m["subject"] for m in others])
chess = [m for m in others if m["subject"] == "Anyone for chess?"]
expect(chess and chess[0]["text"].startswith(b"AREA:GAMES.TALK\r"),
       "the message for GAMES.TALK lost its AREA: line")

# One bundle per node that got mail: the hub and both downlinks.
out = os.path.join(root, "OUT", "fidonet.002")
bundles = sorted(os.listdir(out)) if os.path.isdir(out) else []
expected_nodes = {1: "HUBPASS", 11: "ELEVEN", 12: "TWELVE"}
expect(len(bundles) == 3, "OUT/fidonet.002 holds %s, not three bundles" % bundles)
if day:
    want = sorted(("%s.%s0" % (stem, day)).lower() for stem in
                  ("00000009", "0000ffff", "0000fffe"))
    expect(sorted(b.lower() for b in bundles) == want,
           "bundle names %s, not %s" % (bundles, want))
seen_nodes = set()
for b in bundles:
    path = os.path.join(out, b)
    with zipfile.ZipFile(path) as z:
        members = z.namelist()
        expect(len(members) == 1 and members[0].lower().endswith(".pkt"),
               "%s holds %s, not one packet" % (b, members))
        pkt = z.read(members[0])
    dest_node, = struct.unpack_from("<H", pkt, 2)
    dest_net, = struct.unpack_from("<H", pkt, 22)
    password = cstr(pkt[26:34])
    seen_nodes.add(dest_node)
    expect(dest_net == 250, "%s goes to net %d" % (b, dest_net))
    expect(expected_nodes.get(dest_node) == password,
           "%s: packet for node %d carries password %r" % (b, dest_node, password))
    # The attach for this bundle names it by its path.
    named = [m for m in attaches
             if m["subject"].replace("\\", "/").upper() == ("OUT/FIDONET.002/" + b).upper()]
    expect(len(named) == 1, "%d attach messages name %s" % (len(named), b))
    for m in named:
        expect(m["attribute"] & 0x0010, "the attach for %s lacks the file-attached bit" % b)
        expect((m["destNet"], m["destNode"]) == (250, dest_node),
               "the attach for %s goes to %d/%d" % (b, m["destNet"], m["destNode"]))
        hold = bool(m["attribute"] & 0x0200)
        expect(hold == (dest_node == 12), "HOLD bit of the attach for node %d" % dest_node)
expect(seen_nodes == set(expected_nodes), "bundles for nodes %s" % sorted(seen_nodes))
expect(len(attaches) == 3, "%d attach messages, not 3" % len(attaches))

# DUPES/: the second copy of the hub's message. HOLD/: the hub's message in
# an echo it is not listed for, and the packet with the wrong password.
dupes = [stored(p) for p in files("DUPES", ".msg")]
expect([m["subject"] for m in dupes] == ["Sharing a Hudson base with Linux"],
       "DUPES/ holds %s" % [m["subject"] for m in dupes])
held = [stored(p) for p in files("HOLD", ".msg")]
expect([m["subject"] for m in held] == ["Can I join?"],
       "HOLD/ holds %s" % [m["subject"] for m in held])
bad = files("HOLD", ".pkt")
expect(len(bad) == 1, "HOLD/ holds %d packets, not 1" % len(bad))

log = open(os.path.join(root, "VORLAN.LOG"), "rb").read().decode("latin-1")
if bad:
    name = os.path.basename(bad[0])
    expect("*** Security violation in %s! ***\r\n" % name in log, "no security line for %s" % name)
    expect("%s is a bad packet!\r\n" % name in log, "no bad-packet line for %s" % name)
# The example system logs at LOGLEVEL 2: the run from its start to its end,
# the messages set aside and the summary besides the two problem lines.
texts = [line[21:] for line in log.splitlines()]
expect(len(texts) > 2 and texts[0].startswith("VORLAN ") and " started" in texts[0],
       "VORLAN.LOG does not begin with the start of the run: %r" % texts[:1])
expect(texts[-1:] == ["VORLAN ended, exit code 0"], "VORLAN.LOG does not end with the run's end")
for wanted in ("Duplicate message in ", "Security violation in ", "Read: ", "Tossed: "):
    expect(any(t.startswith(wanted) for t in texts), "VORLAN.LOG has no %r line" % wanted)

for p in problems:
    print("  " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
}

# A run on a pinned Monday: bundle names are known exactly.
work=$scratch/demo
if ! VORLAN_CLOCK="2026-03-02 10:00:00" "$demo" --no-build --build-dir "$build_dir" \
      --work-dir "$work" --quiet >"$scratch/run1.txt" 2>&1; then
  cat "$scratch/run1.txt"
  fail "the pinned demo run failed"
else
  check_system "$work" MO
  grep -q "^Generating outbound file attaches" "$scratch/run1.txt" ||
    fail "the run's console is not shown"
fi

# The same command again, on the real clock: a fresh copy, not a second cycle
# on top of the first (which would find the dupes and the bundles of the first).
if ! env -u VORLAN_CLOCK "$demo" --no-build --build-dir "$build_dir" --work-dir "$work" \
      >"$scratch/run2.txt" 2>&1; then
  cat "$scratch/run2.txt"
  fail "the second demo run failed"
else
  check_system "$work" ""
  # The tour shows the boards and the bundles.
  grep -q "^== The message base" "$scratch/run2.txt" || fail "the tour does not show the base"
  grep -q "^== Outbound bundles" "$scratch/run2.txt" || fail "the tour does not show the bundles"
fi

# A work directory that is not a demo system is never wiped.
mkdir -p "$scratch/precious"
echo keep >"$scratch/precious/file"
if "$demo" --no-build --build-dir "$build_dir" --work-dir "$scratch/precious" --quiet \
     >"$scratch/run3.txt" 2>&1; then
  fail "the demo ran in a directory that was not its own"
fi
[ "$(cat "$scratch/precious/file" 2>/dev/null)" = keep ] || fail "a foreign directory was wiped"

# Without zip the demo names the package to install and fails.
nozip=$scratch/nozip
mkdir "$nozip"
IFS=: read -r -a path_dirs <<<"$PATH"
for d in "${path_dirs[@]}"; do
  [ -d "$d" ] || continue
  for f in "$d"/*; do
    name=${f##*/}
    [ "$name" = zip ] && continue
    [ -x "$f" ] && [ ! -e "$nozip/$name" ] && ln -s "$f" "$nozip/$name"
  done
done
status=0
PATH=$nozip "$demo" --no-build --build-dir "$build_dir" --work-dir "$scratch/nozipdemo" \
  >"$scratch/run4.txt" 2>&1 || status=$?
[ $status -ne 0 ] || fail "the demo ran without zip"
grep -q "apt-get install zip$" "$scratch/run4.txt" || {
  cat "$scratch/run4.txt"
  fail "the demo does not name the zip package"
}

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "demo: all checks passed"
