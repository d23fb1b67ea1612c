// automobile-guida in a browser page: the functions that the page's script calls to run
// one line on the session's car and to read what it gave and the car's state. The page
// counts the lines and keeps the history; every word it shows of the car's and the
// interpreter's comes from the same library as the terminal program's.

#include "interprete/interprete.hpp"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The session and what its last line gave, which the page reads back through the
// functions below until it runs the next line.
struct Pagina {
  std::optional<automobile::Sessione> sessione;
  automobile::Esito esito;
  std::string rigaDiErrore;  // the error with its "riga N: " and line end, or ""
  std::string rigaDiNota;    // the note, the same way, or ""
  std::string rifiuto;       // the last line's refusal, "riga N: ..." as for an error, or ""
  automobile::Cruscotto cruscotto{};
  std::string stato;       // the car's MostraStato, whose words the picture shows
  std::uint64_t righe{0};  // the lines run, as the terminal program counts them
  bool nuovaAuto{false};   // the last line made a new car
};

// Reads the car's state: its figures, and its own account of them, caught from
// std::cout, which is left as it was.
void LeggiStato(Pagina& pagina) {
  pagina.cruscotto = automobile::LeggiCruscotto(*pagina.sessione);
  std::stringbuf testo;
  std::streambuf* const prima = std::cout.rdbuf(&testo);
  pagina.sessione->Macchina().MostraStato();
  std::cout.rdbuf(prima);
  pagina.stato = testo.str();
}

Pagina& LaPagina() {
  static Pagina pagina;
  if (!pagina.sessione) {
    pagina.sessione.emplace();
    LeggiStato(pagina);
  }
  return pagina;
}

// The car's refusal in what a call wrote: the gears' whole text, or the line that
// SetSerbatoio writes before the value it returns; "" for every other call.
std::string RifiutoDellAuto(automobile::Chiamata chiamata, std::string_view uscita) {
  switch (chiamata) {
    case automobile::Chiamata::kSaliMarcia:
    case automobile::Chiamata::kScalaMarcia:
      return std::string{uscita};
    case automobile::Chiamata::kSetSerbatoio: {
      const std::size_t fine = uscita.find('\n');
      return fine == std::string_view::npos || fine + 1 == uscita.size()
                 ? std::string{}
                 : std::string{uscita.substr(0, fine + 1)};
    }
    default:
      return {};
  }
}

}  // namespace

// Kept and exported by the link's EXPORTED_FUNCTIONS (web/CMakeLists.txt), which lists
// each of them: nothing here is emscripten's own, so the file builds anywhere.
extern "C" {

/// Runs the next line of the session (its `lunghezza` bytes, without the line end) on
/// the session's car.
void guida_esegui(const char* riga, std::size_t lunghezza) {
  Pagina& pagina = LaPagina();
  const std::uint64_t numero = ++pagina.righe;
  const std::string_view testo{riga, lunghezza};
  pagina.esito = automobile::Esegui(testo, *pagina.sessione);
  pagina.nuovaAuto = false;
  pagina.rigaDiErrore.clear();
  pagina.rifiuto.clear();
  pagina.rigaDiNota = pagina.esito.nota.empty()
                          ? std::string{}
                          : automobile::RigaDiErrore(numero, pagina.esito.nota);
  if (!pagina.esito.errore.empty()) {
    pagina.rigaDiErrore = automobile::RigaDiErrore(numero, pagina.esito.errore);
    pagina.rifiuto = pagina.rigaDiErrore;
  } else if (lunghezza <= automobile::kLunghezzaMassimaRiga) {
    const automobile::Chiamata chiamata = automobile::Analizza(testo).chiamata;
    pagina.nuovaAuto = chiamata == automobile::Chiamata::kNuovaAuto;
    std::string rifiuto = RifiutoDellAuto(chiamata, pagina.esito.uscita);
    // Without the car's trailing space and line end ("...livello massimo \n").
    while (!rifiuto.empty() && (rifiuto.back() == '\n' || rifiuto.back() == ' ')) {
      rifiuto.pop_back();
    }
    if (!rifiuto.empty()) {
      pagina.rifiuto = automobile::RigaDiErrore(numero, rifiuto);
    }
  }
  LeggiStato(pagina);
}

/// A new session, with the demonstration's car.
void guida_ricomincia() {
  Pagina& pagina = LaPagina();
  pagina.sessione.reset();
  pagina.sessione.emplace();
  pagina.esito = {};
  pagina.righe = 0;
  pagina.rigaDiErrore.clear();
  pagina.rigaDiNota.clear();
  pagina.rifiuto.clear();
  LeggiStato(pagina);
}

/// The last line's text for standard output, and its length in bytes.
const char* guida_uscita() { return LaPagina().esito.uscita.c_str(); }
std::size_t guida_uscita_byte() { return LaPagina().esito.uscita.size(); }
/// What a console writes after that text, before the next prompt: a line end, or "".
const char* guida_fine_riga() {
  return automobile::FineRigaPrimaDellInvito(LaPagina().esito).data();
}
/// The last line's error as standard error gets it, "riga N: ..." and a line end, or "".
const char* guida_errore() { return LaPagina().rigaDiErrore.c_str(); }
std::size_t guida_errore_byte() { return LaPagina().rigaDiErrore.size(); }
/// The last line's note (a transcript pasted), "riga N: ..." and a line end, or "".
const char* guida_nota() { return LaPagina().rigaDiNota.c_str(); }
/// 1 when the last line made a new car, whose picture has no refusal yet.
int guida_nuova_auto() { return LaPagina().nuovaAuto ? 1 : 0; }
/// 1 when the last line asked to end the session.
int guida_esci() { return LaPagina().esito.esci ? 1 : 0; }
/// The last line's refusal: the car's, or the error of a line it could not run; or "".
const char* guida_rifiuto() { return LaPagina().rifiuto.c_str(); }

/// The car's state after the last line: gear, litres, engine; and the gauges' ends.
int guida_marcia() { return LaPagina().cruscotto.marcia; }
int guida_litri() { return LaPagina().cruscotto.litri; }
int guida_motore() { return LaPagina().cruscotto.motoreAcceso ? 1 : 0; }
/// The car's own account of that state, MostraStato's four lines.
const char* guida_stato() { return LaPagina().stato.c_str(); }
int guida_litri_massimi() { return automobile::Automobile::kLivelloMassimo; }
int guida_marcia_massima() { return automobile::Automobile::kMarciaMassima; }

/// The prompt, and the line shown before the first one.
const char* guida_invito() { return automobile::kInvito.data(); }
const char* guida_benvenuto() {
  static const std::string testo{automobile::TestoBenvenuto("")};
  return testo.c_str();
}

}  // extern "C"
