// The judge (giudice): decides each rule, and never runs the learner's code. It writes a
// rule's plan of calls, with values drawn from a seed that the learner's code never sees,
// and afterwards reads what the driver observed (or what the demonstration wrote) and
// says in Italian whether the rule holds.
//   giudice piano --regola=R05 --seme=N --piano=FILE
//   giudice giudica --regola=R05 --regole=progetto|esercizio --elenco=regole.tsv --seme=N
//           --osservazioni=FILE --fine=ENDING --secondi=S [--trascrizione=FILE]
// `giudica` writes the message to standard output: a failure's starts with
// "Regole: SET" and the rule, a passing check's is its note, or nothing. Exit status 0
// when the rule holds, 1 when it does not, 2 on the kit's own errors. ENDING is how the
// driver (or the demonstration, for R14) ended, as CMake's execute_process says it.

#include <charconv>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "protocol.hpp"
#include "rules.hpp"

namespace {

namespace protocol = kit::protocol;

constexpr std::size_t kObservationsLimit = std::size_t{8} * 1024 * 1024;
constexpr std::size_t kProgramLimit = std::size_t{1024} * 1024;  // the demonstration's bytes read

struct Options {
  std::string mode;
  std::string rule;
  kit::Rules rules = kit::Rules::kProgetto;
  std::string rules_name = "progetto";
  std::string rules_file;
  std::uint64_t seed = 0;
  std::string plan;
  std::string observations;
  std::string ending;
  int seconds = 5;
  std::string transcript;
};

std::optional<std::string> Option(std::string_view argument, const char* name) {
  const std::string prefix = "--" + std::string(name) + "=";
  if (argument.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  return std::string(argument.substr(prefix.size()));
}

// The plan's lines after its header: the nonce, then the calls.
std::vector<std::string> Planned(const Options& options, std::string& nonce) {
  kit::Draw draw(options.seed, options.rule);
  nonce = draw.Token();
  if (options.rule == "R14") {
    return {std::string(protocol::kProgram)};
  }
  kit::Session planner;
  kit::Check check{planner, options.rules, options.rules_file, draw, "", options.seconds, ""};
  kit::RunRule(options.rule, check);
  return planner.Plan();
}

// The rule's line of the rules' list: its test's name and its Italian text.
// Whether `text` is all a whole number, read into `value`.
template <typename Value>
bool Parsed(std::string_view text, Value& value) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): from_chars takes a range
  const char* const end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  return error == std::errc{} && last == end && !text.empty();
}

std::string RuleLine(const Options& options) {
  if (const auto columns = kit::RuleColumns(options.rules_file, options.rule);
      columns.size() >= 4) {
    return options.rule + " " + columns[1] + ": " + columns[3];
  }
  return options.rule;
}

// Where two lines that both have text first differ, counted in characters from 1:
// ", diversa dalla colonna N", or nothing.
std::string Column(std::string_view wanted, std::string_view got) {
  constexpr unsigned char kContinuationMask = 0xc0;
  constexpr unsigned char kContinuation = 0x80;
  if (wanted.empty() || got.empty()) {
    return "";
  }
  std::size_t column = 1;
  for (std::size_t i = 0; i < wanted.size() && i < got.size() && wanted[i] == got[i]; ++i) {
    if ((static_cast<unsigned char>(wanted[i]) & kContinuationMask) != kContinuation) {
      ++column;
    }
  }
  return ", diversa dalla colonna " + std::to_string(column);
}

// The bytes of a demonstration's line shown: its lines are short, and a loop's line of
// megabytes says no more at its two-hundredth byte.
constexpr std::size_t kLineShown = 200;

// How a program stopped by the timeout ended, said before its first differing line,
// and the hint that replaces the line's.
struct Stop {
  std::string why;
  std::string hint;
};

// Fails with the first line of the demonstration that differs from `expected`, each
// with its line end, after `stop` when the program was stopped.
[[noreturn]] void FailAtFirstDifference(const kit::Calls& calls, const std::string& expected,
                                        const kit::FileBytes& run, const Stop& stop = {}) {
  const auto line_at = [](const std::string& text, std::size_t start) {
    if (start >= text.size()) {
      return std::string{};
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
  };
  std::size_t start = 0;
  for (int line = 1;; ++line) {
    const std::string wanted = line_at(expected, start);
    const std::string got = line_at(run.bytes, start);
    if (wanted != got || wanted.empty()) {
      std::string hint = kit::TextHint(wanted, got);
      if (got.empty()) {
        hint = "qui il programma non ha scritto più niente.";
      }
      if (wanted.empty()) {
        hint = "dopo le 17 righe della dimostrazione non si scrive altro.";
      }
      if (!stop.why.empty()) {
        hint = stop.hint;
      }
      if (!run.whole) {
        hint += " (il programma ha scritto più di 1 MiB: il kit ha smesso di leggere)";
      }
      const std::string what = stop.why + "La riga " + std::to_string(line) +
                               " della dimostrazione" + Column(wanted, got) + ":";
      kit::Fail(calls, {what, wanted, got, hint, "atteso", kLineShown});
    }
    start += wanted.size();
  }
}

// A Windows program's standard output is text: each '\n' it writes reaches the file as
// CRLF. There the output is read back as the program wrote it, so that the same bytes
// are compared as on a POSIX system; and the transcript too, which a checkout may have
// given CRLF.
void AsWritten([[maybe_unused]] std::string& bytes) {
#ifdef _WIN32
  std::string written;
  written.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\r' || at + 1 == bytes.size() || bytes[at + 1] != '\n') {
      written += bytes[at];
    }
  }
  bytes = std::move(written);
#endif
}

