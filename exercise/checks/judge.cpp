// The judge (giudice): decides each rule, and never runs the learner's code. It writes a
// rule's plan of calls, with values drawn from a seed that the learner's code never sees,
// and afterwards reads what the driver observed (or what the demonstration wrote) and
// says in Italian whether the rule holds.
//   giudice piano --regola=R05 --seme=N --piano=FILE
//   giudice giudica --regola=R05 --regole=progetto|esercizio --elenco=regole.tsv --seme=N
//           --osservazioni=FILE --fine=ENDING --secondi=S [--trascrizione=FILE]
//           [--osservazioni2=FILE [--fine2=ENDING]] [--json=FILE]
// `giudica` writes the message to standard output: a failure's starts with
// "Regole: SET" and the rule, a passing check's is its note, or nothing. Exit status 0
// when the rule holds, 1 when it does not, 2 on the kit's own errors. ENDING is how the
// driver (or the demonstration, for R14) ended, as its caller saw it: "exit:N",
// "signal:N" or "timeout", or as CMake's execute_process says it ("0", "Segmentation
// fault", "Process terminated due to timeout"). S is the caller's own time limit.
// A file the learner's code could write (the observations) can only fail a rule: a
// record that is not the kit's, or a run that did not reach its end, is the rule's
// failure, never the judge's error.
//
// --osservazioni2 names the observations of a second run of the same plan (ENDING2 how
// it ended, ENDING when not given): when the two runs are judged differently, the rule
// fails as an unstable result, both runs shown.
//
// --json writes the verdict as one JSON document, for the teacher's grader: its keys are
// in protocol.hpp.

#include <charconv>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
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
  std::string observations2;  // a second run's, or empty
  std::optional<std::string> ending2;
  std::string json;  // where the verdict document goes, or empty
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

// The line that closes a failure: the seed, and how to draw the same values again.
std::string SeedLine(const Options& options) {
  const std::string seed = std::to_string(options.seed);
  return "Seme dei valori: " + seed + " (li ripete -DAUTOMOBILE_SEED=" + seed +
         ", o exercise/grade --seed " + seed + ")\n";
}

