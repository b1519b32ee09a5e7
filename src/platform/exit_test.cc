/*
 * Ends the program in a child process for each case, because the calls under test do not return,
 * then compares the child's exit code and output. The exit routines print single letters, so the
 * output shows which of them ran and in what order.
 */
#include "platform/exit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "support/test_support.h"

namespace vorlan::platform {
namespace {

using test::runInChild;

void sayA() { std::fputs("A", stdout); }
void sayB() { std::fputs("B", stdout); }
void stopAgain() {
  std::fputs("S", stdout);
  ioStop(5, "inside an exit routine");
}

TEST(ExitTest, RoutinesRunOnceInReverseOrderAtEveryEnd) {
  struct Case {
    const char* name;
    void (*end)();
    int code;
    const char* output;
  } cases[] = {
      {"normal end", [] { terminateProgram(0); }, 0, "BA"},
      {"exit code 1", [] { terminateProgram(1); }, 1, "BA"},
      {"unchecked I/O", [] { ioStop(3, "opening OUT\\X.PKT"); }, 3,
       "Runtime error 3: opening OUT\\X.PKT (path not found)\r\nBA"},
  };
  for (const Case& c : cases) {
    test::RunResult r = runInChild([&] {
      // Starts from an empty list, so that the letters come from the two routines installed next.
      resetExitRoutinesForTesting();
      installExitRoutine(sayA);
      installExitRoutine(sayB);
      c.end();
    });
    EXPECT_EQ(r.exitCode, c.code) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
  }
}

// stopAgain was installed last, so it runs first and prints S. Its ioStop enters terminateProgram
// again, which finds the routines already under way and skips them: sayA stays silent, and code 5
// replaces the 0 of the first call.
TEST(ExitTest, AStopInsideAnExitRoutineEndsWithoutRunningItTwice) {
  test::RunResult r = runInChild([] {
    resetExitRoutinesForTesting();
    installExitRoutine(sayA);
    installExitRoutine(stopAgain);
    terminateProgram(0);
  });
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.output, "SRuntime error 5: inside an exit routine (access denied)\r\n");
}

char* volatile keep = nullptr;

// One compiler family defines a macro, another answers through __has_feature. The inner test is
// nested because a preprocessor without __has_feature could not parse it on the same line.
bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

TEST(HeapTest, ExhaustedHeapEndsWith203AfterTheExitRoutines) {
  if (underAddressSanitizer()) GTEST_SKIP() << "the sanitizer's allocator reports itself";
  test::RunResult r = runInChild([] {
    resetExitRoutinesForTesting();
    installExitRoutine(sayA);
    installHeapHandler();
    // A small address space, then a table that keeps growing, as a huge
    // configuration would.
    rlimit lim{};
    getrlimit(RLIMIT_AS, &lim);
    // 512 MB holds at most 8192 blocks of 64 kB, so the loop below soon runs out.
    lim.rlim_cur = 512UL << 20;
    setrlimit(RLIMIT_AS, &lim);
    std::vector<std::unique_ptr<char[]>> table;
    for (;;) table.push_back(std::make_unique<char[]>(1 << 16));
  });
  EXPECT_EQ(r.exitCode, 203);
  // The report precedes the A because the heap handler prints it before it runs the exit routines.
  EXPECT_EQ(r.output, "Runtime error 203: heap overflow\r\nA");
}

TEST(HeapTest, AnAllocationTheCallerChecksFailsQuietly) {
  if (underAddressSanitizer()) GTEST_SKIP() << "the sanitizer's allocator reports itself";
  test::RunResult r = runInChild([] {
    installHeapHandler();
    // 2^62 bytes is within the limit for an array size but beyond what can be allocated, so the
    // request reaches the allocator and fails there. Being volatile, the size is not known to the
    // compiler.
    volatile size_t huge = static_cast<size_t>(1) << 62;
    char* p;
    {
      // The inner block ends this object's life, which puts the handler back before the second
      // allocation.
      HeapCheckedByCaller checked;
      p = new (std::nothrow) char[huge];
    }
    std::fputs(p == nullptr ? "null" : "got", stdout);
    delete[] p;
    // The handler is back afterwards.
    keep = new char[huge];  // kept, so the allocation cannot be left out
    std::fputs("not reached", stdout);
  });
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.output, "nullRuntime error 203: heap overflow\r\n");
}

}  // namespace
}  // namespace vorlan::platform
