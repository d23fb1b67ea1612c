#pragma once

// Reading the lines typed at a terminal, on a POSIX system: with line editing and a
// history kept in the user's home where the build has libedit, else as the terminal's
// own line discipline hands each line over. Either way Ctrl-C cancels the line being
// typed rather than ending the program, as in Python's console.

#include "guida/lettura.hpp"

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

struct editline;
struct history;

namespace automobile {

/// Whether this build edits lines through libedit (found at configure time).
#ifdef AUTOMOBILE_CON_LIBEDIT
inline constexpr bool kConLibedit = true;
#else
inline constexpr bool kConLibedit = false;
#endif

/// The history file's name, in the user's home, as Python keeps ~/.python_history.
inline constexpr std::string_view kFileCronologia = ".automobile_guida_history";

/// The lines typed at the terminal on standard input, each after the prompt, on
/// standard error. For as long as it lives, SIGINT (Ctrl-C) cancels the line being
/// typed; the signal's handling before is given back at its end.
class Terminale {
public:
  /// With `modifica` (both standard input and standard error are the terminal) and
  /// libedit, lines are edited, and their history is read from and kept in
  /// `cronologia` (none where it is empty).
  Terminale(bool modifica, std::string cronologia);
  ~Terminale();
  Terminale(const Terminale&) = delete;
  Terminale& operator=(const Terminale&) = delete;
  Terminale(Terminale&&) = delete;
  Terminale& operator=(Terminale&&) = delete;

  /// Shows the prompt and reads the next line into `riga`, without its line end; a line
  /// longer than kLunghezzaMassimaRiga is dropped whole, as LettoreDiRighe drops it.
  Lettura Leggi(std::string& riga);

  /// Whether nothing had been typed of the line that the last kAnnullata cancelled;
  /// false where that cannot be known (without line editing the terminal holds the line).
  [[nodiscard]] bool AnnullataVuota() const noexcept { return annullataVuota_; }

  /// How many lines the last kAnnullata dropped, the one being typed and those of a
  /// paste waiting to be read, where some of a paste were; else 0.
  [[nodiscard]] std::size_t RigheScartate() const noexcept { return righeScartate_; }

  /// Whether lines are edited through libedit.
  [[nodiscard]] bool Modifica() const noexcept { return editor_ != nullptr; }

private:
  // What Ctrl-C dropped: the lines whole, and whether a line had begun after them.
  struct Scartate {
    std::size_t intere{0};
    bool inCorso{false};
  };
  Scartate ScartaInAttesa();
  Lettura LeggiSemplice(std::string& riga);
  Lettura PrendiRiga(std::string& riga, bool conFineRiga);
  Lettura LeggiConEditor(std::string& riga);

  struct sigaction primaSigint_ {};
  termios terminaleDiPrima_{};
  bool terminaleImpostato_{false};
  std::size_t righeScartate_{0};
  std::string cronologia_;
  std::string attesa_;       // bytes read past the last line's end (plain reading)
  bool troppoLunga_{false};  // the line being read is over the limit (plain reading)
  bool annullataVuota_{false};
  editline* editor_{nullptr};
  history* storia_{nullptr};
};

/// The history file, $HOME/.automobile_guida_history, or "" where HOME is not set.
[[nodiscard]] std::string FileCronologia();

}  // namespace automobile
