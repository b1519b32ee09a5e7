/*
 * Reads and extends the text files that tell the mailer what to send to a node. Reading gathers
 * the unsent paths of a place's flow files into one list, which isListed then searches; adding
 * writes whole lines at the end of one flavour's file. Nothing here takes the busy flag, so the
 * caller must hold it.
 */
#include "outbound/flow_file.h"

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan {

std::vector<std::string> listedFiles(const FlowPlace& place) {
  std::vector<std::string> listed;
  for (const std::string& name : platform::findNormalFiles(place.directory + place.base + ".?LO")) {
    std::string text;
    // A flow file that cannot be read is passed over, and the others still count.
    if (platform::readWholeFile(place.directory + name, &text) != 0) continue;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // The last line may lack its newline.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      // Stripped before the tests below, so that a line of blanks counts as empty and a path
      // compares equal.
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
      }
      if (line.empty() || line[0] == '~' || line[0] == ';') continue;
      // One marker goes: "#/o/a.MO0" becomes "/o/a.MO0". A line with no marker is a path as it
      // stands.
      if (line[0] == '#' || line[0] == '^' || line[0] == '-' || line[0] == '!' || line[0] == '@') {
        line.erase(0, 1);
      }
      if (!line.empty()) listed.push_back(line);
    }
  }
  return listed;
}

bool isListed(const std::vector<std::string>& listed, const std::string& path) {
  std::string dir, name;
  platform::splitPath(path, dir, name);
  for (const std::string& l : listed) {
    std::string ldir, lname;
    platform::splitPath(l, ldir, lname);
    // Directories must match exactly; only the file name ignores case.
    if (ldir == dir && platform::sameNameIgnoringCase(lname, name)) return true;
  }
  return false;
}

int appendFlowLines(const FlowPlace& place, Flavour f, const std::vector<std::string>& lines) {
  if (lines.empty()) return 0;
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  const std::string path = place.directory + place.base + flowExtension(f);
  platform::File file;
  int e = file.open(path, platform::OpenMode::kAppend);
  // Append does not make a missing file, so only that error leads to a create. Other errors go
  // back to the caller.
  if (e == platform::kFileNotFound) e = file.open(path, platform::OpenMode::kCreateNew);
  if (e != 0) return e;
  e = file.write(text);
  const int c = file.close();
  // The file is closed even after a failed write, and the write's error is the one reported.
  return e != 0 ? e : c;
}

}  // namespace vorlan
