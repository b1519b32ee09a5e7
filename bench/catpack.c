/* Stand-in archiver for bench/compare.py: "catpack BUNDLE PACKET".
   A new bundle becomes a second name of the packet, so that packing costs no
   copy; a later packet for the same bundle is appended unchanged. Compiled,
   because a shell script costs two process starts per bundle, which the
   other side of the comparison, writing loose packets, does not pay. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static int append(const char* bundle, const char* packet) {
  int in = open(packet, O_RDONLY);
  if (in < 0) return 1;
  int out = open(bundle, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (out < 0) return 1;
  static char buf[1 << 16];
  ssize_t n;
  while ((n = read(in, buf, sizeof buf)) > 0) {
    if (write(out, buf, (size_t)n) != n) return 1;
  }
  return n < 0 || close(out) != 0 || close(in) != 0;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  struct stat st;
  if (stat(argv[1], &st) == 0 || link(argv[2], argv[1]) != 0) return append(argv[1], argv[2]);
  return 0;
}
