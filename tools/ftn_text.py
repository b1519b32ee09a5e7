"""Small pieces of FidoNet text handling shared by the test-input writers.

Written from the published packet and stored-message layouts, without using
any of vorlan's own code, so that files made here are an outside opinion.
Byte strings throughout; text given as str is taken as Latin-1.
"""

import re
import struct
from datetime import datetime

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

_ADDRESS = re.compile(r"^(?:(\d+):)?(?:(\d+)/)?(\d+)(?:\.(\d+))?(?:@(\w+))?$")


class Address:
    """zone:net/node.point@domain, parsed with an optional default for omitted parts."""

    __slots__ = ("zone", "net", "node", "point", "domain")

    def __init__(self, zone, net, node, point=0, domain=""):
        self.zone, self.net, self.node, self.point = zone, net, node, point
        self.domain = domain

    @classmethod
    def parse(cls, text, default=None):
        m = _ADDRESS.match(text.strip())
        if not m:
            raise ValueError("not an address: %r" % text)
        zone, net, node, point, domain = m.groups()
        if default is None and (zone is None or net is None):
            raise ValueError("address needs zone and net: %r" % text)
        zone = int(zone) if zone is not None else default.zone
        net = int(net) if net is not None else default.net
        a = cls(zone, net, int(node), int(point or 0), domain or "")
        for v in (a.zone, a.net, a.node, a.point):
            if not 0 <= v <= 0xFFFF:
                raise ValueError("address part out of range: %r" % text)
        return a

    def key(self):
        return (self.zone, self.net, self.node, self.point)

    def __eq__(self, other):
        return isinstance(other, Address) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())

    def two_d(self):
        return "%d/%d" % (self.net, self.node)

    def __str__(self):
        s = "%d:%d/%d" % (self.zone, self.net, self.node)
        if self.point:
            s += ".%d" % self.point
        return s

    __repr__ = __str__


def as_bytes(value):
    if isinstance(value, bytes):
        return value
    return value.encode("latin-1")


def fts_date(when):
    """The 19-character FTS-0001 date: '05 Jan 94  09:03:00'."""
    return "%02d %s %02d  %02d:%02d:%02d" % (when.day, MONTHS[when.month - 1],
                                             when.year % 100, when.hour,
                                             when.minute, when.second)


def parse_when(text):
    """'YYYY-MM-DD HH:MM[:SS]' or 'now'."""
    if text in (None, "", "now"):
        return datetime.now().replace(microsecond=0)
    for form in ("%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M:%S",
                 "%Y-%m-%dT%H:%M"):
        try:
            return datetime.strptime(text, form)
        except ValueError:
            pass
    raise ValueError("date must read YYYY-MM-DD HH:MM[:SS]: %r" % text)


def fixed_field(value, size):
    """NUL-padded fixed field; a value that fills it has no NUL."""
    b = as_bytes(value)[:size]
    return b + b"\0" * (size - len(b))


def to_cr_lines(text):
    """Turns LF or CR LF line ends into the CR that message text uses."""
    b = as_bytes(text)
    return b.replace(b"\r\n", b"\r").replace(b"\n", b"\r")


def list_lines(keyword, addresses, width=75):
    """SEEN-BY or ^APATH lines as tossers write them: net/node, then the node
    alone while the net repeats; a new line (starting with a full net/node)
    before the line would pass `width` characters."""
    lines, line, last_net = [], "", None
    for a in addresses:
        entry = str(a.node) if (line and a.net == last_net) else a.two_d()
        if line and len(line) + 1 + len(entry) > width + 1:
            lines.append(line)
            line, entry = "", a.two_d()
        if not line:
            line = keyword
        line += " " + entry
        last_net = a.net
    if line:
        lines.append(line)
    return [as_bytes(l) + b"\r" for l in lines]


def seen_by_lines(addresses):
    unique = sorted({(a.net, a.node) for a in addresses if a.point == 0})
    return list_lines("SEEN-BY:", [Address(0, n, f) for n, f in unique])


def path_lines(addresses):
    return list_lines("\x01PATH:", addresses)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)
