#pragma once

// The history of the lines typed at the terminal, kept in a file that no end of the
// program can empty: each line is appended with one write, under a lock that every
// session of the program takes, so that lines typed in two sessions at once are all
// kept, in the order they were typed; when the file has grown to twice the lines it
// keeps, the newest are written to a new file that then replaces it in one rename. A
// file that is not a history is moved aside, and a new one begun. POSIX only.
//
// The file is libedit's own form: the line "_HiStOrY_V2_", then one line a line typed,
// with a space, a backslash and the control characters written as \ and three octal
// digits, as libedit's history(H_SAVE) writes and history(H_LOAD) reads it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automobile {

/// The lines a history file keeps; it is rewritten with these once it holds twice as many.
inline constexpr std::size_t kRigheDiCronologia = 1000;

/// What reading a history file gave.
struct Cronologia {
  std::vector<std::string> righe;  ///< the lines, oldest first, at most the newest `massimo`
  std::size_t righeNelFile{0};     ///< how many the file holds
  std::string nota;  ///< "" or one line (no line end) on a file moved aside or unreadable
};

/// Reads the history file `file` (none yet is an empty history). A file that is not a
/// history is renamed to `file`.corrotta (or .corrotta-2, ...), and `nota` says so.
[[nodiscard]] Cronologia LeggiCronologia(const std::string& file,
                                         std::size_t massimo = kRigheDiCronologia);

/// Appends `riga` to the history file, making it if there is none; then, where the
/// file holds more than twice `massimo` lines, keeps the newest `massimo`. Returns
/// whether the line was written.
bool AggiungiAllaCronologia(const std::string& file, std::string_view riga,
                            std::size_t massimo = kRigheDiCronologia);

/// A line as the file holds it, and back; nullopt for a line that no history holds.
[[nodiscard]] std::string CodificaRiga(std::string_view riga);
[[nodiscard]] std::optional<std::string> DecodificaRiga(std::string_view codificata);

}  // namespace automobile