// The length of the UTF-8 character that starts `bytes`, or 0 when they start none (a
// stray or missing continuation, an overlong form, a surrogate, past U+10FFFF).
std::size_t Utf8Length(std::string_view bytes) {
  const auto at = [&bytes](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
  const unsigned char first = at(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (first >= 0xc2U && first <= 0xdfU) {
    length = 2;
    code = first & 0x1fU;
  } else if (first >= 0xe0U && first <= 0xefU) {
    length = 3;
    code = first & 0x0fU;
  } else if (first >= 0xf0U && first <= 0xf4U) {
    length = 4;
    code = first & 0x07U;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t index = 1; index < length; ++index) {
    if ((at(index) & 0xc0U) != 0x80U) {
      return 0;
    }
    code = (code << 6U) | (at(index) & 0x3fU);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;  // not overlong
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  if (code < smallest || surrogate || code > 0x10ffff) {
    return 0;
  }
  return length;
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

// R14: the demonstration's output, byte for byte. A failure keeps what the program wrote
// in `output`.
void Transcript(const Options& options, std::optional<std::string>& output) {
  kit::Calls calls;
  calls.Add("./programma < /dev/null   (il tuo main.cpp, senza input)");
  const kit::FileBytes expected = kit::ReadFile(options.transcript, kProgramLimit);
  if (!expected.found) {
    throw std::runtime_error("errore del kit: manca la trascrizione " + options.transcript);
  }
  const kit::FileBytes run = kit::ReadFile(options.observations, kProgramLimit);
  const std::string& ending = options.ending;
  const bool exited =
      !ending.empty() && ending.find_first_not_of("0123456789") == std::string::npos;
  kit::Cause cause = kit::Cause::kWrong;
  if (!exited) {
    cause = kit::CauseOfEnding(ending);
  } else if (!run.whole) {
    cause = kit::Cause::kOutputTooLong;
  }
  try {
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
      const std::size_t hint_at = why.find("\nSuggerimento: ");
      kit::FailWith(calls, {why.substr(0, hint_at),
                            hint_at == std::string::npos ? "" : why.substr(hint_at + 15)});
    }
    const std::string& written = run.bytes;
    if (written == expected.bytes && run.whole) {
      return;
    }
    FailAtFirstDifference(calls, expected.bytes, run);
  } catch (kit::Failure& failure) {
    failure.cause = cause;
    output = run.bytes;
    throw;
  }
}

// One run's verdict: whether the rule held, what the judge says of it, and its parts.
struct Verdict {
  bool held = true;
  std::string text;   // what standard output gets
  std::string notes;  // a passing check's note
  std::optional<kit::Failure> failure;
  std::optional<std::string> output;  // what the car wrote in the failing call
};

// One run of the check: the file of its observations and how it ended.
struct Run {
  std::string observations;
  std::string ending;
};

// Judges one run of the plan `plan` (whose nonce is `nonce`).
Verdict Decide(const Options& options, const std::vector<std::string>& plan,
               const std::string& nonce, const Run& which) {
  Verdict verdict;
  Options run = options;
  run.observations = which.observations;
  run.ending = which.ending;
  const std::string& observations = which.observations;
  const std::string& ending = which.ending;
  try {
    if (options.rule == "R14") {
      Transcript(run, verdict.output);
    } else {
      const kit::FileBytes observed = kit::ReadFile(observations, kObservationsLimit);
      kit::Session session(plan, observed.bytes, nonce);
      kit::Check check{session,
                       options.rules,
                       options.rules_file,
                       kit::Draw(options.seed, options.rule),
                       ending,
                       options.seconds,
                       ""};
      (void)check.draw.Token();  // the nonce, drawn first, as when the plan was made
      try {
        kit::RunRule(options.rule, check);
      } catch (kit::Failure& failure) {
        verdict.output = session.LastWritten();
        if (failure.cause == kit::Cause::kWrong && verdict.output &&
            verdict.output->size() >= protocol::kCaptureLimit) {
          failure.cause = kit::Cause::kOutputTooLong;  // the driver kept only its first bytes
        }
        throw;
      }
      // Every call came back: the rule holds only for a whole run of the plan.
      if (auto unfinished = session.Unfinished(ending, options.seconds)) {
        throw *unfinished;
      }
      verdict.notes = check.notes;
    }
  } catch (const kit::Failure& failure) {
    verdict.held = false;
    verdict.failure = failure;
    verdict.text = "Regole: " + options.rules_name + "\n" + RuleLine(options) + "\n\n" +
                   failure.message + "\n" + SeedLine(options);
    return verdict;
  }
  verdict.text = verdict.notes;
  verdict.output.reset();
  return verdict;
}

constexpr std::string_view kUnstableHint =
    "un risultato che cambia da un'esecuzione all'altra, con le stesse chiamate e gli "
    "stessi valori, viene di solito da memoria non inizializzata (un campo o una variabile "
    "locale letti prima di avere un valore) o da un valore che dipende da un indirizzo "
    "(un puntatore usato come numero), che cambia a ogni esecuzione. Per trovarlo compila "
    "con -fsanitize=address,undefined (con il kit: -DCMAKE_CXX_FLAGS=\"-fsanitize=address,"
    "undefined -g\") o esegui il programma con valgrind.";

// The verdict of two runs of the same plan that were judged differently: the rule fails,
// both runs shown, with the first failure's parts.
Verdict Unstable(const Options& options, const Verdict& first, const Verdict& second) {
  const auto shown = [](const Verdict& verdict) {
    return verdict.held ? std::string("la regola è rispettata.\n")
                        : verdict.failure->message + "\n";
  };
  Verdict verdict;
  verdict.held = false;
  const Verdict& failed = first.held ? second : first;
  kit::Failure failure(
      "Risultato instabile: la stessa auto, con le stesse chiamate e gli stessi "
      "valori, ha dato due risultati diversi in due esecuzioni.\n\n"
      "Prima esecuzione:\n" +
          shown(first) + "\nSeconda esecuzione:\n" + shown(second) +
          "\nSuggerimento: " + std::string(kUnstableHint),
      failed.failure->cause);
  failure.calls = failed.failure->calls;
  failure.expected = failed.failure->expected;
  failure.got = failed.failure->got;
  failure.hint = std::string(kUnstableHint);
  verdict.failure = failure;
  verdict.output = failed.output;
  verdict.text = "Regole: " + options.rules_name + "\n" + RuleLine(options) + "\n\n" +
                 failure.message + "\n" + SeedLine(options);
  return verdict;
}

// `bytes` as a JSON string. Valid UTF-8 stays as it is, controls are escaped, and each
// byte that is not UTF-8 is shown as the kit shows it (\xNN) or, with `replace`, U+FFFD.
std::string Json(std::string_view bytes, bool replace = false) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
      ++i;
    } else if (byte == '\n') {
      text += "\\n";
      ++i;
    } else if (byte == '\t') {
      text += "\\t";
      ++i;
    } else if (byte < 0x20U || byte == 0x7fU) {
      text += "\\u00";
      text += kDigits[byte / 16U];
      text += kDigits[byte % 16U];
      ++i;
    } else if (byte < 0x80U) {
      text += static_cast<char>(byte);
      ++i;
    } else if (const std::size_t length = Utf8Length(bytes.substr(i)); length != 0) {
      text += bytes.substr(i, length);
      i += length;
    } else {
      if (replace) {
        text += "\xef\xbf\xbd";
      } else {
        text += "\\\\x";
        text += kDigits[byte / 16U];
        text += kDigits[byte % 16U];
      }
      ++i;
    }
  }
  return text + "\"";
}

