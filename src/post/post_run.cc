/*
 * Takes one post from arguments to exit code. Help, version and usage errors are answered at once;
 * otherwise the modules are started, the configuration is read, the text is loaded and cleaned,
 * and the netmail or message base writer gets the result. The order matters: the shared options
 * must name the control file before readConfiguration runs, and the writers rely on the settings
 * it reads.
 */
#include "post/post_run.h"

#include "config/control_file.h"
#include "config/settings.h"
#include "msgbase/message_base.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/module_state.h"
#include "platform/standard_streams.h"
#include "post/base_post.h"
#include "post/netmail_post.h"
#include "post/post_options.h"
#include "post/post_text.h"

namespace vorlan {
namespace {

// More than any message base or mailer takes; a runaway pipe stops here.
constexpr size_t kTextLimit = size_t{1} << 20;

void startModules() {
  platform::resetAllModules();
  startMessageBase();
}

// The raw text, or an error text.
bool readText(const PostOptions& o, std::string* text, std::string* error) {
  if (o.textFile.empty() || o.textFile == "-") {
    const int e = platform::readStandardInput(text, kTextLimit);
    if (e == platform::kNotEnoughMemory) {
      *error = "the text on standard input is longer than " + std::to_string(kTextLimit) + " bytes";
    } else if (e != 0) {
      *error = "cannot read standard input (error " + std::to_string(e) + ")";
    }
    return e == 0;
  }
  // Unlike standard input, a file is read whole and measured afterwards.
  const int e = platform::readWholeFile(o.textFile, text);
  if (e != 0) {
    *error = "cannot read \"" + o.textFile + "\" (error " + std::to_string(e) + ")";
  } else if (text->size() > kTextLimit) {
    *error = "\"" + o.textFile + "\" is longer than " + std::to_string(kTextLimit) + " bytes";
  }
  // Success is judged by error, so the caller must pass it in empty.
  return error->empty();
}

}  // namespace

int runPost(const std::vector<std::string>& args) {
  const PostOptions o = parsePostOptions(args);
  // These cases return before any module starts, so --help works without a control file.
  switch (o.action) {
    case PostAction::kHelp:
      platform::consoleWrite(postUsage());
      return 0;
    case PostAction::kVersion:
      platform::consoleWrite(std::string("vlpost ") + kVersion + "\n");
      return 0;
    case PostAction::kUsageError:
      platform::errorLine("vlpost: " + o.error);
      platform::errorLine("Try \"vlpost --help\" for the options.");
      return kPostUsageExitCode;
    case PostAction::kPost:
      break;
  }

  startModules();
  options.controlFileGiven = true;
  options.controlFileOption = o.controlFile;
  readConfiguration();

  std::string raw, error;
  if (!readText(o, &raw, &error)) {
    platform::errorLine("vlpost: " + error);
    return 1;
  }
  // An empty text is not refused here; it goes on as an empty body.
  const std::string body = messageBody(raw);
  return o.netmail ? postNetmail(o, body) : postToBase(o, body);
}

}  // namespace vorlan
