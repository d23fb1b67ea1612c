#pragma once

// How automobile-guida reads a line from a stream (standard input or a FILE): whole, up
// to its line end, and never more than the longest line the interpreter takes. A line
// ends at a line feed (LF), a carriage return (CR, as old Macs wrote), or the two (CR
// LF, as Windows writes), so that a file reads the same from whatever system wrote it.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace automobile {

/// The key that ends the input on this platform's terminal, as the banner names it.
#ifdef _WIN32
inline constexpr std::string_view kTastoDiFine = "Ctrl-Z e poi Invio";
#else
inline constexpr std::string_view kTastoDiFine = "Ctrl-D";
#endif

/// How a line read with LettoreDiRighe ended.
enum class Lettura {
  kRiga,         ///< a line, in `riga`
  kTroppoLunga,  ///< a line longer than kLunghezzaMassimaRiga, read to its end and dropped
  kFine,         ///< no more input
  kErrore,       ///< the input could not be read (the stream is bad)
  kAnnullata,    ///< a line cancelled with Ctrl-C on a terminal (Terminale only)
};

/// The lines of a stream, one at a time.
class LettoreDiRighe {
public:
  explicit LettoreDiRighe(std::istream& ingresso) : ingresso_{ingresso} {}

  /// Reads the next line, up to its line end (not kept), holding at most
  /// kLunghezzaMassimaRiga bytes of it and a block of what follows, so that no input
  /// makes it hold more; a last line without a line end is a line too. Reads no more
  /// of the stream than is there to read, so that a line from a pipe is run as soon as
  /// it arrives. Throws nothing of the stream's own unless `ingresso` was set to throw
  /// on badbit.
  Lettura Leggi(std::string& riga);

  /// Takes up the stream again after an end that was not one: a Windows console's read
  /// that Ctrl-C broke off ends as the input's end would. What was held of the line being
  /// typed is dropped with it.
  void Riprendi();

private:
  // The next line of what is held, or the end; nullopt where more must be read first.
  std::optional<Lettura> Prendi(std::string& riga);
  // Reads a block more, or notes the stream's end; false where it cannot be read.
  bool Riempi();

  std::istream& ingresso_;
  std::string attesa_;  // bytes read and not yet handed out, from inizio_
  std::size_t inizio_{0};
  bool dopoCr_{false};       // the last line ended at a CR: an LF right after it is its end too
  bool troppoLunga_{false};  // the line being read is over the limit, and none of it held
  bool finito_{false};       // the stream has no more
};

}  // namespace automobile
