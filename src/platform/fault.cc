#include "platform/fault.h"

#ifdef VORLAN_FAULT_INJECTION

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace vorlan::platform {
namespace {

constexpr std::string_view kOpLetters = "ocrwxdnl";  // in FaultOp order

struct FaultPlan {
  bool loaded = false;
  long target = 0;    // 1-based; 0 = nothing injected
  int error = 0;
  bool kill = false;  // SIGKILL instead of an error
  bool fired = false;
  unsigned ops = 0;   // bit per FaultOp that is counted
  long counted = 0;
  std::string countFile;  // VORLAN_FAULT_COUNT
};

FaultPlan plan;

bool readPositive(std::string_view& text, long* out) {
  long v = 0;
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000) {
    v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (i == 0 || v <= 0) return false;
  text.remove_prefix(i);
  *out = v;
  return true;
}

void load() {
  plan = FaultPlan();
  plan.loaded = true;
  plan.ops = (1u << kOpLetters.size()) - 1;  // without a plan every operation is counted
  // The plan is this process's alone: archivers and the command interpreter
  // run as children must neither inject nor count.
  if (const char* count = std::getenv("VORLAN_FAULT_COUNT")) plan.countFile = count;
  ::unsetenv("VORLAN_FAULT_COUNT");
  const char* env = std::getenv("VORLAN_FAULT");
  if (env == nullptr) return;
  const std::string planText(env);
  ::unsetenv("VORLAN_FAULT");
  std::string_view text(planText);
  long k = 0, error = 0;
  if (!readPositive(text, &k) || text.empty() || text[0] != ':') return;
  text.remove_prefix(1);
  bool kill = false;
  if (text.substr(0, 4) == "kill") {
    kill = true;
    error = 1;
    text.remove_prefix(4);
  } else if (!readPositive(text, &error) || error > 255) {
    return;
  }
  unsigned ops = 0;
  if (text.empty()) {
    ops = (1u << kOpLetters.size()) - 1;
  } else {
    if (text[0] != ':' || text.size() == 1) return;
    for (char c : text.substr(1)) {
      size_t bit = kOpLetters.find(c);
      if (bit == std::string_view::npos) return;
      ops |= 1u << bit;
    }
  }
  plan.target = k;
  plan.error = static_cast<int>(error);
  plan.ops = ops;
  plan.kill = kill;
}

}  // namespace

int injectedFault(FaultOp op) {
  if (!plan.loaded) load();
  if ((plan.ops & (1u << static_cast<unsigned>(op))) == 0) return 0;
  ++plan.counted;
  if (plan.target == 0 || plan.counted != plan.target) return 0;
  plan.fired = true;
  if (plan.kill) ::kill(::getpid(), SIGKILL);
  return plan.error;
}

long faultOperationCount() { return plan.counted; }

void resetFaultInjectionForTesting() { load(); }

void reportFaultCount() {
  if (plan.countFile.empty()) return;
  const std::string line = std::to_string(plan.counted) + (plan.fired ? " 1\n" : " 0\n");
  const int fd = ::open(plan.countFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;  // a sweep that cannot read it fails on its own
  ::close(fd);
}

}  // namespace vorlan::platform

#endif  // VORLAN_FAULT_INJECTION
