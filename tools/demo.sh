#!/usr/bin/env bash
# One mail cycle of the example system in examples/, from scratch:
#
#   1. build vorlan, vlshow and the archiver front-ends (Release, build/release);
#   2. lay out a fresh copy of the example system in build/demo (an earlier
#      copy is removed first, so every run starts from the same state);
#   3. put inbound mail into it the way the outside world does: a ZIP bundle
#      from the uplink announced by the mailer's ARCMAIL file attach, a loose
#      packet from a downlink, a packet with a wrong password, and a message
#      a user wrote on the BBS;
#   4. run vorlan there with the front-ends on PATH and COMSPEC;
#   5. show with vlshow what happened: the boards, MAIL/, DUPES/, HOLD/, the
#      outbound bundles and their attach messages, the dupe database.
#
# Usage: tools/demo.sh [--no-build] [--build-dir DIR] [--work-dir DIR] [--quiet]
#   --no-build       use the programs already built in the build directory
#   --build-dir DIR  where the programs are (and are built); default build/release
#   --work-dir DIR   where the example system is laid out; default build/demo
#   --quiet          lay out and run, but skip the tour with vlshow
#
# The clock is the real one unless VORLAN_CLOCK="YYYY-MM-DD HH:MM:SS" pins it;
# the inbound mail is then dated by the same clock. VORLAN_NO_DELAY defaults to
# 1 here, so the alarm of a log line does not hold up the demo.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$source_dir/build/release
work_dir=$source_dir/build/demo
build=yes
tour=yes

usage() {
  sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0" | sed '/^$/d'
  exit "$1"
}

while [ $# -gt 0 ]; do
  case $1 in
    --no-build) build=no ;;
    --build-dir) [ $# -ge 2 ] || usage 2; build_dir=$2; shift ;;
    --work-dir) [ $# -ge 2 ] || usage 2; work_dir=$2; shift ;;
    --quiet) tour=no ;;
    -h|--help) usage 0 ;;
    *) echo "demo.sh: unknown argument \"$1\"" >&2; usage 2 ;;
  esac
  shift
done

# ---- what the demo needs from the machine ------------------------------------
missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need python3 python3
need zip zip
need unzip unzip
if [ $build = yes ]; then
  need cmake cmake
  need c++ g++
  need make make
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "demo.sh: missing programs; install them with:" >&2
  echo "    apt-get install ${missing[*]}" >&2
  exit 1
fi

# ---- 1. build ------------------------------------------------------------------
if [ $build = yes ]; then
  echo "== Building vorlan, vlshow and the front-ends in $build_dir"
  configure=(cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release)
  # A first configure needs no test framework; an existing build keeps its
  # own choice (tools/test-all.sh shares build/release with the suite).
  [ -f "$build_dir/CMakeCache.txt" ] || configure+=(-DVORLAN_TESTS=OFF)
  "${configure[@]}" >/dev/null
  cmake --build "$build_dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target vorlan vlshow frontends >/dev/null
fi
build_dir=$(cd "$build_dir" && pwd)
vorlan=$build_dir/vorlan
vlshow=$build_dir/vlshow
frontends=$build_dir/frontends
for f in "$vorlan" "$frontends/pkzip" "$frontends/pkunzip" "$frontends/command"; do
  if [ ! -x "$f" ]; then
    echo "demo.sh: $f is not built; run without --no-build" >&2
    exit 1
  fi
done
have_vlshow=no
[ -x "$vlshow" ] && have_vlshow=yes

# ---- 2. a fresh copy of the example system --------------------------------------
# The marker keeps a mistyped --work-dir from wiping anything but a demo.
marker=.vorlan-demo
if [ -e "$work_dir" ]; then
  if [ ! -e "$work_dir/$marker" ] && [ -n "$(ls -A "$work_dir" 2>/dev/null)" ]; then
    echo "demo.sh: $work_dir exists and is not a demo system; not removing it" >&2
    exit 1
  fi
  rm -rf "$work_dir"
fi
mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)
: >"$work_dir/$marker"
cp "$source_dir/examples/VORLAN.CTL" "$source_dir/examples/AREAS.BBS" "$work_dir/"
(cd "$work_dir" && mkdir MAIL IN OUT TEMP HOLD DUPES BASE)

# ---- 3. inbound mail -------------------------------------------------------------
tools=$source_dir/tools
if [ -n "${VORLAN_CLOCK:-}" ]; then
  when=$VORLAN_CLOCK
else
  when=$(date '+%Y-%m-%d %H:%M:%S')
fi
if ! epoch=$(date -d "$when" +%s 2>/dev/null); then
  echo "demo.sh: VORLAN_CLOCK must read \"YYYY-MM-DD HH:MM:SS\", not \"$when\"" >&2
  exit 1
