#pragma once

// Characters that a line may hold but that pass for another, or for nothing (a no-break
// space, a typographic quote, a dash): the parser names them by code point. Internal to
// the interpreter's library.

#include <string>
#include <string_view>

namespace automobile::interno {

/// A look-alike: its UTF-8 bytes, and what it is, in Italian.
struct Sosia {
  std::string_view utf8;
  std::string_view cosa;
};

/// The look-alike that `testo` starts with, or none.
[[nodiscard]] const Sosia* SosiaAllInizio(std::string_view testo);
/// The code point of a well-formed UTF-8 sequence of two or three bytes, as "U+00A0".
[[nodiscard]] std::string CodicePunto(std::string_view utf8);
/// A look-alike for a message: "U+00A0 (uno spazio che non si vede)".
[[nodiscard]] std::string Nomina(const Sosia& sosia);

}  // namespace automobile::interno
