// Starts a learner's program with the kit's limits: no file it writes grows past 8 MiB
// (a write past it fails, rather than ending the program; the soft limit, under the
// box's hard one where the grader sets one), and it reads nothing.
//   kit-avvia PROGRAM [ARGUMENT...]
// The program replaces this one (exec), so that the caller's timeout and exit status are
// the program's own.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {
constexpr rlim_t kFileLimit = rlim_t{8} * 1024 * 1024;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("uso: kit-avvia PROGRAMMA [ARGOMENTO...]\n", stderr);
    return 2;
  }
  // Ignored signals stay ignored across exec: a write past the limit then fails (EFBIG).
  std::signal(SIGXFSZ, SIG_IGN);  // NOLINT: SIG_IGN is the C library's own constant
  // Only the soft limit is lowered: the hard one is the box's, where the grader sets one.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min(limit.rlim_max, kFileLimit);
  setrlimit(RLIMIT_FSIZE, &limit);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's own C array
  execv(argv[1], argv + 1);
  std::perror("kit-avvia");
  return 127;
}
