// automobile-guida in a browser page: the functions that the page's script calls to run
// one line on the session's car and to read what it gave and the car's state. The page
// counts the lines, writes the prompt and keeps the history; everything the car and the
// interpreter say comes from the same library as the terminal program's.

#include "interprete/interprete.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <emscripten/emscripten.h>

namespace {

using namespace std::string_view_literals;

// The session and what its last line gave, which the page reads back through the
// functions below until it runs the next line.
struct Pagina {
  std::optional<automobile::Sessione> sessione;
  automobile::Esito esito;
  std::string rifiuto;  // the car's refusal in the last line's text, or ""
  std::int32_t marcia{0};
  bool motoreAcceso{false};
};

Pagina& LaPagina() {
  static Pagina pagina;
  if (!pagina.sessione) {
    pagina.sessione.emplace();
  }
  return pagina;
}

// The number after `etichetta` in the car's own account of its state, or 0.
std::int32_t NumeroDopo(std::string_view testo, std::string_view etichetta) {
  const std::size_t inizio = testo.find(etichetta);
  std::int32_t numero = 0;
  if (inizio != std::string_view::npos) {
    const std::string_view resto = testo.substr(inizio + etichetta.size());
    std::from_chars(resto.data(), resto.data() + resto.size(), numero);
  }
  return numero;
}

// The car tells its gear and engine only through MostraStato, so the page reads them
// there: the picture shows what the car itself says.
void LeggiStato(Pagina& pagina) {
  std::stringbuf testo;
  std::streambuf* const prima = std::cout.rdbuf(&testo);
  pagina.sessione->Macchina().MostraStato();
  std::cout.rdbuf(prima);
  const std::string stato = testo.str();
  pagina.marcia = NumeroDopo(stato, "\nmarcia = "sv);
  pagina.motoreAcceso = stato.find("\nMotore acceso\n"sv) != std::string::npos;
}

// The car's refusal in what a call wrote: the gears' whole text, or the line that
// SetSerbatoio writes before the value it returns; "" for every other call.
std::string Rifiuto(automobile::Chiamata chiamata, std::string_view uscita) {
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

extern "C" {

/// Runs one line (its `lunghezza` bytes, without the line end) on the session's car.
EMSCRIPTEN_KEEPALIVE void guida_esegui(const char* riga, std::size_t lunghezza) {
  Pagina& pagina = LaPagina();
  const std::string_view testo{riga, lunghezza};
  pagina.esito = {};
  pagina.rifiuto.clear();
  if (lunghezza > automobile::kLunghezzaMassimaRiga) {
    pagina.esito.errore = automobile::ErroreRigaTroppoLunga();
  } else {
    pagina.esito = automobile::Esegui(testo, *pagina.sessione);
    if (pagina.esito.errore.empty()) {
      pagina.rifiuto = Rifiuto(automobile::Analizza(testo).chiamata, pagina.esito.uscita);
    }
  }
  LeggiStato(pagina);
}

/// A new session, with the demonstration's car.
EMSCRIPTEN_KEEPALIVE void guida_ricomincia() {
  Pagina& pagina = LaPagina();
  pagina.sessione.reset();
  pagina.sessione.emplace();
  pagina.esito = {};
  pagina.rifiuto.clear();
  LeggiStato(pagina);
}

/// The last line's text for standard output, and its length in bytes.
EMSCRIPTEN_KEEPALIVE const char* guida_uscita() { return LaPagina().esito.uscita.c_str(); }
EMSCRIPTEN_KEEPALIVE std::size_t guida_uscita_byte() { return LaPagina().esito.uscita.size(); }
/// The last line's error, without its line number, or "".
EMSCRIPTEN_KEEPALIVE const char* guida_errore() { return LaPagina().esito.errore.c_str(); }
EMSCRIPTEN_KEEPALIVE std::size_t guida_errore_byte() { return LaPagina().esito.errore.size(); }
/// 1 when the last line asked to end the session.
EMSCRIPTEN_KEEPALIVE int guida_esci() { return LaPagina().esito.esci ? 1 : 0; }
/// The car's refusal in the last line's text, or "".
EMSCRIPTEN_KEEPALIVE const char* guida_rifiuto() { return LaPagina().rifiuto.c_str(); }

/// The car's state after the last line: gear, litres, engine.
EMSCRIPTEN_KEEPALIVE int guida_marcia() { return LaPagina().marcia; }
EMSCRIPTEN_KEEPALIVE double guida_litri() { return LaPagina().sessione->Macchina().GetSerbatoio(); }
EMSCRIPTEN_KEEPALIVE int guida_motore() { return LaPagina().motoreAcceso ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int guida_litri_massimi() { return automobile::Automobile::kLivelloMassimo; }
EMSCRIPTEN_KEEPALIVE int guida_marcia_massima() { return automobile::Automobile::kMarciaMassima; }

/// The line shown before the first prompt.
EMSCRIPTEN_KEEPALIVE const char* guida_benvenuto() {
  static const std::string testo{automobile::TestoBenvenuto()};
  return testo.c_str();
}

}  // extern "C"
