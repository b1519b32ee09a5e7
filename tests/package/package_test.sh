#!/bin/sh
# Builds the Debian package of a build directory, installs it into a scratch
# root and runs the installed programs from there on a small system: a packet
# tossed onto a board, and the board shown by the installed vlshow.
# With lintian given, the package must pass it without errors or warnings.
#   package_test.sh BUILD_DIR SOURCE_DIR CPACK [LINTIAN]
set -eu
build=$1
source=$2
cpack=$3
lintian=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

"$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch"/out/vorlan_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no vorlan_*.deb made"

dpkg-deb -f "$deb" Package | grep -qx vorlan || fail "package name is not vorlan"
dpkg-deb -f "$deb" Maintainer | grep -q . || fail "no maintainer field"
dpkg-deb -f "$deb" Recommends | grep -q unzip || fail "the archivers are not recommended"
# A list given to CPack as several strings would show its ";" separators here.
dpkg-deb -f "$deb" Description | grep -q '^ ;' && fail "the description holds list separators"

if [ -n "$lintian" ]; then
  # Errors and warnings fail; information and pedantic notes are shown only.
  "$lintian" --fail-on error,warning --info "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log"; fail "lintian found errors or warnings"; }
fi

# Install it with dpkg into a scratch root of its own (a dpkg database of its
# own, so the machine's is never touched); without root rights, where dpkg
# cannot set owners, unpack it instead.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: >"$root/var/lib/dpkg/status"
if [ "$(id -u)" -eq 0 ]; then
  dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null \
       -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i failed"; }
  dpkg --root="$root" -s vorlan | grep -q '^Status: install ok installed' ||
    fail "dpkg does not list vorlan as installed"
else
  dpkg-deb -x "$deb" "$root"
fi
for f in usr/bin/vorlan usr/bin/vlcheck usr/bin/vlshow usr/bin/vlpost usr/bin/vlpack \
         usr/libexec/vorlan/pkunzip usr/libexec/vorlan/command \
         usr/share/doc/vorlan/README.md usr/share/doc/vorlan/copyright \
         usr/share/doc/vorlan/changelog.gz usr/share/doc/vorlan/examples/vorlan.service \
         usr/share/doc/vorlan/examples/vorlan.timer usr/share/doc/vorlan/examples/vorlan.logrotate \
         usr/share/doc/vorlan/examples/VLPACK.CTL usr/share/doc/vorlan/examples/vlpack.service \
         usr/share/doc/vorlan/examples/vlpack.timer; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done
# Every installed path the README and the example units name is in the package
# (the /usr/local ones are those of `cmake --install`).
for p in $(cat "$source/README.md" "$source"/examples/vorlan.* | grep -o '/usr/[A-Za-z0-9._/-]*' |
           grep -v '^/usr/local' | sort -u); do
  [ -e "$root$p" ] || fail "$p, named in the README or an example, is not in the package"
done
# Every manual page of the source tree, compressed in its section.
for page in "$source"/man/*.[1-9]; do
  name=$(basename "$page")
  [ -e "$root/usr/share/man/man${name##*.}/$name.gz" ] || fail "manual page $name is not in the package"
done

# The example systemd units read without complaint (run from the package's
# programs), and the logrotate file rotates a log.
ex=$root/usr/share/doc/vorlan/examples
if command -v systemd-analyze >/dev/null 2>&1; then
  mkdir "$scratch/units"
  for unit in vorlan vlpack; do
    sed "s|=/usr/bin/|=$root/usr/bin/|" "$ex/$unit.service" >"$scratch/units/$unit.service"
    cp "$ex/$unit.timer" "$scratch/units/"
  done
  systemd-analyze verify --man=no "$scratch/units/vorlan.service" "$scratch/units/vorlan.timer" \
    "$scratch/units/vlpack.service" "$scratch/units/vlpack.timer" \
    >"$scratch/units.log" 2>&1 || true
  [ ! -s "$scratch/units.log" ] || { cat "$scratch/units.log"; fail "the example systemd units are faulty"; }
fi
if command -v logrotate >/dev/null 2>&1; then
  mkdir "$scratch/rotate"
  sed "s|/srv/fido/|$scratch/rotate/|; s|su fido fido|su $(id -un) $(id -gn)|" \
    "$ex/vorlan.logrotate" >"$scratch/rotate.conf"
  printf '24 Dec 26  10:00:00  a line\r\n' >"$scratch/rotate/VORLAN.LOG"
  logrotate --force --state "$scratch/rotate.state" "$scratch/rotate.conf" >"$scratch/rotate.log" 2>&1 ||
    { cat "$scratch/rotate.log"; fail "logrotate failed on the example file"; }
  [ -f "$scratch/rotate/VORLAN.LOG.1" ] && [ ! -e "$scratch/rotate/VORLAN.LOG" ] ||
    fail "the example logrotate file did not rotate VORLAN.LOG"
fi

# One version everywhere: the programs, the package and the manual pages.
version=$("$root/usr/bin/vorlan" --version | tr -d '\r' | sed 's/^VORLAN //')
[ -n "$version" ] || fail "vorlan --version printed no version"
# Debian writes a beta's letters after a "~", so that it sorts before the release.
debian_version=$(echo "$version" | sed 's/\([0-9]\)\([a-z][a-z]*[0-9]*\)$/\1~\2/')
dpkg-deb -f "$deb" Version | grep -qxF "$debian_version" || fail "package version is not $debian_version"
for page in "$root"/usr/share/man/man*/*.gz; do
  gzip -dc "$page" | head -n 1 | grep -qF "\"vorlan $version\"" || fail "$page does not carry $version"
