// Fault-injection seam for test builds: makes the k-th file operation of a run
// fail with a chosen DOS error, so tests can prove that no failure loses mail.
// Built only with -DVORLAN_FAULT_INJECTION; in a normal build it costs nothing.
#pragma once

namespace vorlan::platform {

enum class FaultOp { kOpen, kCreate, kRead, kWrite, kClose, kDelete, kRename, kLock };

#ifdef VORLAN_FAULT_INJECTION
// Counts file operations; returns the error to report for this one, or 0.
// Configured from VORLAN_FAULT="k:error[:ops]" (ops: letters o c r w x d n l).
int injectedFault(FaultOp op);
#else
inline int injectedFault(FaultOp) { return 0; }
#endif

}  // namespace vorlan::platform
