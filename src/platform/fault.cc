#include "platform/fault.h"

#ifdef VORLAN_FAULT_INJECTION

#include <cstdlib>
#include <string_view>

namespace vorlan::platform {
namespace {

constexpr std::string_view kOpLetters = "ocrwxdnl";  // in FaultOp order

struct FaultPlan {
  bool loaded = false;
  long target = 0;    // 1-based; 0 = nothing injected
  int error = 0;
  unsigned ops = 0;   // bit per FaultOp that is counted
  long counted = 0;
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
  const char* env = std::getenv("VORLAN_FAULT");
  if (env == nullptr) return;
  std::string_view text(env);
  long k = 0, error = 0;
  if (!readPositive(text, &k) || text.empty() || text[0] != ':') return;
  text.remove_prefix(1);
  if (!readPositive(text, &error) || error > 255) return;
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
}

}  // namespace

int injectedFault(FaultOp op) {
  if (!plan.loaded) load();
  if ((plan.ops & (1u << static_cast<unsigned>(op))) == 0) return 0;
  ++plan.counted;
  return plan.target != 0 && plan.counted == plan.target ? plan.error : 0;
}

long faultOperationCount() { return plan.counted; }

void resetFaultInjectionForTesting() { load(); }

}  // namespace vorlan::platform

#endif  // VORLAN_FAULT_INJECTION
