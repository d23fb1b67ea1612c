#include "harness.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

extern char** environ;  // NOLINT: POSIX declares it nowhere

namespace kit {
namespace {

constexpr std::size_t kCaptureLimit = std::size_t{64} * 1024;  // bytes of a call's output kept
constexpr std::size_t kProgramLimit =
    std::size_t{1024} * 1024;                           // bytes of the program's output kept
constexpr rlim_t kFileLimit = rlim_t{8} * 1024 * 1024;  // no file the checks write grows past it

struct Options {
  Rules rules = Rules::kProgetto;
  std::string program;
  std::string transcript;
  std::string rulesFile;
};

// A handler that does nothing: a signal caught so, unlike one left to its default, does
// not end the process. (SIG_IGN would do as well, but is a C-style cast.)
void IgnoreSignal(int /*signal*/) {}

Options& TheOptions() {
  static Options options;
  return options;
}

// The value of `--name=value` in `argument`, or nothing.
std::optional<std::string> Option(std::string_view argument, const char* name) {
  const std::string prefix = "--" + std::string(name) + "=";
  if (argument.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  return std::string(argument.substr(prefix.size()));
}

constexpr std::size_t kShownLimit = 2000;  // bytes of a text shown in a message

std::string Indented(std::string_view bytes) {
  std::string text;
  const bool cut = bytes.size() > kShownLimit;
  for (const std::string& line : Shown(bytes.substr(0, kShownLimit))) {
    text += "    " + line + "\n";
  }
  if (cut) {
    text += "    ... (e altri " + std::to_string(bytes.size() - kShownLimit) + " byte)\n";
  }
  return text;
}

std::string CallsText(const Calls& calls) {
  std::string text = "Chiamate:\n";
  for (const std::string& call : calls.List()) {
    text += "    " + call + "\n";
  }
  return text;
}

// Prints only what a learner reads: each failure's message, and at the end one line
// that tells the script that ran the check how it ended (a crash or an exit() leaves it
// out). GoogleTest's own lines are for developers and would hide the message.
class Printer : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed()) {
      // ADD_FAILURE() starts its message with a line "Failed", which says nothing here.
      constexpr std::string_view kFailedLine = "Failed\n";
      std::string_view message = result.message();
      if (message.substr(0, kFailedLine.size()) == kFailedLine) {
        message.remove_prefix(kFailedLine.size());
      }
      std::fwrite(message.data(), 1, message.size(), stdout);
      std::fputs("\n", stdout);
      std::fflush(stdout);
    }
  }
  void OnTestProgramEnd(const testing::UnitTest& test) override {
    if (test.test_to_run_count() == 0) {
      std::fputs("@@kit: nessun-controllo\n", stdout);
    } else {
      std::fputs(test.Passed() ? "@@kit: superata\n" : "@@kit: fallita\n", stdout);
    }
    std::fflush(stdout);
  }
};

}  // namespace

Rules RulesSet() { return TheOptions().rules; }
const std::string& ProgramPath() { return TheOptions().program; }
const std::string& TranscriptPath() { return TheOptions().transcript; }

void Calls::Add(std::string call) {
  std::fputs("@@chiamata: ", stderr);
  std::fputs(call.c_str(), stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  calls_.push_back(std::move(call));
}

std::string Captured(const std::function<void()>& call) {
  std::cout.flush();
  std::fflush(stdout);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  // Puts standard output back however the call ends; a call that throws is reported by
  // the check.
  class Redirect {
  public:
    explicit Redirect(std::FILE* to) : saved_(dup(STDOUT_FILENO)) {
      if (to == nullptr || saved_ < 0 || dup2(fileno(to), STDOUT_FILENO) < 0) {
        throw Failure{"errore del kit: non riesco a catturare lo standard output"};
      }
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    Redirect(Redirect&&) = delete;
    Redirect& operator=(Redirect&&) = delete;
    ~Redirect() {
      std::cout.flush();
      std::fflush(stdout);
      if (saved_ >= 0) {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
      }
      std::cout.clear();  // a write past the file limit leaves the stream failed
      std::clearerr(stdout);
    }

  private:
    int saved_;
  };
  {
    const Redirect redirect(file.get());
    call();
  }
  std::rewind(file.get());
  std::string bytes(kCaptureLimit, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  return bytes;
}

constexpr unsigned char kFirstPrintable = 0x20;  // a space; the bytes below are controls
constexpr unsigned char kDelete = 0x7f;

std::vector<std::string> Shown(std::string_view bytes) {
  if (bytes.empty()) {
    return {"(niente)"};
  }
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    std::string& line = lines.back();
    if (byte == ' ') {
      line += "·";
    } else if (byte == '\n') {
      line += "⏎";
      if (i + 1 < bytes.size()) {
        lines.emplace_back();
      }
    } else if (byte == '\t') {
      line += "→";
    } else if (byte == '\r') {
      line += "\\r";
    } else if (byte < kFirstPrintable || byte == kDelete) {
      constexpr std::string_view kDigits = "0123456789abcdef";
      line += "\\x";
      line += kDigits[byte / kDigits.size()];
      line += kDigits[byte % kDigits.size()];
    } else {
      line += static_cast<char>(byte);
    }
  }
  return lines;
}

namespace {

std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
  });
  return result;
}

