// The kit's harness: what every check needs whatever the learner's car looks like.
// Captures what the car writes, reads the car's state out of its report, runs the
// learner's program, and writes the Italian failure messages. Built once with the kit;
// rules.cpp, compiled against the learner's header, holds the checks themselves.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

/// The set of rules of this run: this project's, or the plain exercise's.
enum class Rules { kProgetto, kEsercizio };
[[nodiscard]] Rules RulesSet();

/// The learner's demonstration program and the transcript it must write.
[[nodiscard]] const std::string& ProgramPath();
[[nodiscard]] const std::string& TranscriptPath();

/// The calls a check made so far, as the learner would write them. Each call is also
/// written at once to standard error, so that the calls before a crash or a hang can be
/// shown by the script that ran the check.
class Calls {
public:
  void Add(std::string call);
  [[nodiscard]] const std::vector<std::string>& List() const { return calls_; }

private:
  std::vector<std::string> calls_;
};

/// A failed rule: thrown by a check, reported by the test that ran it.
struct Failure {
  std::string message;
};

/// Runs `call` with standard output (file descriptor 1, so std::cout, printf and puts
/// alike) sent to a temporary file, and returns the bytes written, at most 64 KiB.
[[nodiscard]] std::string Captured(const std::function<void()>& call);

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

/// Writes a note that a passing check shows too: which form of a rule the car follows.
void Note(std::string_view text);

/// The plain form of a rule of two forms, and why this project prefers its own, from
/// the rules' list (regole.tsv).
struct PlainForm {
  std::string form;
  std::string why;
};
[[nodiscard]] PlainForm PlainFormOf(std::string_view rule);

/// The learner's program, run with no input and its output read through a pipe.
struct Run {
  std::string output;  // at most 1 MiB; `truncated` when there was more
  bool truncated = false;
  bool timedOut = false;  // still running after the time given, so killed
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  std::string error;      // when it could not be started
};
[[nodiscard]] Run RunProgram(const std::string& path, int seconds);

/// The name of a signal, in Italian words: "accesso alla memoria non valido (SIGSEGV)".
[[nodiscard]] std::string SignalName(int signal);

}  // namespace kit
