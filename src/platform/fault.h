// Fault-injection seam for test builds: makes the k-th file operation of a run
// fail with a chosen DOS error, so tests can prove that no failure loses mail.
// Built only with -DVORLAN_FAULT_INJECTION; in a normal build it costs nothing.
#pragma once

namespace vorlan::platform {

enum class FaultOp { kOpen, kCreate, kRead, kWrite, kClose, kDelete, kRename, kLock };

#ifdef VORLAN_FAULT_INJECTION
// Counts file operations; returns the error to report for this one, or 0.
// Configured from VORLAN_FAULT="k:error[:ops]" (ops: letters o c r w x d n l).
// An error of "kill" ends the process by SIGKILL just before the k-th
// operation, as a crash or a power switch would, with no exit routine run.
// Only the operations named in ops are counted (all when ops is missing); the
// k-th of them (counting from 1) fails with error, every other one succeeds.
// A missing or malformed VORLAN_FAULT injects nothing and counts every operation.
int injectedFault(FaultOp op);
// Number of operations counted so far (lets a test find how many a run makes).
long faultOperationCount();
// Reads VORLAN_FAULT again and restarts the count.
void resetFaultInjectionForTesting();
// With VORLAN_FAULT_COUNT naming a file, writes "count fired" there (fired 1
// when the planned fault was injected), so a sweep learns how far to go.
// Called as the program ends.
void reportFaultCount();
#else
inline int injectedFault(FaultOp) { return 0; }
inline void reportFaultCount() {}
#endif

}  // namespace vorlan::platform
