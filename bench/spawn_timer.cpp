// Times whole runs of two programs, alternating which goes first, each with its
// standard output on the same file. Prints one line per pair: the microseconds that
// the first program took, then the second. Spawning without a shell keeps the
// launcher's own cost out of the figures as far as it can be.
// Usage: spawn-timer PAIRS FIRST SECOND OUTPUT_FILE

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Runs `program` once, with no arguments and an empty environment, and returns its wall time in
// microseconds, or -1 when it could not be run or did not exit 0.
double RunOnce(const std::string& program, const std::string& output) {
  posix_spawn_file_actions_t actions{};
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
  std::string name = program;
  std::array<char*, 2> argv{name.data(), nullptr};
  std::array<char*, 1> environment{nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int error =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environment.data());
  int status = 0;
  const bool ran = error == 0 && waitpid(child, &status, 0) == child;
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);

  if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kArguments = 5;
  if (argc != kArguments) {
    std::cerr << "usage: spawn-timer PAIRS FIRST SECOND OUTPUT_FILE\n";
    return EXIT_FAILURE;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's arguments are a C array
  const std::array<std::string, kArguments> args{argv[0], argv[1], argv[2], argv[3], argv[4]};
  const long pairs = std::strtol(args[1].c_str(), nullptr, 10);

  for (long pair = 0; pair < pairs; ++pair) {
    const bool firstGoesFirst = pair % 2 == 0;
    const double early = RunOnce(firstGoesFirst ? args[2] : args[3], args[4]);
    const double late = RunOnce(firstGoesFirst ? args[3] : args[2], args[4]);
    if (early < 0 || late < 0) {
      std::cerr << "spawn-timer: a program could not be run or failed\n";
      return EXIT_FAILURE;
    }
    std::cout << (firstGoesFirst ? early : late) << ' ' << (firstGoesFirst ? late : early) << '\n';
  }
  return EXIT_SUCCESS;
}
