#pragma once

// The language of automobile-guida: the car's own member-function calls, one a line,
// as a learner writes them in C++, and the few words that drive the session. The
// parser and the interpreter read and write no stream of the program's: a line goes
// in, and what to write comes out. A front end (the terminal's automobile-guida, a page
// in a browser) makes a Sessione, and for each line it reads calls Esegui, writes the
// result's `uscita` to standard output, FineRigaPrimaDellInvito where it is interactive,
// and RigaDiErrore for its `errore`; TestoBenvenuto and kInvito are what it shows before.

#include "automobile/automobile.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace automobile {

/// The longest line that is read, in bytes; a longer one is refused as a whole.
inline constexpr std::size_t kLunghezzaMassimaRiga = 4096;

/// What a line asks for.
enum class Chiamata {
  kNiente,        ///< a blank line or a comment
  kNuovaAuto,     ///< Automobile("Marca1", "giallo", 1200), or Automobile a(...)
  kSetSerbatoio,  ///< SetSerbatoio(litri)
  kGetSerbatoio,  ///< GetSerbatoio()
  kSaliMarcia,    ///< SaliMarcia()
  kScalaMarcia,   ///< ScalaMarcia()
  kAvviaMotore,   ///< AvviaMotore()
  kMostraStato,   ///< MostraStato()
  kAiuto,         ///< aiuto, help, ?
  kEsci,          ///< esci, exit, quit
};

/// A line as the parser read it: the call and its arguments, or why it was refused.
struct Analisi {
  Chiamata chiamata{Chiamata::kNiente};
  std::string marca;       ///< the new car's brand
  std::string colore;      ///< the new car's colour
  std::int32_t numero{0};  ///< the new car's number, or SetSerbatoio's litres
  std::string voce;        ///< the call that `aiuto NOME` asks about, or ""
  std::string errore;      ///< empty for a good line; else one Italian sentence
};

/// Parses one line (without its line end). Never throws on any input but bad_alloc.
[[nodiscard]] Analisi Analizza(std::string_view riga);

/// What one line gave: the text for standard output and, for a bad line, the error.
struct Esito {
  std::string uscita;  ///< the car's text, the value a call returned, or the help
  std::string errore;  ///< empty, or the error: one sentence, no line number, no line end
  std::string nota;    ///< empty, or a note for standard error that is no error
  bool esci{false};    ///< the line asked to end the session
};

struct Cruscotto;

/// The car being driven and the brand and colour text it refers to. Starts as the
/// demonstration's car, Automobile("Marca1", "giallo", 1200). The car refers to the
/// session's own text, so a session is neither copied nor moved.
class Sessione {
public:
  Sessione() = default;
  Sessione(const Sessione&) = delete;
  Sessione& operator=(const Sessione&) = delete;
  Sessione(Sessione&&) = delete;
  Sessione& operator=(Sessione&&) = delete;
  ~Sessione() = default;

  /// The car, to read its state.
  [[nodiscard]] const Automobile& Macchina() const noexcept { return macchina; }

private:
  friend Esito Esegui(std::string_view riga, Sessione& sessione);
  friend Cruscotto LeggiCruscotto(const Sessione& sessione);

  static constexpr std::int32_t kNumeroIniziale = 1200;  // the demonstration's car's

  std::string marca{"Marca1"};
  std::string colore{"giallo"};
  Automobile macchina{marca, colore, kNumeroIniziale};
  std::stringbuf testoDellaMacchina;  // what the car writes during one call
  bool primaRiga{true};               // no line has been run yet
  bool trascrizione{false};           // a line began with the prompt: a console's transcript
};

/// Runs one line on the session's car and returns what to write. A bad line leaves the
/// car as it was. A console's transcript runs as its calls: a line that begins with the
/// prompt ("> SaliMarcia()") is the call after it, and once one has (or the console's
/// banner has begun the text), a line without it that is no call is an answer, and is
/// skipped; the first such line's Esito has a `nota` that says so. A byte order mark (U+FEFF)
/// before the session's first line is skipped, as an editor may write one at the start of a file.
/// The car writes to std::cout; for the call its text is caught, and std::cout is left as it was,
/// its state included.
[[nodiscard]] Esito Esegui(std::string_view riga, Sessione& sessione);

/// The car's state, as a picture of it shows it.
struct Cruscotto {
  std::int32_t marcia{0};  ///< 0 (neutral) to 5
  std::int32_t litri{0};   ///< 0 to 45
  bool motoreAcceso{false};
};

/// The state of the session's car, read from its own report (MostraStato), which is
/// caught as Esegui catches it: the car has no other way to tell its gear and engine.
[[nodiscard]] Cruscotto LeggiCruscotto(const Sessione& sessione);

/// The list of calls that `aiuto` writes, one a line, in Italian.
[[nodiscard]] std::string_view TestoAiuto() noexcept;

/// This program's version, as --version and the banner write it ("1.0.0").
[[nodiscard]] std::string_view Versione() noexcept;

/// The one line shown before the first prompt: how to get help and how to end. The end
/// is `esci`, and `tastoDiFine` too where it is not empty (the terminal's Ctrl-D).
[[nodiscard]] std::string TestoBenvenuto(std::string_view tastoDiFine);

/// The prompt, written before each line a console reads.
inline constexpr std::string_view kInvito = "> ";

/// What a console writes after a line's output and before its error or the next
/// prompt: a line end where the car's text ends without one ("Sei in quinta marcia"),
/// else nothing. A script writes nothing there, so its output is the car's own.
[[nodiscard]] std::string_view FineRigaPrimaDellInvito(const Esito& esito) noexcept;

/// A bad line's error as the console shows it: "riga N: " before it, a line end after.
[[nodiscard]] std::string RigaDiErrore(std::uint64_t numeroRiga, std::string_view errore);

/// The error for a line longer than kLunghezzaMassimaRiga, which the reader drops.
[[nodiscard]] std::string ErroreRigaTroppoLunga();

}  // namespace automobile