fi
# The uplink named its bundle for us the usual way: net and node differences
# in hex, its weekday, a serial digit.
day=$(LC_ALL=C date -d "$when" +%a | cut -c1-2 | tr a-z A-Z)
bundle=0000fff7.${day,,}0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

tech_copy='{"area": "FIDO.TECH", "from": "Anna Berger", "to": "All",
       "subject": "Sharing a Hudson base with Linux", "date": "'"$when"'",
       "orig": "2:250/1", "kludges": ["MSGID: 2:250/1 6a0e0001"],
       "body": "Our BBS and the tosser now share one message base on a Linux box.\nNames are found whatever their case, so the DOS file names just work.\n",
       "tear": "--- HubMail 2.1", "origin": "Hub of net 250 (2:250/1)",
       "seen_by": ["2:250/1", "2:250/10"], "path": ["2:250/1"]}'

# The uplink's packet, inside its ZIP bundle.
cat >"$scratch/uplink.json" <<EOF
{"from": "2:250/1", "to": "2:250/10", "password": "HUBPASS", "date": "$when",
 "messages": [
  $tech_copy,
  {"area": "NET250.FILES", "from": "Filebot", "to": "All",
   "subject": "New files this week", "date": "$when", "orig": "2:250/1",
   "kludges": ["MSGID: 2:250/1 6a0e0002"],
   "body": "NODELIST.Z12  the nodelist of the week\nVIEWER12.ZIP  a packet viewer\n",
   "tear": "--- HubMail 2.1", "origin": "Hub of net 250 (2:250/1)",
   "seen_by": ["2:250/1", "2:250/10"], "path": ["2:250/1"]},
  {"area": "LOCAL.CHAT", "from": "Anna Berger", "to": "All",
   "subject": "Can I join?", "date": "$when", "orig": "2:250/1",
   "kludges": ["MSGID: 2:250/1 6a0e0003"],
   "body": "The hub is not listed for this echo, so this one goes to HOLD/.\n",
   "tear": "--- HubMail 2.1", "origin": "Hub of net 250 (2:250/1)",
   "seen_by": ["2:250/1", "2:250/10"], "path": ["2:250/1"]},
  {"area": "GAMES.TALK", "from": "Carl Dunn", "to": "All",
   "subject": "Anyone for chess?", "date": "$when", "orig": "2:250/1",
   "kludges": ["MSGID: 2:250/1 6a0e0004"],
   "body": "We do not carry this echo: it waits in MAIL/ until we add it.\n",
   "tear": "--- HubMail 2.1", "origin": "Hub of net 250 (2:250/1)",
   "seen_by": ["2:250/1", "2:250/10"], "path": ["2:250/1"]},
  {"from": "Anna Berger", "to": "Sysop", "subject": "Welcome to net 250",
   "date": "$when", "orig": "2:250/1", "dest": "2:250/10",
   "kludges": ["INTL 2:250/10 2:250/1", "MSGID: 2:250/1 6a0e0005"],
   "body": "Your node is in the nodelist now. Your packet password is HUBPASS.\n"}
 ]}
