/*
 * Turns the command line into a PackOptions and supplies the help text. The loop stops at the
 * first error, kept as text in o.error, and options with a value fetch it through shared lambdas
 * that may advance the loop index. Checks on combinations run after the loop, so the order of the
 * options does not matter to them. Board names and file names pass through as plain strings, not
 * looked up here.
 */
#include "pack/pack_options.h"

namespace vorlan::pack {
PackOptions parsePackOptions(const std::vector<std::string>& args) {
  PackOptions o;
  for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
    std::string a = args[i];
    std::string value;
    bool inlineValue = false;
    // Splits at the first equals sign: --base=a=b gives the value a=b. Short options are not
    // split, so -C=x is reported as unknown.
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      value = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
      inlineValue = true;
    }
    auto takeValue = [&](const char* what) {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        o.error = a + " needs " + what;
        return false;
      }
      // Takes the next argument whatever it looks like, so --base -n names a directory -n.
      // Advancing i keeps the loop from reading the value as an option.
      value = args[++i];
      return true;
    };
    // The field stays empty unless the value parses. A given 0 thus remains distinct from an
    // option not given, and --board 1 --keep 0 passes the check after the loop.
    auto limit = [&](std::optional<uint32_t>& field, const char* what) {
      uint32_t v = 0;
      if (!takeValue(what)) return;
      if (!parseLimit(value, &v)) {
        o.error = a + " takes " + what + " (0 for no limit), not \"" + value + "\"";
        return;
      }
      field = v;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--dry-run" || a == "-n") {
      o.dryRun = true;
    } else if (a == "--repair") {
      o.repair = true;
    } else if (a == "--keep-numbers") {
      o.keepNumbers = true;
    } else if (a == "--no-purge") {
      o.noPurge = true;
    } else if (a == "--keep") {
      limit(o.limits.keep, "a number of messages");
    } else if (a == "--days") {
      limit(o.limits.days, "a number of days");
    } else if (a == "--board") {
      if (takeValue("a board number or an area tag")) o.boards.push_back(value);
    } else if (a == "-C" || a == "--config") {
      if (takeValue("a control file")) o.controlFile = value;
    } else if (a == "-R" || a == "--rules") {
      if (takeValue("a rules file")) o.rulesFile = value;
    } else if (a == "--base") {
      if (takeValue("the message base directory")) o.baseDir = value;
    } else {
      o.error = a.empty() || a[0] != '-' ? "unexpected argument \"" + a + "\""
                                          : "unknown option \"" + a + "\"";
    }
    // The switches do not look at value, so --dry-run=yes sets dryRun first and gets its error
    // here. A new long option that takes a value must join this list, or its inline form would be
    // rejected.
    if (inlineValue && o.error.empty() &&
        !(a == "--keep" || a == "--days" || a == "--board" || a == "--config" || a == "--rules" || a == "--base")) {
      o.error = a + " takes no value";
    }
  }
  if (o.error.empty() && !o.boards.empty() && !o.limits.keep && !o.limits.days) {
    o.error = "--board names the boards of --keep or --days, and neither is given";
  }
  if (o.error.empty() && o.noPurge && (o.limits.keep || o.limits.days)) {
    o.error = "--no-purge and --keep or --days contradict each other";
  }
  return o;
}

// One element per output line, without line ends. Nothing ties this text to the branches above, so
// a change to an option has to be made in both.
std::vector<std::string> packUsageLines() {
  return {
      "Usage: vlpack [options]",
      "Purges and packs the Hudson message base of QUICKBBSPATH (VORLAN.CTL).",
      "",
      "  --dry-run, -n        report what would be removed; change nothing",
      "  --keep N             at most N messages per board (0: no limit), this run only",
      "  --days D             no message older than D days (0: no limit), this run only",
      "  --board B            --keep and --days for board B (number or area tag) only;",
      "                       may be given more than once",
      "  --no-purge           remove deleted messages only, whatever VLPACK.CTL says",
      "  --keep-numbers       keep the message numbers (default: renumber from 1)",
      "  --repair             pack a damaged base, rebuilding the index files and",
      "                       MSGINFO.BBS from the headers",
      "  -C, --config FILE    control file instead of VORLAN.CTL",
      "  -R, --rules FILE     purge rules instead of VLPACK.CTL",
      "  --base DIR           the message base directory instead of QUICKBBSPATH",
      "  --help, -h           this text",
      "  --version            the version",
      "",
      "Exit codes: 0 packed (or reported, with --dry-run), 1 refused (damaged base,",
      "bad rules or configuration), 2 usage error, 75 another run kept the system",
      "directory past LOCKWAIT; an I/O error ends it with the DOS error number.",
  };
}

}  // namespace vorlan::pack
