// The judge's harness: what every check needs whatever the learner's car looks like.
// Plans the calls of a rule, reads back what the driver observed (protocol.hpp), reads
// the car's state out of its report, and writes the Italian failure messages. Built
// with the kit alone, never with the learner's code; rules.cpp holds the checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

/// The set of rules of this run: this project's, or the plain exercise's.
enum class Rules { kProgetto, kEsercizio };

/// The car's messages and limits, as the rules give them.
inline constexpr std::string_view kEccede = "Il carburante eccede il livello massimo \n";
inline constexpr std::string_view kSottoMinimo = "Il carburante scende sotto il livello minimo\n";
inline constexpr std::string_view kQuinta = "Sei in quinta marcia";
inline constexpr std::string_view kPrima = "Sei in prima marcia";
inline constexpr long long kMassimo = 45;
inline constexpr long long kQuintaMarcia = 5;

/// The bytes of a text that a message shows; the rest are counted.
inline constexpr std::size_t kShownLimit = 2000;

/// A failed rule: thrown by a check, reported by the judge.
struct Failure {
  std::string message;
};

/// The calls a check made so far, as the learner would write them.
class Calls {
public:
  void Add(std::string call) { calls_.push_back(std::move(call)); }
  [[nodiscard]] const std::vector<std::string>& List() const { return calls_; }
  /// A hint that replaces every other for these calls' failures: the car was born with
  /// impossible values.
  void SetHint(std::string hint) { hint_ = std::move(hint); }
  [[nodiscard]] const std::string& Hint() const { return hint_; }

private:
  std::vector<std::string> calls_;
  std::string hint_;
};

/// `bytes` as lines to show: a space as "·", a line end as "⏎", a tab as "→", other
/// control bytes as \xNN; "(niente)" when empty.
[[nodiscard]] std::vector<std::string> Shown(std::string_view bytes);

/// The car's state as its report (MostraStato) shows it; a value not found is empty.
struct State {
  std::optional<long long> marcia;
  std::optional<long long> serbatoio;
  std::optional<bool> motoreAcceso;
};
[[nodiscard]] State ReadReport(std::string_view report);

/// What a failed comparison shows: `what` was compared, what was expected (under
/// `expectedLabel`) and what came, both byte by byte, and a hint when there is one.
struct Comparison {
  std::string_view what;
  std::string_view expected;
  std::string_view got;
  std::string_view hint;
  std::string_view expectedLabel = "atteso";
  std::size_t shownLimit = kShownLimit;  // bytes of each text shown, the rest counted
};
/// Throws the failure: the calls that led there, then the comparison.
[[noreturn]] void Fail(const Calls& calls, const Comparison& comparison);

/// What a failure that compares no text shows: a message and a hint.
struct Explanation {
  std::string_view message;
  std::string_view hint;
};
/// Throws the failure: the calls, then the explanation.
[[noreturn]] void FailWith(const Calls& calls, const Explanation& explanation);

/// A hint for the usual slips when a text `got` is not `expected` (a missing trailing
/// space or line end, one too many, another case); empty when none fits.
[[nodiscard]] std::string TextHint(std::string_view expected, std::string_view got);

/// The values of one grading: a seed, and from it, for each rule, the same numbers in
/// the same order on every machine.
class Draw {
public:
  Draw(std::uint64_t seed, std::string_view rule);
  /// A whole number from `low` to `high`, both included.
  [[nodiscard]] long long Between(long long low, long long high);
  /// A token for the plan, which the observations must repeat.
  [[nodiscard]] std::string Token();

private:
  std::uint64_t state_;
};

/// What the driver observed of one call.
struct Observation {
  std::string written;
  std::optional<long double> result;
  std::string report;  // for a new car: its first report, when it has MostraStato()
};

/// The calls ran out before the check did: the driver stopped (a crash, a hang, an
/// exit), or its observations were not the kit's. `index` is the call it stopped at.
struct Stopped {
  std::size_t index;
};

/// A call that threw in the driver: `what` is the exception's message.
struct Thrown {
  std::string what;
};

/// The calls of one check, twice: first planned (on a model car that keeps every rule,
/// so that the plan holds every call the check may make), then judged (on what the
/// driver observed, call by call, in the same order).
class Session {
public:
  /// A session that plans: Call() answers as a car that keeps every rule.
  Session();
  /// A session that judges `observations`, the driver's file, against `plan`, the
  /// calls planned by the same check with the same draw.
  Session(std::vector<std::string> plan, std::string_view observations, std::string_view nonce);

  /// Makes the call `line` (a line of the plan, protocol.hpp) and returns what it did.
  /// Throws Stopped when the driver stopped there, Thrown when the call threw.
  Observation Call(const std::string& line);
  [[nodiscard]] bool Planning() const { return planning_; }
  /// Whether the car has `member` (a word of protocol.hpp); every member while planning,
  /// and while the driver has not named them.
  [[nodiscard]] bool Has(std::string_view member) const;
  [[nodiscard]] const std::vector<std::string>& Plan() const { return plan_; }
  /// What a Stopped check shows: why the observations ran out, given how the driver
  /// ended (`ending`, as the runner saw it) and the seconds it had.
  [[nodiscard]] std::string WhyStopped(std::string_view ending, int seconds) const;

private:
  bool planning_;
  std::vector<std::string> plan_;
  std::size_t next_ = 0;
  std::vector<std::string> members_;
  struct Record {
    enum class Kind { kCall, kThrew, kUnavailable } kind = Kind::kCall;
    Observation observation;
  };
  std::vector<Record> records_;
  bool complete_ = false;  // the driver reached the end of the plan
  std::string garbled_;    // what was wrong with the observations, when they were not the kit's
  struct Model {
    long long marcia = 0;
    long long serbatoio = 0;
    bool motoreAcceso = false;
    std::string marca, colore;
    long long numero = 0;
    Observation Refuel(long long litri);  // SetSerbatoio as the rules ask it
  } model_;
  Observation Modelled(const std::string& line);
  // Reads the record at `position`, moving past it; false at the end, or where the
  // records stop being the driver's.
  bool ReadRecord(std::string_view observations, std::size_t& position);
};

/// How a process the kit ran ended, as CMake's execute_process says it ("0", "1",
/// "Segmentation fault", "Process terminated due to timeout", ...), in Italian, with a
/// hint: the check's (`program` false) or the demonstration's.
[[nodiscard]] std::string Ending(std::string_view ending, int seconds, bool program);

/// The columns of the rules file's line for `rule`, split at its tabs; none when the
/// file has no such line.
[[nodiscard]] std::vector<std::string> RuleColumns(const std::string& rules_file,
                                                   std::string_view rule);

/// The plain form of a rule of two forms, and why this project prefers its own, from
/// the rules' list (regole.tsv).
struct PlainForm {
  std::string form;
  std::string why;
};
[[nodiscard]] PlainForm PlainFormOf(const std::string& rules_file, std::string_view rule);

/// The bytes of the file `path`, at most `limit` of them; `whole` false when there was
/// more. A link or anything but a regular file is read as missing.
struct FileBytes {
  bool found = false;
  std::string bytes;
  bool whole = true;
};
[[nodiscard]] FileBytes ReadFile(const std::string& path, std::size_t limit);

}  // namespace kit