std::string JsonOrNull(const std::optional<std::string>& text, bool replace = false) {
  return text ? Json(*text, replace) : "null";
}

// The verdict document (see the top of this file).
std::string Document(const Options& options, const Verdict& verdict, bool unstable) {
  std::string status = "pass";
  if (!verdict.held) {
    status = unstable ? "unstable" : "fail";
  }
  const kit::Failure* const failure = verdict.failure ? &*verdict.failure : nullptr;
  std::string calls = "[";
  if (failure != nullptr) {
    for (const std::string& call : failure->calls) {
      calls += (calls.size() > 1 ? ", " : "") + Json(call);
    }
  }
  calls += "]";
  std::string text = "{\n";
  text += "  \"verdict\": 1,\n";
  text += "  \"rule\": " + Json(options.rule) + ",\n";
  text += "  \"status\": " + Json(status) + ",\n";
  text += "  \"cause\": " +
          (failure != nullptr ? Json(kit::CauseName(failure->cause)) : std::string("null")) + ",\n";
  text += "  \"message\": " + Json(verdict.held ? std::string() : verdict.text) + ",\n";
  text += "  \"calls\": " + calls + ",\n";
  text +=
      "  \"expected\": " + (failure != nullptr ? JsonOrNull(failure->expected) : "null") + ",\n";
  text += "  \"got\": " + (failure != nullptr ? JsonOrNull(failure->got) : "null") + ",\n";
  text += "  \"hint\": " + (failure != nullptr ? JsonOrNull(failure->hint) : "null") + ",\n";
  text += "  \"output\": " + JsonOrNull(verdict.output, true) + ",\n";
  text +=
      "  \"note\": " + (verdict.notes.empty() ? std::string("null") : Json(verdict.notes)) + "\n";
  return text + "}\n";
}

int Judge(const Options& options) {
  std::string nonce;
  const std::vector<std::string> plan = Planned(options, nonce);
  Verdict verdict = Decide(options, plan, nonce, {options.observations, options.ending});
  bool unstable = false;
  if (!options.observations2.empty()) {
    const Verdict second = Decide(
        options, plan, nonce, {options.observations2, options.ending2.value_or(options.ending)});
    if (second.text != verdict.text) {
      verdict = Unstable(options, verdict, second);
      unstable = true;
    }
  }
  if (!options.json.empty()) {
    std::ofstream file(options.json, std::ios::binary | std::ios::trunc);
    file << Document(options, verdict, unstable);
    file.close();
    if (!file) {
      std::cerr << "giudice: non posso scrivere il verdetto " << options.json << "\n";
      return 2;
    }
  }
  std::cout << verdict.text;
  return verdict.held ? 0 : 1;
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

// Reads the option `argument` into `options`; false when it is not one of the judge's.
bool Read(std::string_view argument, Options& options) {
  bool wrong = false;
  if (auto rule = Option(argument, "regola")) {
    options.rule = *rule;
  } else if (auto rules = Option(argument, "regole")) {
    options.rules_name = *rules;
    options.rules = *rules == "esercizio" ? kit::Rules::kEsercizio : kit::Rules::kProgetto;
    wrong = (*rules != "esercizio" && *rules != "progetto");
  } else if (auto rules_file = Option(argument, "elenco")) {
    options.rules_file = *rules_file;
  } else if (auto seed = Option(argument, "seme")) {
    wrong = !Parsed(*seed, options.seed);
  } else if (auto plan = Option(argument, "piano")) {
    options.plan = *plan;
  } else if (auto observations = Option(argument, "osservazioni")) {
    options.observations = *observations;
  } else if (auto second = Option(argument, "osservazioni2")) {
    options.observations2 = *second;
  } else if (auto ending = Option(argument, "fine")) {
    options.ending = kit::NormalEnding(*ending);
  } else if (auto ending2 = Option(argument, "fine2")) {
    options.ending2 = kit::NormalEnding(*ending2);
  } else if (auto json = Option(argument, "json")) {
    options.json = *json;
  } else if (auto seconds = Option(argument, "secondi")) {
    wrong = !Parsed(*seconds, options.seconds);
  } else if (auto transcript = Option(argument, "trascrizione")) {
    options.transcript = *transcript;
  } else {
    wrong = true;
  }
  return !wrong;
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
    wrong = !Read(arguments[index], options) || wrong;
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
