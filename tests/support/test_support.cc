/*
 * Gives the tests scratch directories, plain file access, child processes and little-endian fields
 * in strings. Both ways of running a program go through startProgram, which prepares input,
 * arguments and environment, forks, and leaves the pipe's read end to collectChild. runInChild
 * ends in the same collectChild but runs a function of the test process instead of a program. When
 * a pipe or scratch file cannot be made, the result comes back with its exitCode still at -1.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorlan::test {

TempDir::TempDir(bool enter) : entered_(enter) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorlan-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  if (enter) {
    char cwd[4096];
    // If the old directory cannot be read, previous_ stays empty and the destructor does not try
    // to go back.
    if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
}

TempDir::~TempDir() {
  // Steps out first, so that the process is not left working in a directory that no longer exists.
  if (entered_ && !previous_.empty()) {
    if (::chdir(previous_.c_str()) != 0) {
    }
  }
  // The error_code overloads report a failure instead of throwing, which must not happen in a
  // destructor.
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A directory gets its permissions before the next increment descends into it, so an
    // unreadable one can still be walked.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // The walk does not visit path_ itself, and removing its entries needs write permission on it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string, just like an empty file; use exists() to
// tell them apart.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void makeDirs(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir promises no order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::string binaryPath(const std::string& program) {
  return std::string(VORLAN_BINARY_DIR) + "/" + program;
}

std::string sourcePath(const std::string& relative) {
  return std::string(VORLAN_SOURCE_DIR) + "/" + relative;
}

namespace {

// Reads the child's output to its end, then waits for its exit status.
void collectChild(pid_t pid, int readFd, RunResult& result) {
  // The read loop ends only when no process holds the pipe's write end, so callers close their own
  // copy first. Waiting before reading could hang, as a child blocks once the pipe is full.
  char buf[65536];
  ssize_t n;
  while ((n = ::read(readFd, buf, sizeof buf)) > 0) result.output.append(buf, n);
  ::close(readFd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal is reported the way shells do it: SIGKILL (9) gives 137.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
}

}  // namespace

namespace {

// A scratch file with `data` in it, opened for reading and already unlinked;
// or, with data == nullptr, an empty one to collect into. -1 on failure.
int scratchFile(const std::string* data) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorlan-io-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return -1;
  ::unlink(buf.data());
  if (data != nullptr) {
    // A short write counts as a failure too, so a program is not started on truncated input.
    if (::write(fd, data->data(), data->size()) != static_cast<ssize_t>(data->size())) {
      ::close(fd);
      return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
  }
  return fd;
}

// Standard input from `input` (nullptr: /dev/null); standard error into
// *errors, or with standard output when errors is nullptr.
RunResult startProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::map<std::string, std::string>& env,
                       const std::string* input, std::string* errors) {
  RunResult result;
  // A bare name means a built program, and a name with a slash is used as given; PATH is not
  // searched.
  std::string exe = program.find('/') == std::string::npos ? binaryPath(program) : program;
  // Input and separate errors use files, not pipes, so the parent has one pipe to drain and cannot
  // deadlock with a child that fills another.
  const int inFd = input != nullptr ? scratchFile(input) : ::open("/dev/null", O_RDONLY);
  const int errFd = errors != nullptr ? scratchFile(nullptr) : -1;
  int pipefd[2];
  if (inFd < 0 || (errors != nullptr && errFd < 0) || ::pipe(pipefd) != 0) return result;
  // Everything the child needs is made before the fork: tests run programs
  // from several threads, and a child that allocates can wait forever for a
  // heap lock another thread held at the fork.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Later assignments win: this default, then the test's own environment, then `env`.
  std::map<std::string, std::string> variables{{"VORLAN_NO_DELAY", "1"}};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) variables[k] = v;
  std::vector<std::string> entries;
  for (const auto& [k, v] : variables) entries.push_back(k + "=" + v);
  // These pointers refer to the strings in `entries`, which must not change from here until the
  // child has called execve.
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::dup2(errFd >= 0 ? errFd : pipefd[1], 2);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::dup2(inFd, 0);
    // Exit code 127 stands for a failed chdir as well as a failed execve.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execve(exe.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  ::close(inFd);
  collectChild(pid, pipefd[0], result);
  // The child wrote through the same open file and moved its shared offset to the end, hence the
  // rewind before reading.
  if (errFd >= 0) {
    ::lseek(errFd, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(errFd, buf, sizeof buf)) > 0) errors->append(buf, static_cast<size_t>(n));
    ::close(errFd);
  }
  return result;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env) {
  return startProgram(program, args, cwd, env, nullptr, nullptr);
}

RunResult runProgramApart(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::string& input,
                          const std::map<std::string, std::string>& env) {
  RunResult result;
  std::string errors;
  result = startProgram(program, args, cwd, env, &input, &errors);
  result.errors = std::move(errors);
  return result;
}

RunResult runInChild(const std::function<void()>& body) {
  RunResult result;
  // Text still buffered at the fork would be copied into the child and appear in its collected
  // output.
  std::fflush(stdout);
  int pipefd[2];
  if (::pipe(pipefd) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    body();
    // _exit does not flush stdio. It is used because exit would run the test process's exit
    // handlers in the child.
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  collectChild(pid, pipefd[0], result);
  return result;
}

// Low byte first: 0x1234 is appended as 0x34, 0x12.
void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

// Low word first, so 0x12345678 becomes 78 56 34 12.
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, static_cast<uint16_t>(v >> 16));
}

// at() throws std::out_of_range when either byte is past the end. Without the unsigned char casts
// a byte such as 0xFF could widen to -1 and set all the bits above it.
uint16_t get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s.at(at)) |
                               static_cast<unsigned char>(s.at(at + 1)) << 8);
}

// The cast comes before the shift because a high word of 0x8000 or more would not fit in an int
// once shifted by 16.
uint32_t get32(const std::string& s, size_t at) {
  return get16(s, at) | static_cast<uint32_t>(get16(s, at + 2)) << 16;
}

}  // namespace vorlan::test
