#pragma once

// How automobile-guida reads a line from a stream (standard input or a FILE): whole, up
// to its line end, and never more than the longest line the interpreter takes.

#include <iosfwd>
#include <string>
#include <string_view>

namespace automobile {

/// The key that ends the input on this platform's terminal, as the banner names it.
#ifdef _WIN32
inline constexpr std::string_view kTastoDiFine = "Ctrl-Z e poi Invio";
#else
inline constexpr std::string_view kTastoDiFine = "Ctrl-D";
#endif

/// How a line read with LeggiRiga ended.
enum class Lettura {
  kRiga,         ///< a line, in `riga`
  kTroppoLunga,  ///< a line longer than kLunghezzaMassimaRiga, read to its end and dropped
  kFine,         ///< no more input
  kErrore,       ///< the input could not be read (the stream is bad)
};

/// Reads the next line, up to '\n' (not kept), holding at most kLunghezzaMassimaRiga
/// bytes of it, so that no input makes it hold more. Throws nothing of the stream's own
/// unless `ingresso` was set to throw on badbit.
Lettura LeggiRiga(std::istream& ingresso, std::string& riga);

}  // namespace automobile
