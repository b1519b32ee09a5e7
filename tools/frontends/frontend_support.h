// What the archiver front-ends share: reading the DOS command line vorlan
// builds, finding and running the real Linux tools, and the exit codes.
//
// The front-ends stand in for the DOS archivers under their names (pkunzip,
// arj, lha, ...). They take DOS-style names ("/SRV/FIDO/IN/X.ZIP",
// "OUT\X.MO0"), resolve them case-insensitively and start the real tool
// directly: no shell parses anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::frontend {

// Exit codes of the front-ends themselves; a failing tool's own non-zero exit
// code is passed on unchanged.
constexpr int kExitUsage = 1;        // command line not understood
constexpr int kExitNoFile = 2;       // the archive or a file to add is not there
constexpr int kExitNoTool = 3;       // the Linux archiver is not installed
constexpr int kExitToolFailed = 4;   // the tool was killed or wrote no archive
constexpr int kExitHostFailure = 5;  // the scratch directory could not be made or cleared
constexpr int kExitRefused = 6;      // the archive holds what its tool would mishandle

// Starts every front-end: the tools must never wait for an answer on the
// console (arc, for one, repeats its question forever at end of input).
void detachConsoleInput();

// DOS switches ("/ON", "/r", "-oct", "-y") as distinct from names. A word
// starting with "/" is a name once it holds another separator or a ".", or
// runs longer than four characters: "/M" is a switch, "/SRV/IN/X.ZIP" a name.
bool isSwitch(std::string_view word);

// The words that are not switches, in order.
std::vector<std::string> nameWords(const std::vector<std::string>& words);

// What a command line asks for: unpack one archive, or add files to a bundle.
enum class Action { kInvalid, kExtract, kAdd };
struct ArchiverCommand {
  Action action = Action::kInvalid;
  std::vector<std::string> names;  // the archive; or the bundle, then the files
};

// `action` with the name words of `words`; kInvalid unless there is exactly
// one archive to unpack, or a bundle and at least one file to add.
ArchiverCommand commandWithNames(Action action, const std::vector<std::string>& words);

// "E /M NAME", "X NAME", "A BUNDLE FILE...": a command letter, then switches
// and names (lha, arj).
ArchiverCommand parseLetterCommand(const std::vector<std::string>& words);

bool sameWordIgnoringCase(std::string_view a, std::string_view b);

// The absolute host path of a DOS name; empty when its drive is not mapped.
std::string absoluteHostPath(std::string_view dosName);

// True when both host paths name one file (links and case variants included).
bool sameFile(const std::string& a, const std::string& b);

// The host path of `tool` along the host PATH, never this front-end itself
// (the "lha" front-end sits on the same PATH as the real lha). Empty: missing.
std::string findTool(const std::string& tool);

// findTool, with a complaint naming the Debian package when it is missing.
std::string requireTool(std::string_view program, const std::string& tool, std::string_view package);

// Runs `tool` (a host path) with `args` in host directory `directory`.
// Returns the tool's exit code, or kExitToolFailed when it did not end normally.
int runToolIn(const std::string& directory, const std::string& tool,
              const std::vector<std::string>& args);

// One-line complaint on standard error, prefixed with the front-end's name.
void complain(std::string_view program, std::string_view text);

// The argument words of main().
std::vector<std::string> argumentWords(int argc, char** argv);

}  // namespace vorlan::frontend
