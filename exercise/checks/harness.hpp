// The judge's harness: what every check needs whatever the learner's car looks like.
// Plans the calls of a rule, reads back what the driver observed (protocol.hpp), reads
// the car's state out of its report, and writes the Italian failure messages. Built
// with the kit alone, never with the learner's code; rules.cpp holds the checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

/// Why a rule failed, as the judge's verdict document names it: decided where the
/// failure is found, never read back from its message.
enum class Cause {
  kWrong,          // the car answered, and not as the rule asks
  kTimeout,        // the check's process ran out of its time
  kCrash,          // it ended by a signal, or the demonstration by an exit code not 0
  kEarlyExit,      // it exited before the end of the plan
  kOutputTooLong,  // what it wrote passed the kit's limit
  kMalformed,      // the observations are not the kit's records of the plan
  kIncomplete,     // the observations stop before the driver's "fine"
  kMissingMember,  // the car lacks a member the rule needs, or has it in another form
};
/// The cause's word in the verdict document ("wrong", "timeout", "early-exit", ...).
[[nodiscard]] std::string_view CauseName(Cause cause);

/// A failed rule: thrown by a check, reported by the judge. `message` is the whole text
/// shown; the rest are its parts, as data, for the verdict document.
struct Failure {
  explicit Failure(std::string text, Cause why = Cause::kWrong)
      : message(std::move(text)), cause(why) {}
  std::string message;
  Cause cause;
  std::vector<std::string> calls;  // the calls that led there, as the learner writes them
  std::optional<std::string> expected;
  std::optional<std::string> got;
  std::optional<std::string> hint;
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

/// What a failure that compares no text shows: a message, a hint and its cause.
struct Explanation {
  std::string_view message;
  std::string_view hint;
  Cause cause = Cause::kWrong;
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

  /// Makes the call `line` (a line of the plan, protocol.hpp), shown to the learner as
  /// `shown`, and returns what it did. Throws Stopped when the driver stopped there (or
  /// its records stop being the kit's), Thrown when the call threw.
  Observation Call(const std::string& line, const std::string& shown = "");
  [[nodiscard]] bool Planning() const { return planning_; }
  /// Whether the car has `member` (a word of protocol.hpp); every member while planning,
  /// and while the driver has not named them.
  [[nodiscard]] bool Has(std::string_view member) const;
  [[nodiscard]] const std::vector<std::string>& Plan() const { return plan_; }
  /// What a Stopped check shows: why the observations ran out, given how the driver
  /// ended (`ending`, as the runner saw it) and the seconds it had; its hint apart.
  struct Why {
    std::string text;
    std::string hint;
    Cause cause;
  };
  [[nodiscard]] Why WhyStopped(std::string_view ending, int seconds) const;
  /// The failure of a check whose every call came back, when the observations were not
  /// a whole run of the plan: records the kit does not know after the last one, or no
  /// "fine" (the driver stopped after its last call). Nothing when they were whole.
  [[nodiscard]] std::optional<Failure> Unfinished(std::string_view ending, int seconds) const;
  /// What the car wrote in the last call that came back, when it was a call (not a
  /// throw) and the check has not stopped since.
  [[nodiscard]] const std::optional<std::string>& LastWritten() const { return last_written_; }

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
  std::vector<std::string> shown_;  // the calls made so far, as the learner writes them
  std::optional<std::string> last_written_;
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
  // Whether a record's first line, `words`, is one the driver writes at this place.
  bool InPlace(const std::vector<std::string_view>& words);
  // The size `word` holds, when it is one a record may hold.
  std::optional<std::size_t> Bytes(std::string_view word);
  // Reads the record's kind, result and sizes (of what the call wrote, of the new car's
  // report) from its first line.
  struct Sizes {
    std::size_t written = 0;
    std::size_t report = 0;
  };
  bool Head(const std::vector<std::string_view>& words, Record& record, Sizes& sizes);
};

/// How a process the kit ran ended, as its caller saw it: "exit:N", "signal:N" or
/// "timeout", or as CMake's execute_process says it ("0", "1", "Segmentation fault",
/// "Process terminated due to timeout", ...). Returns the second form, which the
/// judge's wording reads: "exit:N" is "N", "signal:N" the name execute_process gives
/// the signal, "timeout" stays. Anything else is kept as it came.
[[nodiscard]] std::string NormalEnding(std::string_view ending);
/// The cause of a check that stopped before the end of its plan, from its normal ending:
/// a timeout, an exit (early-exit), a signal (crash); none told, incomplete.
[[nodiscard]] Cause CauseOfEnding(std::string_view ending);
/// How a process the kit ran ended (a normal ending), in Italian, with a hint: the
/// check's (`program` false) or the demonstration's.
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