std::size_t SkipSpaces(std::string_view line, std::size_t position) {
  while (position < line.size() && line[position] == ' ') {
    ++position;
  }
  return position;
}

// The number after `name`, then spaces and "=" (or ":"), in `line`.
std::optional<long long> NumberAfter(std::string_view line, std::string_view name) {
  const std::size_t found = line.find(name);
  if (found == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t position = SkipSpaces(line, found + name.size());
  if (position >= line.size() || (line[position] != '=' && line[position] != ':')) {
    return std::nullopt;
  }
  const std::string_view digits = line.substr(SkipSpaces(line, position + 1));
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end == digits.data()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

State ReadReport(std::string_view report) {
  State state;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    // Read in lower case, so that "Marcia = 1" still tells the gear: R01 shows the slip.
    const std::string line = Lower(report.substr(0, end));
    report = end == std::string_view::npos ? std::string_view{} : report.substr(end + 1);
    if (!state.marcia) {
      state.marcia = NumberAfter(line, "marcia");
    }
    if (!state.serbatoio) {
      state.serbatoio = NumberAfter(line, "serbatoio");
    }
    if (!state.motoreAcceso && line.find("motore") != std::string::npos) {
      if (line.find("acceso") != std::string::npos) {
        state.motoreAcceso = true;
      } else if (line.find("spento") != std::string::npos) {
        state.motoreAcceso = false;
      }
    }
  }
  return state;
}

void Fail(const Calls& calls, const Comparison& comparison) {
  std::string text = CallsText(calls);
  text += std::string(comparison.what) + "\n";
  text += "  " + std::string(comparison.expectedLabel) + ":\n" + Indented(comparison.expected);
  text += "  ottenuto:\n" + Indented(comparison.got);
  if (!comparison.hint.empty()) {
    text += "Suggerimento: " + std::string(comparison.hint) + "\n";
  }
  const auto shows_marks = [](std::string_view bytes) {
    return bytes.find_first_of(" \n") != std::string_view::npos;
  };
  if (shows_marks(comparison.expected) || shows_marks(comparison.got)) {
    text += "(· è uno spazio, ⏎ un a capo)\n";
  }
  text.pop_back();
  throw Failure{text};
}

void FailWith(const Calls& calls, const Explanation& explanation) {
  std::string text = CallsText(calls) + std::string(explanation.message);
  if (!explanation.hint.empty()) {
    text += "\nSuggerimento: " + std::string(explanation.hint);
  }
  throw Failure{text};
}

std::string TextHint(std::string_view expected, std::string_view got) {
  const auto ends_with = [](std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
  };
  if (expected.empty()) {
    return "";
  }
  if (got.empty()) {
    return "non è stato scritto niente: il testo va scritto sullo standard output "
           "(std::cout, printf o puts).";
  }
  if (std::string(expected) + "\n" == got) {
    return "questo messaggio non va a capo: togli '\\n' (o std::endl) dopo il testo.";
  }
  if (ends_with(expected, "\n") && expected.substr(0, expected.size() - 1) == got) {
    return "manca l'a capo alla fine: aggiungi '\\n' (o std::endl) dopo il testo.";
  }
  if (ends_with(expected, " \n") &&
      std::string(expected.substr(0, expected.size() - 2)) + "\n" == got) {
    const std::string_view text = expected.substr(0, expected.size() - 1);
    const std::size_t from = text.rfind(' ', text.size() - 2);  // its last word, with the space
    return "manca lo spazio alla fine del testo, prima dell'a capo: il testo finisce con "
           "uno spazio (\"..." +
           std::string(text.substr(from == std::string_view::npos ? 0 : from)) + "\").";
  }
  if (got.find(expected) != std::string_view::npos) {
    return "c'è il testo giusto, ma è stato scritto anche altro.";
  }
  if (Lower(expected) == Lower(got)) {
    return "controlla le maiuscole e le minuscole.";
  }
  return "";
}

void Note(std::string_view text) {
  std::cout.flush();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

PlainForm PlainFormOf(std::string_view rule) {
  std::ifstream file(TheOptions().rulesFile);
  std::string line;
  while (std::getline(file, line)) {
    std::vector<std::string> columns;
    std::stringstream stream(line);
    for (std::string column; std::getline(stream, column, '\t');) {
      columns.push_back(column);
    }
    if (columns.size() >= 8 && columns[0] == rule) {
      return {columns[5], columns[7]};
    }
  }
  return {"(la forma semplice non è nell'elenco delle regole)", ""};
}

Run RunProgram(const std::string& path, int seconds) {
  Run run;
  std::array<int, 2> pipe_ends{};
  if (pipe(pipe_ends.data()) != 0) {
    run.error = std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  std::string program = path;
  std::array<char*, 2> argv{program.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    run.error = std::strerror(spawned);
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::array<char, 4096> buffer{};
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      break;
    }
    pollfd ready{pipe_ends[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      continue;  // the deadline, checked above, or a signal
    }
    const ssize_t count = read(pipe_ends[0], buffer.data(), buffer.size());
    if (count <= 0) {
      break;  // the program closed its output: it ended
    }
    run.output.append(buffer.data(), static_cast<std::size_t>(count));
    if (run.output.size() > kProgramLimit) {
      run.output.resize(kProgramLimit);
      run.truncated = true;
      break;
    }
  }
  close(pipe_ends[0]);
  if (run.timedOut || run.truncated) {
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status) && !run.timedOut && !run.truncated) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "accesso alla memoria non valido (SIGSEGV)";
    case SIGABRT:
      return "interrotto con abort(), spesso da un assert o da un'eccezione non presa (SIGABRT)";
    case SIGFPE:
      return "errore aritmetico, come una divisione per zero (SIGFPE)";
    case SIGBUS:
      return "accesso alla memoria non valido (SIGBUS)";
    case SIGILL:
      return "istruzione non valida (SIGILL)";
    case SIGPIPE:
      return "scrittura su una pipe chiusa (SIGPIPE)";
    default:
      return "segnale " + std::to_string(signal);
  }
}

}  // namespace kit