// R14: the demonstration's output, byte for byte.
void Transcript(const Options& options) {
  kit::Calls calls;
  calls.Add("./programma < /dev/null   (il tuo main.cpp, senza input)");
  kit::FileBytes expected = kit::ReadFile(options.transcript, kProgramLimit);
  if (!expected.found) {
    throw std::runtime_error("errore del kit: manca la trascrizione " + options.transcript);
  }
  kit::FileBytes run = kit::ReadFile(options.observations, kProgramLimit);
  AsWritten(expected.bytes);
  AsWritten(run.bytes);
  const std::string& ending = options.ending;
  const bool exited =
      !ending.empty() && ending.find_first_not_of("0123456789") == std::string::npos;
  if (!exited) {
    const std::string why = kit::Ending(ending, options.seconds, true);
    const bool timed_out = ending.find("timeout") != std::string::npos;
    if (timed_out && !run.bytes.empty() && run.bytes != expected.bytes) {
      // What it wrote shows where it went on: a menu after the demonstration, say, that
      // asks again and again at the end of its input.
      constexpr std::string_view kHint = "\nSuggerimento: ";
      const std::size_t hint_at = why.find(kHint);
      Stop stop{why.substr(0, hint_at) + "\n",
                hint_at == std::string::npos ? "" : why.substr(hint_at + kHint.size())};
      const bool after = run.bytes.size() > expected.bytes.size() &&
                         run.bytes.compare(0, expected.bytes.size(), expected.bytes) == 0;
      if (after) {
        stop.hint =
            "dopo le 17 righe il programma va avanti e non finisce: forse un ciclo (un "
            "menu) che legge lo standard input (std::cin >> scelta, std::getline, scanf) "
            "e, alla fine dell'input, chiede ancora senza fermarsi. Il kit non dà input: "
            "la dimostrazione scrive le 17 righe e finisce, senza leggere niente (un ciclo "
            "che legge si ferma quando la lettura fallisce: while (std::cin >> scelta)).";
      }
      FailAtFirstDifference(calls, expected.bytes, run, stop);
    }
    kit::FailWith(calls, {why, ""});
  }
  const std::string& output = run.bytes;
  if (output == expected.bytes && run.whole) {
    return;
  }
  FailAtFirstDifference(calls, expected.bytes, run);
}

int Judge(const Options& options) {
  std::string nonce;
  const std::vector<std::string> plan = Planned(options, nonce);
  std::string notes;
  try {
    if (options.rule == "R14") {
      Transcript(options);
    } else {
      const kit::FileBytes observed = kit::ReadFile(options.observations, kObservationsLimit);
      kit::Session session(plan, observed.bytes, nonce);
      kit::Check check{session,
                       options.rules,
                       options.rules_file,
                       kit::Draw(options.seed, options.rule),
                       options.ending,
                       options.seconds,
                       ""};
      (void)check.draw.Token();  // the nonce, drawn first, as when the plan was made
      kit::RunRule(options.rule, check);
      notes = check.notes;
    }
  } catch (const kit::Failure& failure) {
    std::cout << "Regole: " << options.rules_name << "\n"
              << RuleLine(options) << "\n\n"
              << failure.message << "\nSeme dei valori: " << options.seed
              << " (li ripete -DAUTOMOBILE_SEED=" << options.seed << ", o exercise/grade --seed "
              << options.seed << ")\n";
    return 1;
  }
  std::cout << notes;
  return 0;
}

int WritePlan(const Options& options) {
  std::string nonce;
  const std::vector<std::string> plan = Planned(options, nonce);
  std::ofstream file(options.plan, std::ios::binary | std::ios::trunc);
  file << protocol::kPlanHeader << "\n" << protocol::kNonce << " " << nonce << "\n";
  for (const std::string& line : plan) {
    file << line << "\n";
  }
  file.close();
  if (!file) {
    std::cerr << "giudice: non posso scrivere il piano " << options.plan << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's own C array
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  bool wrong = arguments.empty();
  if (!wrong) {
    options.mode = std::string(arguments[0]);
  }
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (auto rule = Option(argument, "regola")) {
      options.rule = *rule;
    } else if (auto rules = Option(argument, "regole")) {
      options.rules_name = *rules;
      options.rules = *rules == "esercizio" ? kit::Rules::kEsercizio : kit::Rules::kProgetto;
      wrong = wrong || (*rules != "esercizio" && *rules != "progetto");
    } else if (auto rules_file = Option(argument, "elenco")) {
      options.rules_file = *rules_file;
    } else if (auto seed = Option(argument, "seme")) {
      wrong = wrong || !Parsed(*seed, options.seed);
    } else if (auto plan = Option(argument, "piano")) {
      options.plan = *plan;
    } else if (auto observations = Option(argument, "osservazioni")) {
      options.observations = *observations;
    } else if (auto ending = Option(argument, "fine")) {
      options.ending = *ending;
    } else if (auto seconds = Option(argument, "secondi")) {
      wrong = wrong || !Parsed(*seconds, options.seconds);
    } else if (auto transcript = Option(argument, "trascrizione")) {
      options.transcript = *transcript;
    } else {
      wrong = true;
    }
  }
  if (wrong || !kit::IsRule(options.rule) ||
      (options.mode != "piano" && options.mode != "giudica")) {
    std::cerr << "uso: giudice piano|giudica --regola=RNN --seme=N ... (vedi judge.cpp)\n";
    return 2;
  }
  try {
    return options.mode == "piano" ? WritePlan(options) : Judge(options);
  } catch (const std::exception& error) {
    std::cerr << "giudice: " << error.what() << "\n";
    return 2;
  }
}
