// The checks of the car's rules, R01 to R13 (R14, the demonstration, is the judge's own:
// it compares a program's output, not a car's calls).
#pragma once

#include <string>
#include <string_view>

#include "harness.hpp"

namespace kit {

/// One check's run: the session that plans or judges its calls, the set of rules, the
/// rules' list, the draw of its values, how the driver ended and the notes a passing
/// check shows (which form of a rule of two forms the car follows).
struct Check {
  Session& session;
  Rules rules;
  std::string rules_file;
  Draw draw;
  std::string ending;
  int seconds = 0;
  std::string notes;
};

/// Whether the kit has a check for `rule` (R01 to R14).
[[nodiscard]] bool IsRule(std::string_view rule);

/// Runs the check of `rule`, R01 to R13: returns when the rule holds, throws Failure
/// with the message when it does not.
void RunRule(std::string_view rule, Check& check);

}  // namespace kit
