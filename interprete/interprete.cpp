// Running a line of automobile-guida's language on the session's car, and the texts
// that every front end shows around it.

#include "interprete/interprete.hpp"

#include "interprete/cattura.hpp"
#include "interprete/testo.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <utility>

#ifndef AUTOMOBILE_VERSIONE
// Used when the build defines no version. Whatever the build defines must be a string literal too,
// since Versione joins it to ""sv.
#define AUTOMOBILE_VERSIONE "?"
#endif

namespace automobile {

using namespace std::string_view_literals;
using interno::Intero;

namespace {

// How the banner begins, and so a transcript of the console.
constexpr std::string_view kNomeDelProgramma = "automobile-guida ";

// The litres in the tank as `std::cout << litri` writes them: the car takes whole litres
// only, and holds from 0 to 45 of them, so they are a whole number, with no point.
std::string Litri(double litri) { return Intero(static_cast<std::uint64_t>(litri)); }

// std::cout << a.GetSerbatoio() (and a << std::endl after it): sets `riga` to the call
// alone, and returns whether it was so written.
bool TogliCout(std::string_view& riga) {
  // Trims spaces and tabs at both ends, and semicolons at the back only, so "a.GetSerbatoio() ;"
  // becomes "a.GetSerbatoio()". Blank text gives an empty view.
  const auto senzaSpazi = [](std::string_view testo) {
    const std::size_t inizio = testo.find_first_not_of(" \t");
    const std::size_t fine = testo.find_last_not_of(" \t;");
    return inizio == std::string_view::npos ? std::string_view{}
                                            : testo.substr(inizio, fine + 1 - inizio);
  };
  std::string_view testo = senzaSpazi(riga);
  bool trovato = false;
  for (const std::string_view cout : {"std::cout"sv, "cout"sv}) {
    // Once one spelling has matched, `testo` is already cut; without the test on `trovato`,
    // "std::cout << cout << x" would lose a second prefix on the next turn.
    if (!trovato && testo.substr(0, cout.size()) == cout) {
      const std::string_view resto = senzaSpazi(testo.substr(cout.size()));
      if (resto.substr(0, 2) == "<<") {
        testo = senzaSpazi(resto.substr(2));
        trovato = true;
      }
    }
  }
  if (!trovato) {
    return false;
  }
  // The first "<<" is gone by now, so this finds the last one left. Its right side is dropped only
  // if it is a line end: "a.GetSerbatoio() << std::endl" leaves the call, while "a.GetSerbatoio()
  // << 5" stays whole and the parser refuses it.
  const std::size_t ultimo = testo.rfind("<<");
  if (ultimo != std::string_view::npos) {
    const std::string_view fine = senzaSpazi(testo.substr(ultimo + 2));
    if (fine == "std::endl" || fine == "endl" || fine == R"('\n')" || fine == R"("\n")") {
      testo = senzaSpazi(testo.substr(0, ultimo));
    }
  }
  riga = testo;
  return true;
}

// The lines of TestoAiuto for the call `voce`, into esito.uscita; or, for no such call,
// the error, and false.
bool AiutoDi(std::string_view voce, Esito& esito) {
  const std::string_view testo = TestoAiuto();
  // The newline and two spaces tie the match to the start of a help line, and the "(" or space
  // added below ties it to a whole name: "SaliMarcia" is found, "Sali" and "Marcia" are not. The
  // space is for words listed without parentheses, such as esci.
  const std::string inizio = "\n  " + std::string{voce};
  std::size_t dove = testo.find(inizio + "(");
  if (dove == std::string_view::npos) {
    dove = testo.find(inizio + " ");
  }
  if (dove == std::string_view::npos) {
    esito.errore = "aiuto: " + std::string{voce} +
                   " non è una chiamata dell'auto; scrivi aiuto per l'elenco delle chiamate";
    return false;
  }
  const std::size_t fine = testo.find('\n', dove + 1);
  // Starts past the newline that was matched; the length fine - dove takes in the line's own
  // closing newline.
  esito.uscita = std::string{testo.substr(dove + 1, fine - dove)};
  return true;
}

}  // namespace

// Peels off what a paste may put before a call, from the outside in: byte order mark, prompt,
// "std::cout <<". The rest is parsed, and only a line without error reaches the car, so a refused
// one leaves the car as it was.
Esito Esegui(std::string_view riga, Sessione& sessione) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";  // U+FEFF in UTF-8
  if (sessione.primaRiga && riga.substr(0, kBom.size()) == kBom) {
    riga.remove_prefix(kBom.size());
  }
  // Cleared whatever the line holds: later in the session the mark is no longer skipped.
  sessione.primaRiga = false;
  Esito esito;
  // A transcript of the console, pasted back: its banner, its prompts, its answers.
  const bool conInvito = riga.substr(0, kInvito.size()) == kInvito || riga == kInvito.substr(0, 1);
  const bool benvenuto = riga.substr(0, kNomeDelProgramma.size()) == kNomeDelProgramma;
  // `trascrizione` stays set for the rest of the session, so this note is given once.
  if ((conInvito || benvenuto) && !sessione.trascrizione) {
    sessione.trascrizione = true;
    esito.nota =
        "una trascrizione della console: eseguo le chiamate dopo l'invito \"> \" e salto le "
        "risposte, le righe senza";
  }
  if (benvenuto) {
    return esito;
  }
  if (conInvito) {
    // The line may be the bare ">", shorter than the whole prompt, and remove_prefix past the end
    // is undefined.
    riga.remove_prefix(std::min(riga.size(), kInvito.size()));
  }
  std::string_view chiamata = riga;
  if (TogliCout(chiamata)) {
    riga = chiamata;
    esito.nota = "std::cout << non serve: la console mostra già il valore di una chiamata";
  }
  Analisi analisi = Analizza(riga);
  if (!analisi.errore.empty()) {
    // Once a prompt or a banner has been seen, a line without prompt that does not parse is
    // dropped silently; before that, the same line is reported as an error.
    if (sessione.trascrizione && !conInvito) {
      return esito;  // an answer of the transcript's
    }
    esito.errore = std::move(analisi.errore);
    return esito;
  }
  {
    // From here to the end of the block, std::cout writes into the session's buffer. Values the
    // console shows itself go there by sputn, so they follow in order what the car printed during
    // the call.
    const Cattura cattura{sessione.testoDellaMacchina};
    Automobile& macchina = sessione.macchina;
    switch (analisi.chiamata) {
      case Chiamata::kNiente:
        break;
      case Chiamata::kNuovaAuto:
        // The strings move into the session first because the car is then built from the session's
        // copies; `analisi` ends with this function.
        sessione.marca = std::move(analisi.marca);
        sessione.colore = std::move(analisi.colore);
        macchina = Automobile{sessione.marca, sessione.colore, analisi.numero};
        break;
      case Chiamata::kSetSerbatoio: {
        const int risultato = macchina.SetSerbatoio(analisi.numero);
        // The counts include the newline: 2 for "0\n", 3 for "-1\n". Any result other than 0 is
        // shown as -1.
        sessione.testoDellaMacchina.sputn(risultato == 0 ? "0\n" : "-1\n", risultato == 0 ? 2 : 3);
        break;
      }
      case Chiamata::kGetSerbatoio: {
        const std::string valore = Litri(macchina.GetSerbatoio()) + "\n";
        sessione.testoDellaMacchina.sputn(valore.data(),
                                          static_cast<std::streamsize>(valore.size()));
        break;
      }
      case Chiamata::kSaliMarcia:
        macchina.SaliMarcia();
        break;
      case Chiamata::kScalaMarcia:
        macchina.ScalaMarcia();
        break;
      case Chiamata::kAvviaMotore:
        macchina.AvviaMotore();
        break;
      case Chiamata::kMostraStato:
        macchina.MostraStato();
        break;
      case Chiamata::kAiuto:
        if (analisi.voce.empty()) {
          esito.uscita = TestoAiuto();
        } else if (!AiutoDi(analisi.voce, esito)) {
          return esito;
        }
        break;
      case Chiamata::kEsci:
        esito.esci = true;
        break;
    }
  }
  // Appended, as aiuto may already have filled `uscita`. The buffer is emptied next, or the
  // following line would show this text again.
  esito.uscita += sessione.testoDellaMacchina.str();
  sessione.testoDellaMacchina.str({});
  return esito;
}

