// Unpacking an archive into the current directory without any of its paths.
//
// The tool unpacks into a fresh scratch directory inside the current one; then
// only the regular files found there (at any depth) move up, each under its
// bare name. A member named "../x", "/etc/x" or "d/x", a symbolic link or a
// device never lands anywhere else, whatever the tool does with names.
// An existing file is never overwritten: the newcomer's name gets its last
// character before the extension stepped, so a second "A.PKT" stays a packet.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::frontend {

// Builds the tool's argument words for unpacking `archiveHostPath` into the
// current directory (which is the scratch directory when it runs).
using UnpackArguments = std::function<std::vector<std::string>(const std::string& archiveHostPath)>;

// Unpacks DOS name `archive` with `tool` (a host path). Returns the tool's
// exit code (files it unpacked before failing still move up), or one of the
// front-end exit codes. `warningStatus`, when not -1, is the tool's exit code
// for "finished, with warnings", which counts as success.
int extractFlat(std::string_view program, std::string_view archive, const std::string& tool,
                const UnpackArguments& arguments, int warningStatus = -1);

// The name a newcomer takes when `name` is taken; tries "0".."9", "A".."Z" as
// last character of the part before the extension. Empty when all are taken.
std::string freeNameFor(const std::string& directory, const std::string& name);

}  // namespace vorlan::frontend