EOF
python3 "$tools/make_packet.py" "$scratch/uplink.json" "$scratch/$(printf '%08x' "$epoch").pkt"
(cd "$scratch" && zip -q -j "$work_dir/IN/$bundle" ./*.pkt)
# The mailer announces the received bundle with a file attach from ARCMAIL.
python3 "$tools/make_msg.py" --arcmail "IN/${bundle^^}" --orig 2:250/1 --dest 2:250/10 \
  --date "$when" --dir "$work_dir/MAIL" >/dev/null

# A loose packet from the first downlink: a new message in each echo, and a copy
# of the hub's message that its own feed looped back to us.
cat >"$scratch/downlink.json" <<EOF
{"from": "2:250/11", "to": "2:250/10", "password": "ELEVEN", "date": "$when",
 "messages": [
  {"area": "LOCAL.CHAT", "from": "Bert Olsen", "to": "All",
   "subject": "Meeting on Saturday", "date": "$when", "orig": "2:250/11",
   "kludges": ["MSGID: 2:250/11 1b2c0001"],
   "body": "Same place as last month, from 3 pm.\n",
   "tear": "--- Editor 1.0", "origin": "Olsen's Point of View (2:250/11)",
   "seen_by": ["2:250/11"], "path": ["2:250/11"]},
  {"area": "FIDO.TECH", "from": "Bert Olsen", "to": "Anna Berger",
   "subject": "Re: Sharing a Hudson base with Linux", "date": "$when",
   "orig": "2:250/11", "kludges": ["MSGID: 2:250/11 1b2c0002", "REPLY: 2:250/1 6a0e0001"],
   "body": "Does the MULTI lock work with the editors there too?\n",
   "tear": "--- Editor 1.0", "origin": "Olsen's Point of View (2:250/11)",
   "seen_by": ["2:250/11"], "path": ["2:250/11"]},
  $tech_copy
 ]}
EOF
python3 "$tools/make_packet.py" "$scratch/downlink.json" \
  "$work_dir/IN/$(printf '%08x' $((epoch + 1))).pkt"

# A packet that claims to come from the second downlink, with a wrong password.
cat >"$scratch/forged.json" <<EOF
{"from": "2:250/12", "to": "2:250/10", "password": "GUESSED", "date": "$when",
 "messages": [
  {"area": "LOCAL.CHAT", "from": "Mallory", "to": "All", "subject": "Free modems",
   "date": "$when", "orig": "2:250/12", "body": "Click here.\n",
   "seen_by": ["2:250/12"], "path": ["2:250/12"]}
 ]}
EOF
python3 "$tools/make_packet.py" "$scratch/forged.json" \
  "$work_dir/IN/$(printf '%08x' $((epoch + 2))).pkt"

# A user of the BBS writes a message in FIDO.TECH (board 1), the way the BBS's
# editor enters it: local, waiting to be exported.
python3 "$tools/bbs_post.py" "$work_dir/BASE" --board 1 --from "Sysop" --to "All" \
  --subject "Tosser upgrade tonight" --address 2:250/10 --date "$when" \
  --origin "The Demo BBS" \
  --body "The mail tosser moves to the new machine tonight.\nExpect a short pause in the echoes." \
  >/dev/null

# ---- 4. the run ---------------------------------------------------------------------
echo "== The system before the run: $work_dir"
(cd "$work_dir" && find IN MAIL BASE -type f | sort | sed 's/^/   /')
echo "== vorlan, with the front-ends of $frontends on PATH"
status=0
(cd "$work_dir" && PATH="$frontends:$PATH" COMSPEC="$frontends/command" \
   VORLAN_NO_DELAY=${VORLAN_NO_DELAY-1} "$vorlan" | cat) || status=$?
echo "== vorlan ended with exit code $status"
if [ $status -ne 0 ]; then
  exit $status
fi

# ---- 5. what happened ------------------------------------------------------------------
[ $tour = yes ] || exit 0
cd "$work_dir"

show() {
  if [ $have_vlshow = yes ]; then
    "$vlshow" "$@" || echo "   (vlshow ended with exit code $?)"
  else
    shift
    ls -l "$@"
  fi
}
heading() { echo; echo "== $*"; }
files_in() { find "$1" -maxdepth 1 -type f | sort; }

[ $have_vlshow = yes ] || echo "(vlshow is not built; listing the files instead)"

heading "VORLAN.LOG: what needs the sysop's attention, and at LOGLEVEL 2 the run and its summary"
if [ -f VORLAN.LOG ]; then cat VORLAN.LOG; else echo "   (empty)"; fi

heading "The message base: what each board holds"
show base BASE/

for dir in MAIL DUPES HOLD; do
  case $dir in
    MAIL) what="netmail for us, mail of areas we do not carry, and the attaches for the mailer" ;;
    DUPES) what="duplicates" ;;
    HOLD) what="what failed a security check or could not be tossed" ;;
  esac
  heading "$dir/: $what"
  mapfile -t msgs < <(files_in "$dir" | grep -i '\.msg$' || true)
  mapfile -t others < <(files_in "$dir" | grep -vi '\.msg$' || true)
  [ ${#msgs[@]} -eq 0 ] && [ ${#others[@]} -eq 0 ] && echo "   (empty)"
  [ ${#msgs[@]} -gt 0 ] && show msg "${msgs[@]}"
  for f in "${others[@]}"; do
    echo "-- $f (set aside as it arrived)"
    case $f in
      *.[pP][kK][tT]) show packet "$f" ;;
      *) ls -l "$f" ;;
    esac
  done
done

heading "Outbound bundles in OUT/, one per node that gets mail"
mapfile -t bundles < <(find OUT -type f | sort)
[ ${#bundles[@]} -eq 0 ] && echo "   (none)"
for b in "${bundles[@]}"; do
  echo "-- $b"
  unzip -l "$b" | sed 's/^/   /'
  rm -rf "$scratch/unpacked" && mkdir "$scratch/unpacked"
  unzip -q -j "$b" -d "$scratch/unpacked"
  (cd "$scratch/unpacked" && for p in *; do show packet "$p"; done)
done

heading "The duplicate database"
show dupes VORLAN.DUP

heading "The system after the run: $work_dir"
find . -type f ! -name "$marker" | sort | sed 's/^\.\//   /'