// AiutoDi searches this text, so a call's line must keep its two leading spaces and its name
// followed at once by "(" or a space.
std::string_view TestoAiuto() noexcept {
  return "Le chiamate, una per riga, come in C++ (il ; alla fine si può omettere):\n"
         "  Automobile(\"Marca1\", \"giallo\", 1200)  un'auto nuova: marca, colore, numero\n"
         "  SetSerbatoio(5)   aggiunge litri (toglie, se negativi); mostra 0, o -1 se rifiuta\n"
         "  GetSerbatoio()    mostra i litri nel serbatoio\n"
         "  SaliMarcia()      sale di una marcia, fino alla quinta\n"
         "  ScalaMarcia()     scala di una marcia, fino alla prima\n"
         "  AvviaMotore()     avvia il motore\n"
         "  MostraStato()     mostra marca, numero, colore, litri, marcia e motore\n"
         "  aiuto             questo elenco (anche help e ?)\n"
         "  esci              finisce (anche exit e quit, o la fine dell'input)\n"
         "Come in un programma, anche Automobile a(\"Marca2\", \"rosso\", 500) e a.SaliMarcia().\n"
         "I numeri sono interi in base 10, come 5, -3 o 1'000.\n"
         "Non contano le righe vuote, le righe che cominciano con # e i commenti da // alla\n"
         "fine della riga.\n"sv;
}

