// Runs a learner's program with the kit's limits, and ends the whole program when it ends
// or its time runs out, the processes it started included:
//   kit-avvia --secondi=N PROGRAM [ARGUMENT...]
// The program runs in a process group of its own, where the processes it forks stay; no
// file it writes grows past
// 8 MiB (a write past it fails, rather than ending the program; the soft limit, under the
// box's hard one where the grader sets one); and it shares this launcher's standard
// input, output and error. When it ends, or after N seconds, the
// whole group is killed at once (a kill of a group is atomic against fork, so that a fork
// bomb dies in one shot), and reaped; then, on Linux, where this launcher is the
// program's subreaper, every process of the program that left the group (setsid,
// setpgid) and so outlived it comes back to this launcher as its child, and is killed
// and reaped in its turn, until none is left. The exit status then says how the program ended:
// its own exit code; its own signal, raised again here (without a core file), so that the
// caller sees the program's; or 124, timeout(1)'s, when the N seconds ran out, which the
// caller tells apart from a program's own 124 by the time that passed. 125: this
// launcher's own error; 127: the program could not be started.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <dirent.h>
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr rlim_t kFileLimit = rlim_t{8} * 1024 * 1024;
constexpr int kTimedOut = 124;
constexpr int kOwnError = 125;
constexpr int kNotStarted = 127;
constexpr int kSignalled = 128;  // plus the signal's number, as a shell tells such an end
constexpr std::string_view kSecondsOption = "--secondi=";
// The signals that end this launcher from outside (ctest stopped, a terminal's ^C): the
// program's group goes first, so that nothing of it outlives the launcher.
constexpr std::array<int, 4> kStops = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The program's process group, once it has one (0 before); and whether the time ran out.
// Globals, as what a signal handler reads must be.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t group = 0;
volatile std::sig_atomic_t timed_out = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void KillGroup() {
  if (group > 0) {
    kill(-group, SIGKILL);
  }
}

extern "C" void OnAlarm(int /*number*/) {
  timed_out = 1;
  KillGroup();
}

// Ends this launcher by the signal it got, once the group is killed: the signal is
// blocked while its handler runs, and comes again at its return, to its default.
extern "C" void OnStop(int number) {
  KillGroup();
  std::signal(number, SIG_DFL);  // NOLINT: SIG_DFL is the C library's own constant
  raise(number);
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

// The seconds of "--secondi=N", N a whole number from 1; 0 when the argument is not that.
unsigned Seconds(std::string_view argument) {
  if (argument.substr(0, kSecondsOption.size()) != kSecondsOption) {
    return 0;
  }
  argument.remove_prefix(kSecondsOption.size());
  unsigned seconds = 0;
  const auto [end, error] =
      std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
  const bool whole = error == std::errc() && end == argument.data() + argument.size();
  return whole ? seconds : 0;
}

// In the forked child: the group, the limits, the signal mask the launcher had, and the
// program in place of this process.
[[noreturn]] void StartProgram(char** program, const sigset_t& mask) {
  setpgid(0, 0);
  // Ignored signals stay ignored across exec: a write past the limit then fails (EFBIG).
  std::signal(SIGXFSZ, SIG_IGN);  // NOLINT: SIG_IGN is the C library's own constant
  // Only the soft limit is lowered: the hard one is the box's, where the grader sets one.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min(limit.rlim_max, kFileLimit);
  setrlimit(RLIMIT_FSIZE, &limit);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  execv(*program, program);
  std::perror("kit-avvia");
  _exit(kNotStarted);
}

// Ends this launcher as the program ended: its exit code, or its signal raised again.
int EndAsProgram(int status) {
  if (!WIFSIGNALED(status)) {
    return WEXITSTATUS(status);
  }
  const int number = WTERMSIG(status);
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = 0;  // the program's core file, where it wrote one, is the one to read
  setrlimit(RLIMIT_CORE, &core);
  std::signal(number, SIG_DFL);  // NOLINT: SIG_DFL is the C library's own constant
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  return kSignalled + number;  // a signal that does not end a process where it did end one
}

#if defined(__linux__)
// The processes whose parent is this launcher, from /proc: the program's orphans, which
// the system hands to its subreaper.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  DIR* const proc = opendir("/proc");
  if (proc == nullptr) {
    return children;
  }
  while (const dirent* const entry = readdir(proc)) {
    const std::string_view name = static_cast<const char*>(entry->d_name);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid == self) {
      continue;
    }
    // The parent is the 4th field of /proc/PID/stat, after the name in parentheses,
    // which may hold spaces and parentheses of its own: read from the last ")".
    std::ifstream file("/proc/" + std::string(name) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::string state;
    pid_t parent = 0;
    std::istringstream fields(stat.substr(close + 1));
    if (fields >> state >> parent && parent == self) {
      children.push_back(pid);
    }
  }
  closedir(proc);
  return children;
}
#endif

// Kills and reaps every process left of the program: its group, then, one generation
// after another, the orphans that left the group and came back to this launcher.
void EndEverything(pid_t program_group) {
  constexpr timespec kPause{0, 1000000};  // a millisecond, while a killed child dies
  while (true) {
    kill(-program_group, SIGKILL);
#if defined(__linux__)
    for (const pid_t child : Children()) {
      kill(child, SIGKILL);
    }
#endif
    const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
    if (reaped < 0 && errno != EINTR) {
      return;  // no child left (ECHILD)
    }
    if (reaped == 0) {
      nanosleep(&kPause, nullptr);  // children left, none ended yet: kill again, then wait
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's own C array
  const unsigned seconds = argc >= 3 ? Seconds(argv[1]) : 0;
  if (seconds == 0) {
    std::fputs("uso: kit-avvia --secondi=N PROGRAMMA [ARGOMENTO...]\n", stderr);
    return kOwnError;
  }
  // Children to wait for, though the caller ignored SIGCHLD (which would reap them unseen).
  std::signal(SIGCHLD, SIG_DFL);  // NOLINT: SIG_DFL is the C library's own constant
  // The signals that stop this launcher wait, blocked, until the group is known.
  sigset_t stops{};
  sigemptyset(&stops);
  sigaddset(&stops, SIGALRM);
  for (const int number : kStops) {
    sigaddset(&stops, number);
    Handle(number, OnStop);
  }
  Handle(SIGALRM, OnAlarm);
  sigset_t mask{};
  sigprocmask(SIG_BLOCK, &stops, &mask);
#if defined(__linux__)
  // The program's orphans become this launcher's children, so that it can reap them all
  // and return only once every process of the group has ended.
  prctl(PR_SET_CHILD_SUBREAPER, 1);  // NOLINT(cppcoreguidelines-pro-type-vararg): the system's
#endif
  const pid_t child = fork();
  if (child < 0) {
    std::perror("kit-avvia");
    return kOwnError;
  }
  if (child == 0) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's own C array
    StartProgram(argv + 2, mask);
  }
  setpgid(child, 0);  // here too, so that the group exists whichever of the two runs first
  group = child;
  alarm(seconds);
  sigprocmask(SIG_SETMASK, &mask, nullptr);

  // The program's end, left unreaped, so that its group's number stays its group's while
  // the rest of the group is killed.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  alarm(0);
  KillGroup();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The rest of the group, down to its last process, and what left it (its orphans are
  // this launcher's children, where the system has subreapers; elsewhere the system
  // reaps them).
  EndEverything(child);
  group = 0;
  const bool killed_here = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (timed_out != 0 && killed_here) {
    return kTimedOut;
  }
  return EndAsProgram(status);
}