done
"$root/usr/bin/vlcheck" --version | grep -qF "$version" || fail "vlcheck --version is not $version"
"$root/usr/bin/vlshow" --version | grep -qF "$version" || fail "vlshow --version is not $version"
"$root/usr/bin/vlpost" --version | grep -qF "$version" || fail "vlpost --version is not $version"

# A small system: one area stored on board 1, an uplink sending one packet.
sys=$scratch/system
mkdir -p "$sys"
printf 'AKA 2:250/100\r\n' >"$sys/VORLAN.CTL"
printf '1 FIDO.TECH 2:250/1\r\n' >"$sys/AREAS.BBS"
cat >"$sys/packet.json" <<'JSON'
{"from": "2:250/1", "to": "2:250/100",
 "messages": [{"area": "FIDO.TECH", "from": "Jane Doe", "to": "All", "subject": "Installed",
               "orig": "2:250/1", "dest": "2:250/100", "body": "From the package\n",
               "tear": "--- test", "origin": "Uplink (2:250/1)",
               "seen_by": ["2:250/1"], "path": ["2:250/1"]}]}
JSON
python3 "$source/tools/make_packet.py" "$sys/packet.json" "$sys/00000001.PKT"
rm "$sys/packet.json"

export PATH="$root/usr/libexec/vorlan:$PATH" COMSPEC="$root/usr/libexec/vorlan/command"
export VORLAN_NO_DELAY=1 VORLAN_CLOCK="2026-03-01 12:00:00"
(cd "$sys" && "$root/usr/bin/vorlan" 00000001.PKT >run.log 2>&1) ||
  { cat "$sys/run.log"; fail "the installed vorlan failed"; }
(cd "$sys" && "$root/usr/bin/vlshow" base >show.log 2>&1) ||
  { cat "$sys/show.log"; fail "the installed vlshow found the base faulty"; }
grep -q "Jane Doe.*Installed" "$sys/show.log" || { cat "$sys/show.log"; fail "message not on the board"; }
(cd "$sys" && "$root/usr/bin/vlpack" >pack.log 2>&1) ||
  { cat "$sys/pack.log"; fail "the installed vlpack did not pack the base"; }
grep -q "Messages: 1 before, 1 after" "$sys/pack.log" || { cat "$sys/pack.log"; fail "vlpack lost the message"; }
(cd "$sys" && "$root/usr/bin/vlshow" base >show.log 2>&1) ||
  { cat "$sys/show.log"; fail "the installed vlshow found the packed base faulty"; }
(cd "$sys" && "$root/usr/bin/vlcheck" >check.log 2>&1) ||
  { cat "$sys/check.log"; fail "the installed vlcheck found faults"; }

# The example system, when the package carries one: it must run as installed.
if [ -f "$ex/VORLAN.CTL" ]; then
  cp -r "$ex" "$scratch/example"
  # Its directory settings are relative prefixes; a fresh copy makes them.
  for d in $(sed -n 's/^[A-Z]*PATH[[:space:]]\{1,\}\([^[:space:]]*\)\/\r\{0,1\}$/\1/p' "$ex/VORLAN.CTL"); do
    mkdir -p "$scratch/example/$d"
  done
  (cd "$scratch/example" && "$root/usr/bin/vorlan" >run.log 2>&1) ||
    { cat "$scratch/example/run.log"; fail "the installed example does not run"; }
fi
echo "package test: $(basename "$deb") installs and runs"