// Gets the values out of what MostraStato prints, caught in a local buffer so that the session's
// own text is untouched. A change to that wording must be followed here.
Cruscotto LeggiCruscotto(const Sessione& sessione) {
  std::stringbuf rapporto;
  {
    const Cattura cattura{rapporto};
    sessione.macchina.MostraStato();
  }
  // Its last three lines: "serbatoio = N litri di carburante", "marcia = N" and
  // "Motore acceso" or "Motore spento"; the first, with the brand, may hold anything.
  const std::string stato = rapporto.str();
  const std::string_view testo = stato;
  const auto numeroDopo = [testo](std::string_view prima) {
    std::int32_t numero = 0;
    // Searching from the end finds the car's own line even if the brand contains the same words.
    // from_chars stops at the first non-digit, so "12 litri" gives 12; with no match or no number
    // the result stays 0.
    const std::size_t dove = testo.rfind(prima);
    if (dove != std::string_view::npos) {
      const std::string_view cifre = testo.substr(dove + prima.size());
      std::from_chars(cifre.data(), cifre.data() + cifre.size(), numero);
    }
    return numero;
  };
  Cruscotto cruscotto;
  cruscotto.litri = numeroDopo("\nserbatoio = ");
  cruscotto.marcia = numeroDopo("\nmarcia = ");
  constexpr std::string_view kAcceso = "\nMotore acceso\n";
  // The size is checked first, since the subtraction would wrap on a shorter text and substr would
  // throw.
  cruscotto.motoreAcceso = testo.size() >= kAcceso.size() &&
                           std::string_view{testo}.substr(testo.size() - kAcceso.size()) == kAcceso;
  return cruscotto;
}

std::string_view Versione() noexcept { return AUTOMOBILE_VERSIONE ""sv; }

// Must begin with kNomeDelProgramma, by which Esegui knows a pasted banner. With an empty
// `tastoDiFine` the line offers esci alone.
std::string TestoBenvenuto(std::string_view tastoDiFine) {
  std::string testo{kNomeDelProgramma};
  testo += Versione();
  testo += ": scrivi aiuto per le chiamate, esci";
  if (!tastoDiFine.empty()) {
    testo += " o ";
    testo += tastoDiFine;
  }
  testo += " per finire\n";
  return testo;
}

std::string_view FineRigaPrimaDellInvito(const Esito& esito) noexcept {
  // Empty output needs no newline, and must be ruled out before back(), which is undefined on an
  // empty string.
  return !esito.uscita.empty() && esito.uscita.back() != '\n' ? "\n"sv : ""sv;
}

std::string RigaDiErrore(std::uint64_t numeroRiga, std::string_view errore) {
  std::string testo = "riga ";
  testo += Intero(numeroRiga);
  testo += ": ";
  testo += errore;
  testo += '\n';
  return testo;
}

}  // namespace automobile
