// Helpers shared by the test programs: scratch directories, file access and
// running the real binaries.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorlan::test {

// A fresh directory under the system's temporary directory, removed on
// destruction. With enter = true the process works inside it until then.
class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
  bool entered_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
bool exists(const std::string& path);
void makeDirs(const std::string& path);
std::vector<std::string> listDir(const std::string& path);  // sorted names

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
  std::string errors;  // standard error, when runProgramApart kept it apart
};

// Runs one of the built programs ("vorlan", "vlcheck", ...) in `cwd` with the
// given arguments; `env` adds or replaces environment variables.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd,
                     const std::map<std::string, std::string>& env = {});

// As runProgram, with `input` on standard input, and standard error kept
// apart from `output` in `errors`.
RunResult runProgramApart(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::string& input,
                          const std::map<std::string, std::string>& env = {});

// Runs `body` in a forked child of the test process and waits for it. The
// child's standard output is collected; when body returns, the child ends
// with exit code 0. For code that ends the program (exit codes, stops).
RunResult runInChild(const std::function<void()>& body);

std::string binaryPath(const std::string& program);
std::string sourcePath(const std::string& relative);

// Little-endian helpers for building fixtures by hand, independent of the codecs.
void put16(std::string& s, uint16_t v);
void put32(std::string& s, uint32_t v);
uint16_t get16(const std::string& s, size_t at);
uint32_t get32(const std::string& s, size_t at);

}  // namespace vorlan::test
