/*
 * Parses the arguments once and settles version, help and command-line errors before any file is
 * inspected. After that each command follows the same path: an inspector turns a file name into a
 * view, and the view goes either to a JSON writer or to a text renderer. Output is gathered in
 * memory and written when it is complete, and the exit code comes from the findings held in the
 * views, not from the rendering.
 */
#include "show/show_run.h"

#include <algorithm>

#include "config/settings.h"
#include "platform/console.h"
#include "show/base_view.h"
#include "show/dupe_view.h"
#include "show/packet_view.h"
#include "show/show_options.h"
#include "show/stored_view.h"

namespace vorlan::show {
namespace {

void writeLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    platform::consoleWrite(line);
    platform::consoleLineEnd();
  }
}

// packet and msg: each file in turn, a blank line between them.
template <typename View, typename Inspect, typename Render, typename Json>
int showFiles(const ShowOptions& o, const char* listName, Inspect inspect, Render render,
              Json toJson) {
  // std::max below keeps the highest code of all the files, so "worst" holds only while the kExit
  // values rise with severity. One bad file among sound ones decides the result, but the files
  // after it are still shown.
  int worst = kExitSound;
  JsonWriter json;
  TextReport text;
  if (o.json) {
    json.beginObject();
    json.key(listName);
    json.beginArray();
  }
  for (size_t i = 0; i < o.files.size(); ++i) {
    const View view = inspect(o.files[i]);
    worst = std::max(worst, view.findings.exitCode());
    if (o.json) {
      toJson(view, json);
    } else {
      if (i != 0) text.line("");
      render(view, text);
    }
  }
  if (o.json) {
    json.endArray();
    json.endObject();
    // The whole document is passed as one entry: its inner line breaks are already in the text,
    // and writeLines adds just the final one.
    writeLines({json.text()});
  } else {
    writeLines(text.lines);
  }
  return worst;
}

}  // namespace

int runShow(const std::vector<std::string>& args) {
  const ShowOptions o = parseShowOptions(args);
  // Answered before o.error is looked at, so a version request wins over an error in the same
  // command line.
  if (o.command == ShowCommand::kVersion) {
    writeLines({std::string("vlshow ") + kVersion});
    return kExitSound;
  }
  if (!o.error.empty() || o.command == ShowCommand::kHelp) {
    // A wrong command line is an error: its text and the usage go to
    // standard error, so they never pass for a report.
    if (!o.error.empty()) platform::consoleUseErrorStream();
    if (!o.error.empty()) writeLines({"vlshow: " + o.error});
    writeLines(showUsageLines());
    // Help that was asked for stays on standard output and counts as success; the same usage after
    // an error does not.
    return o.error.empty() ? kExitSound : kExitUnreadable;
  }
  switch (o.command) {
    case ShowCommand::kPacket:
      return showFiles<PacketView>(o, "packets", inspectPacket, renderPacketText,
                                   writePacketJson);
    case ShowCommand::kMessage:
      return showFiles<StoredMessageView>(o, "messages", inspectStoredMessage, renderStoredText,
                                          writeStoredJson);
    case ShowCommand::kBase: {
      // Without a name the empty string goes through, which leaves the choice of base to
      // inspectBase; the dupes case below fills in kDupeFileName itself.
      const BaseView view = inspectBase(o.files.empty() ? std::string() : o.files[0]);
      const BaseShowOptions bo{o.board, o.withText};
      if (o.json) {
        JsonWriter json;
        writeBaseJson(view, bo, json);
        writeLines({json.text()});
      } else {
        TextReport text;
        renderBaseText(view, bo, text);
        writeLines(text.lines);
      }
      return view.findings.exitCode();
    }
    case ShowCommand::kDupes: {
      const DupeView view = inspectDupes(o.files.empty() ? std::string(kDupeFileName) : o.files[0]);
      if (o.json) {
        JsonWriter json;
        writeDupesJson(view, json);
        writeLines({json.text()});
      } else {
        TextReport text;
        renderDupesText(view, text);
        writeLines(text.lines);
      }
      return view.findings.exitCode();
    }
    // Help and version have returned above, so a command that gets here has no case of its own and
    // must not end as sound.
    default:
      return kExitUnreadable;
  }
}

}  // namespace vorlan::show