// Runs the checks that --gtest_filter selects (one rule per process):
//   controlli --gtest_filter=Regole.R05 --regole=progetto|esercizio --elenco=regole.tsv
//             --programma=FILE --trascrizione=FILE
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kit::Options& options = kit::TheOptions();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's own C array
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  for (const std::string_view argument : arguments) {
    if (auto rules = kit::Option(argument, "regole")) {
      options.rules = *rules == "esercizio" ? kit::Rules::kEsercizio : kit::Rules::kProgetto;
    } else if (auto program = kit::Option(argument, "programma")) {
      options.program = *program;
    } else if (auto transcript = kit::Option(argument, "trascrizione")) {
      options.transcript = *transcript;
    } else if (auto rules_file = kit::Option(argument, "elenco")) {
      options.rulesFile = *rules_file;
    }
  }
  // A car that writes without end fills no disk: writes past the limit fail (EFBIG)
  // once SIGXFSZ is caught, instead of ending the check, which reads what came before.
  std::signal(SIGXFSZ, kit::IgnoreSignal);
  rlimit limit{kit::kFileLimit, kit::kFileLimit};
  setrlimit(RLIMIT_FSIZE, &limit);

  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new kit::Printer);  // NOLINT: GoogleTest owns its listeners
  const int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  return result;
}
