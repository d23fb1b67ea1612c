#include "interprete/interprete.hpp"

#include "interprete/cattura.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#ifndef AUTOMOBILE_VERSIONE
#define AUTOMOBILE_VERSIONE "?"
#endif

namespace automobile {

using namespace std::string_view_literals;

namespace {

// How the banner begins, and so a transcript of the console.
constexpr std::string_view kNomeDelProgramma = "automobile-guida ";

// ---- Bytes ----------------------------------------------------------------------------

std::string Esadecimale(unsigned char byte) {
  constexpr std::string_view kCifre = "0123456789ABCDEF";
  constexpr unsigned kBase = 16;
  std::string testo = "0x";
  testo += kCifre[byte / kBase];
  testo += kCifre[byte % kBase];
  return testo;
}

std::string Intero(std::uint64_t numero) {
  std::array<char, std::numeric_limits<std::uint64_t>::digits10 + 2> cifre{};
  const char* const fine = std::to_chars(cifre.data(), cifre.data() + cifre.size(), numero).ptr;
  return {cifre.data(), static_cast<std::size_t>(fine - cifre.data())};
}

constexpr unsigned char kPrimoNonAscii = 0x80;
constexpr unsigned char kPrimoStampabile = 0x20;  // below it, the control characters
constexpr unsigned char kCancella = 0x7F;         // DEL, a control character too
constexpr unsigned char kSeguitoMinimo = 0x80;    // a continuation byte is 10xxxxxx
constexpr unsigned char kSeguitoMassimo = 0xBF;

// The well-formed UTF-8 sequences of more than one byte, by their first byte: each
// form's length and the range of its second byte, which rules out overlong forms,
// surrogates and code points above U+10FFFF (the Unicode Standard, table 3-7).
struct FormaUtf8 {
  unsigned char primoMinimo;
  unsigned char primoMassimo;
  std::size_t lunghezza;
  unsigned char secondoMinimo;
  unsigned char secondoMassimo;
};
constexpr std::array<FormaUtf8, 8> kFormeUtf8{{
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
}};

// The length of the UTF-8 sequence that starts `testo`, or 0 where its bytes are not
// UTF-8: a stray continuation byte, a cut sequence, or a form that the table rules out.
std::size_t LunghezzaUtf8(std::string_view testo) {
  const auto byte = [&](std::size_t dove) { return static_cast<unsigned char>(testo[dove]); };
  if (testo.empty()) {
    return 0;
  }
  if (byte(0) < kPrimoNonAscii) {
    return 1;
  }
  for (const FormaUtf8& forma : kFormeUtf8) {
    if (byte(0) < forma.primoMinimo || byte(0) > forma.primoMassimo) {
      continue;
    }
    if (testo.size() < forma.lunghezza || byte(1) < forma.secondoMinimo ||
        byte(1) > forma.secondoMassimo) {
      return 0;
    }
    for (std::size_t dove = 2; dove < forma.lunghezza; ++dove) {
      if (byte(dove) < kSeguitoMinimo || byte(dove) > kSeguitoMassimo) {
        return 0;
      }
    }
    return forma.lunghezza;
  }
  return 0;
}

// A UTF-8 continuation byte, which no character starts with.
bool EnSeguito(char segno) {
  const auto byte = static_cast<unsigned char>(segno);
  return byte >= kSeguitoMinimo && byte <= kSeguitoMassimo;
}

bool EControllo(unsigned char byte) {
  return (byte < kPrimoStampabile && byte != '\t' && byte != '\r') || byte == kCancella;
}

// Empty when every byte of the line may stand in it: UTF-8, with no control character
// but the tab and a carriage return (a CRLF line end read on a system that writes LF);
// else the error, with the column counted in characters from 1.
std::string ControllaByte(std::string_view riga) {
  std::size_t colonna = 1;
  for (std::size_t dove = 0; dove < riga.size(); ++colonna) {
    const auto byte = static_cast<unsigned char>(riga[dove]);
    const auto inColonna = [colonna] { return " alla colonna " + Intero(colonna); };
    if (byte == 0) {
      return "carattere NUL" + inColonna() + ": una riga di testo non ne contiene";
    }
    if (EControllo(byte)) {
      return "carattere di controllo " + Esadecimale(byte) + inColonna();
    }
    const std::size_t lunghezza = LunghezzaUtf8(riga.substr(dove));
    if (lunghezza == 0) {
      return "byte " + Esadecimale(byte) + " non UTF-8" + inColonna() + ": salva il file in UTF-8";
    }
    dove += lunghezza;
  }
  return {};
}

// ---- The names --------------------------------------------------------------------

struct Nome {
  std::string_view nome;
  Chiamata chiamata;
  std::string_view scritto;  // as the hints show it
};

constexpr std::array<Nome, 12> kNomi{{
    {"Automobile"sv, Chiamata::kNuovaAuto, "Automobile(marca, colore, numero)"sv},
    {"SetSerbatoio"sv, Chiamata::kSetSerbatoio, "SetSerbatoio(litri)"sv},
    {"GetSerbatoio"sv, Chiamata::kGetSerbatoio, "GetSerbatoio()"sv},
    {"SaliMarcia"sv, Chiamata::kSaliMarcia, "SaliMarcia()"sv},
    {"ScalaMarcia"sv, Chiamata::kScalaMarcia, "ScalaMarcia()"sv},
    {"AvviaMotore"sv, Chiamata::kAvviaMotore, "AvviaMotore()"sv},
    {"MostraStato"sv, Chiamata::kMostraStato, "MostraStato()"sv},
    {"aiuto"sv, Chiamata::kAiuto, "aiuto"sv},
    {"help"sv, Chiamata::kAiuto, "help"sv},
    {"esci"sv, Chiamata::kEsci, "esci"sv},
    {"exit"sv, Chiamata::kEsci, "exit"sv},
    {"quit"sv, Chiamata::kEsci, "quit"sv},
}};

bool EParola(Chiamata chiamata) {
  return chiamata == Chiamata::kAiuto || chiamata == Chiamata::kEsci;
}

char Minuscola(char lettera) {
  return (lettera >= 'A' && lettera <= 'Z') ? static_cast<char>(lettera - 'A' + 'a') : lettera;
}

// The edit distance between two names, letters compared without case: one row of the
// table at a time.
std::size_t Distanza(std::string_view uno, std::string_view due) {
  std::vector<std::size_t> riga(due.size() + 1);
  for (std::size_t colonna = 0; colonna <= due.size(); ++colonna) {
    riga[colonna] = colonna;
  }
  for (std::size_t numero = 1; numero <= uno.size(); ++numero) {
    std::size_t diagonale = riga[0];
    riga[0] = numero;
    for (std::size_t colonna = 1; colonna <= due.size(); ++colonna) {
      const std::size_t sopra = riga[colonna];
      const bool uguali = Minuscola(uno[numero - 1]) == Minuscola(due[colonna - 1]);
      riga[colonna] = std::min({sopra + 1, riga[colonna - 1] + 1, diagonale + (uguali ? 0 : 1)});
      diagonale = sopra;
    }
  }
  return riga[due.size()];
}

// The known name `nome`, or none.
const Nome* Trova(std::string_view nome) {
  const auto dove = static_cast<std::size_t>(std::distance(
      kNomi.begin(), std::find_if(kNomi.begin(), kNomi.end(),
                                  [&](const Nome& noto) { return noto.nome == nome; })));
  return dove < kNomi.size() ? &kNomi.at(dove) : nullptr;
}

// The known name nearest to `nome`, if one is near enough to be what was meant.
std::optional<std::string_view> Vicino(std::string_view nome) {
  constexpr std::size_t kDistanzaMassima = 2;
  constexpr std::size_t kNomeLungo = 32;  // no name is near one as long as this
  if (nome.size() > kNomeLungo) {
    return std::nullopt;
  }
  std::optional<std::string_view> migliore;
  std::size_t distanzaMigliore = kDistanzaMassima + 1;
  for (const Nome& noto : kNomi) {
    const std::size_t distanza = Distanza(nome, noto.nome);
    if (distanza < distanzaMigliore) {
      distanzaMigliore = distanza;
      migliore = noto.scritto;
    }
  }
  return migliore;
}

// ---- Characters that look like another, or like nothing --------------------------

// Characters that a line may hold but that pass for another, or for nothing: an editor,
// a word processor or a page copied from puts them where a space, a quote or a minus
// was meant. A message names them by code point, since in quotes they show nothing.
struct Sosia {
  std::string_view utf8;
  std::string_view cosa;
};
constexpr std::string_view kSpazio = "uno spazio che non si vede";
constexpr std::string_view kLarghezzaZero = "un carattere di larghezza zero, che non si vede";
constexpr std::string_view kApice = "un apice tipografico, al posto di '";
constexpr std::string_view kVirgoletta = "una virgoletta tipografica, al posto di \"";
constexpr std::string_view kTrattino = "un trattino tipografico, al posto di -";
constexpr std::array<Sosia, 31> kSosia{{
    {"\xC2\xA0"sv, kSpazio},      // U+00A0, no-break space
    {"\xE2\x80\x82"sv, kSpazio},  // U+2002, en space
    {"\xE2\x80\x83"sv, kSpazio},  // U+2003, em space
    {"\xE2\x80\x87"sv, kSpazio},  // U+2007, figure space
    {"\xE2\x80\x89"sv, kSpazio},  // U+2009, thin space
    {"\xE2\x80\xAF"sv, kSpazio},  // U+202F, narrow no-break space
    {"\xE3\x80\x80"sv, kSpazio},  // U+3000, ideographic space
    {"\xE2\x80\x8B"sv, "uno spazio di larghezza zero, che non si vede"sv},  // U+200B
    {"\xE2\x80\x8C"sv, kLarghezzaZero},                        // U+200C, zero-width non-joiner
    {"\xE2\x80\x8D"sv, kLarghezzaZero},                        // U+200D, zero-width joiner
    {"\xE2\x81\xA0"sv, kLarghezzaZero},                        // U+2060, word joiner
    {"\xEF\xBB\xBF"sv, "un BOM, un segno che non si vede"sv},  // U+FEFF
    {"\xC2\xAD"sv, "un trattino che non si vede"sv},           // U+00AD, soft hyphen
    {"\xE2\x80\x98"sv, kApice},                                // U+2018
    {"\xE2\x80\x99"sv, kApice},                                // U+2019
    {"\xE2\x80\xB2"sv, kApice},                                // U+2032, prime
    {"\xE2\x80\x9C"sv, kVirgoletta},                           // U+201C
    {"\xE2\x80\x9D"sv, kVirgoletta},                           // U+201D
    {"\xE2\x80\x9E"sv, kVirgoletta},                           // U+201E
    {"\xE2\x80\xB3"sv, kVirgoletta},                           // U+2033, double prime
    {"\xC2\xAB"sv, kVirgoletta},                               // U+00AB
    {"\xC2\xBB"sv, kVirgoletta},                               // U+00BB
    {"\xE2\x80\x90"sv, kTrattino},                             // U+2010
    {"\xE2\x80\x91"sv, kTrattino},                             // U+2011
    {"\xE2\x80\x92"sv, kTrattino},                             // U+2012
    {"\xE2\x80\x93"sv, kTrattino},                             // U+2013, en dash
    {"\xE2\x80\x94"sv, kTrattino},                             // U+2014, em dash
    {"\xE2\x88\x92"sv, kTrattino},                             // U+2212, minus sign
    {"\xCD\xBE"sv, "un punto interrogativo greco, al posto di ;"sv},  // U+037E
    {"\xEF\xBC\x88"sv, "una parentesi larga, al posto di ("sv},       // U+FF08
    {"\xEF\xBC\x89"sv, "una parentesi larga, al posto di )"sv},       // U+FF09
}};

// The look-alike that `testo` starts with, or none.
const Sosia* SosiaAllInizio(std::string_view testo) {
  const auto dove = static_cast<std::size_t>(std::distance(
      kSosia.begin(), std::find_if(kSosia.begin(), kSosia.end(), [testo](const Sosia& sosia) {
        return testo.substr(0, sosia.utf8.size()) == sosia.utf8;
      })));
  return dove < kSosia.size() ? &kSosia.at(dove) : nullptr;
}

// The code point of a well-formed UTF-8 sequence of two or three bytes, as "U+00A0".
std::string CodicePunto(std::string_view utf8) {
  constexpr unsigned kBitsDiSeguito = 6;
  constexpr unsigned kSeguito = 0x3F;     // a continuation byte's bits: 10xxxxxx
  constexpr unsigned kPrimoDiDue = 0x1F;  // a first byte's of two: 110xxxxx
  constexpr unsigned kPrimoDiTre = 0x0F;  // of three: 1110xxxx
  constexpr unsigned kUltimaCifra = 0xF;
  const unsigned primo = static_cast<unsigned char>(utf8[0]);
  const std::string_view seguito = utf8.substr(1);
  const unsigned punto = std::accumulate(
      seguito.begin(), seguito.end(), primo & (utf8.size() == 2 ? kPrimoDiDue : kPrimoDiTre),
      [](unsigned finora, char byte) {
        return (finora << kBitsDiSeguito) | (static_cast<unsigned char>(byte) & kSeguito);
      });
  constexpr std::string_view kCifre = "0123456789ABCDEF";
  constexpr unsigned kBitsDiCifra = 4;
  std::string testo = "U+";
  for (unsigned spostamento = 3 * kBitsDiCifra;; spostamento -= kBitsDiCifra) {
    testo += kCifre[(punto >> spostamento) & kUltimaCifra];
    if (spostamento == 0) {
      break;
    }
  }
  return testo;
}

// A look-alike for a message: "U+00A0 (uno spazio che non si vede)".
std::string Nomina(const Sosia& sosia) {
  return CodicePunto(sosia.utf8) + " (" + std::string{sosia.cosa} + ")";
}

// ---- The parser -------------------------------------------------------------------

// An argument as written: a text in quotes, a number (sign included), or a name.
struct Argomento {
  enum class Tipo { kTesto, kNumero, kNome } tipo{Tipo::kNome};
  std::string_view scritto;  // the argument as it stands in the line
  std::string testo;         // a text's characters, escapes undone
};

bool EInizioNome(char segno) {
  return (segno >= 'A' && segno <= 'Z') || (segno >= 'a' && segno <= 'z') || segno == '_';
}
bool ECifra(char segno) { return segno >= '0' && segno <= '9'; }
bool EInNome(char segno) { return EInizioNome(segno) || ECifra(segno); }
bool ESpazio(char segno) { return segno == ' ' || segno == '\t' || segno == '\r'; }

// Reads one line from left to right. Each step that fails sets `errore` and the parse
// stops there; the line was checked for bad bytes first, so it is UTF-8.
class Lettore {
public:
  explicit Lettore(std::string_view riga) : riga_{riga} {}

  Analisi Leggi() {
    Analisi analisi;
    SaltaSpazi();
    if (Finita() || Segue("#") || Segue("//")) {
      return analisi;  // blank, or a comment
    }
    const Nome* const noto = LeggiChiamata();
    std::vector<Argomento> argomenti;
    if (noto == nullptr || !LeggiParentesi(*noto, argomenti) || !LeggiCoda() ||
        !Controlla(*noto, argomenti, analisi)) {
      return Errore(std::move(errore_));
    }
    analisi.chiamata = noto->chiamata;
    analisi.voce = std::move(voce_);
    return analisi;
  }

private:
  static Analisi Errore(std::string errore) {
    Analisi analisi;
    analisi.errore = std::move(errore);
    return analisi;
  }

  [[nodiscard]] bool Finita() const { return posizione_ >= riga_.size(); }
  [[nodiscard]] bool Segue(std::string_view testo) const {
    return riga_.substr(posizione_, testo.size()) == testo;
  }

  // Spaces, and /* comments */ closed on the line, as C++ reads them: as a space.
  void SaltaSpazi() {
    while (!Finita()) {
      if (ESpazio(riga_[posizione_])) {
        ++posizione_;
      } else if (Segue("/*") && riga_.find("*/", posizione_ + 2) != std::string_view::npos) {
        posizione_ = riga_.find("*/", posizione_ + 2) + 2;
      } else {
        return;
      }
    }
  }

  // The name at the start of the line, "?" included, if it is a known one.
  const Nome* LeggiChiamata() {
    if (Segue("?")) {
      ++posizione_;
      return Trova("aiuto");
    }
    // .exit and .quit, as other consoles end.
    if (Segue(".exit") || Segue(".quit")) {
      posizione_ += ".exit"sv.size();
      return Trova("esci");
    }
    if (Segue("/*")) {
      Fallisce("commento /* senza */ di chiusura sulla stessa riga");
      return nullptr;
    }
    if (!EInizioNome(riga_[posizione_])) {
      Fallisce("inatteso " + Mostra(Carattere()) +
               " all'inizio della riga: scrivi una chiamata, come SaliMarcia()");
      return nullptr;
    }
    const std::string_view nome = LeggiNome();
    const Nome* const noto = Trova(nome);
    if ((noto != nullptr && noto->chiamata == Chiamata::kNuovaAuto) || nome == "auto") {
      const Dichiarazione dichiarazione = LeggiDichiarazione(nome);
      if (dichiarazione == Dichiarazione::kErrore) {
        return nullptr;
      }
      if (dichiarazione == Dichiarazione::kSi) {
        return Trova("Automobile");
      }
    }
    if (noto != nullptr) {
      return noto;
    }
    // macchina.SaliMarcia(), as a C++ program calls it on its car: any name for the car.
    const std::size_t dopoNome = posizione_;
    SaltaSpazi();
    if (Segue("->")) {
      Fallisce("-> è per un puntatore, e l'auto non lo è: scrivi " + Accorcia(nome) +
               ".SaliMarcia(), con il punto");
      return nullptr;
    }
    if (nome == "int" || nome == "double" || nome == "float" || nome == "long") {
      Fallisce(
          "una variabile per il valore non serve: scrivi la chiamata sola, come "
          "GetSerbatoio(), e la console ne mostra il valore");
      return nullptr;
    }
    if (Segue(".")) {
      ++posizione_;
      SaltaSpazi();
      const std::string_view membro = LeggiNome();
      const Nome* const chiamata = Trova(membro);
      if (chiamata != nullptr && !EParola(chiamata->chiamata) &&
          chiamata->chiamata != Chiamata::kNuovaAuto) {
        return chiamata;
      }
      if (chiamata == nullptr && !membro.empty()) {
        return Sconosciuta(membro);
      }
      Fallisce("dopo " + Mostra(std::string{nome} + ".") +
               " va una funzione membro dell'auto, come " + Accorcia(nome) + ".SaliMarcia()");
      return nullptr;
    }
    posizione_ = dopoNome;
    if (const Sosia* const sosia = SosiaAllInizio(riga_.substr(posizione_))) {
      Fallisce("chiamata sconosciuta " + Accorcia(nome) + ", seguita da " + Nomina(*sosia));
      return nullptr;
    }
    return Sconosciuta(nome);
  }

  // The error for the unknown name `nome`, with a known one near it where there is one.
  const Nome* Sconosciuta(std::string_view nome) {
    std::string errore = "chiamata sconosciuta " + Accorcia(nome);
    if (const auto vicino = Vicino(nome)) {
      errore += ": forse intendevi " + std::string{*vicino} + "?";
    } else {
      errore += ": scrivi aiuto per l'elenco delle chiamate";
    }
    Fallisce(std::move(errore));
    return nullptr;
  }

  enum class Dichiarazione { kNo, kSi, kErrore };

  // After Automobile or auto: the declaration of a variable for the new car, as a C++
  // program makes one: Automobile a(...), Automobile a = Automobile(...), or
  // auto a = Automobile(...). kSi leaves the place at the constructor's "("; kNo, at
  // the name's end, where it is no declaration (Automobile(...), or an unknown auto).
  Dichiarazione LeggiDichiarazione(std::string_view tipo) {
    const std::size_t dopoTipo = posizione_;
    SaltaSpazi();
    if (Finita() || !EInizioNome(riga_[posizione_])) {
      posizione_ = dopoTipo;
      return Dichiarazione::kNo;
    }
    const std::string variabile = Accorcia(LeggiNome());
    SaltaSpazi();
    if (tipo == "Automobile" && Segue("(")) {
      return Dichiarazione::kSi;
    }
    if (Segue("=")) {
      ++posizione_;
      SaltaSpazi();
      if (LeggiNome() == "Automobile") {
        return Dichiarazione::kSi;
      }
      Fallisce("dopo " + std::string{tipo} + " " + variabile +
               " = va Automobile(marca, colore, numero)");
      return Dichiarazione::kErrore;
    }
    if (tipo == "auto") {
      Fallisce(R"(manca "=" dopo auto )" + variabile + ": un'auto nuova si scrive auto " +
               variabile + R"( = Automobile("Marca1", "giallo", 1200))");
    } else {
      Fallisce(R"(manca "(" dopo Automobile )" + variabile +
               ": un'auto nuova si scrive Automobile " + variabile +
               R"(("Marca1", "giallo", 1200))");
    }
    return Dichiarazione::kErrore;
  }

  // After the name: a call's "(", its arguments and ")"; for aiuto and esci, an
  // optional "()".
  bool LeggiParentesi(const Nome& noto, std::vector<Argomento>& argomenti) {
    SaltaSpazi();
    if (EParola(noto.chiamata)) {
      // aiuto SaliMarcia, help(SaliMarcia): the help of one call.
      const bool tonde = Segue("(");
      if (tonde) {
        ++posizione_;
        SaltaSpazi();
      }
      if (noto.chiamata == Chiamata::kAiuto && !Finita() && EInizioNome(riga_[posizione_])) {
        voce_ = std::string{LeggiNome()};
        SaltaSpazi();
        if (Segue("(")) {  // aiuto SaliMarcia()
          ++posizione_;
          SaltaSpazi();
          if (!Segue(")")) {
            return Fallisce("dopo aiuto va il nome di una chiamata, come aiuto SaliMarcia");
          }
          ++posizione_;
          SaltaSpazi();
        }
        if (!tonde) {
          return true;
        }
      }
      if (!tonde) {
        return true;
      }
      if (!Segue(")")) {
        return Fallisce(std::string{noto.nome} + " non vuole argomenti");
      }
      ++posizione_;
      return true;
    }
    if (!Segue("(")) {
      std::string errore = R"(manca "(" dopo )" + std::string{noto.nome};
      if (const Sosia* const sosia = SosiaAllInizio(riga_.substr(posizione_))) {
        errore = "dopo " + std::string{noto.nome} + " c'è " + Nomina(*sosia);
      }
      return Fallisce(errore + ": la chiamata si scrive " + std::string{noto.scritto});
    }
    ++posizione_;
    return LeggiArgomenti(argomenti);
  }

  // The character at the current place, all its UTF-8 bytes.
  [[nodiscard]] std::string_view Carattere() const {
    const std::size_t lunghezza = std::max<std::size_t>(1, LunghezzaUtf8(riga_.substr(posizione_)));
    return riga_.substr(posizione_, lunghezza);
  }

  // A piece of the line in quotes for a message, cut short (at a character's start)
  // where it is long.
  // A look-alike that the piece starts with is named instead, as it is what the parser
  // stopped at; one further in is named after the piece.
  static std::string Mostra(std::string_view pezzo) {
    if (const Sosia* const sosia = SosiaAllInizio(pezzo)) {
      return Nomina(*sosia);
    }
    // Appended piece by piece: g++ 12 warns (-Wrestrict) of an overlap that cannot
    // happen in "\"" + text, at -O3 and from C++20 on.
    std::string mostrato = "\"";
    const std::string accorciato = Accorcia(pezzo);
    mostrato += accorciato;
    mostrato += '"';
    for (std::size_t dove = 0; dove < accorciato.size(); ++dove) {
      if (const Sosia* const sosia = SosiaAllInizio(std::string_view{accorciato}.substr(dove))) {
        mostrato += ", che contiene " + Nomina(*sosia);
        break;
      }
    }
    return mostrato;
  }

  // A piece cut at 40 bytes, at a character's start, with "..." where it was cut; a
  // control character in it (a tab) written as its code point, <U+0009>, so that no
  // raw control byte reaches a terminal through a message.
  static std::string Accorcia(std::string_view pezzo) {
    constexpr std::size_t kMassimo = 40;
    std::size_t fine = pezzo.size();
    if (pezzo.size() > kMassimo) {
      fine = kMassimo;
      while (fine > 0 && EnSeguito(pezzo[fine])) {
        --fine;
      }
    }
    std::string accorciato;
    for (const char segno : pezzo.substr(0, fine)) {
      const auto byte = static_cast<unsigned char>(segno);
      if (byte < kPrimoStampabile || byte == kCancella) {
        accorciato += "<U+00" + Esadecimale(byte).substr(2) + ">";
      } else {
        accorciato += segno;
      }
    }
    if (fine < pezzo.size()) {
      accorciato += "...";
    }
    return accorciato;
  }

  // An argument for a message: a text as it was written, quotes and all (the closing
  // one after the "..." of a long one), else in quotes.
  static std::string Mostra(const Argomento& argomento) {
    if (argomento.tipo == Argomento::Tipo::kTesto) {
      std::string testo = "il testo " + Accorcia(argomento.scritto);
      if (testo.back() != '"') {
        testo += '"';
      }
      return testo;
    }
    return Mostra(argomento.scritto);
  }

  std::string_view LeggiNome() {
    const std::size_t inizio = posizione_;
    while (!Finita() && EInNome(riga_[posizione_])) {
      ++posizione_;
    }
    return riga_.substr(inizio, posizione_ - inizio);
  }

  bool Fallisce(std::string errore) {
    errore_ = std::move(errore);
    return false;
  }

  // After "(": the arguments, separated by commas, and ")".
  bool LeggiArgomenti(std::vector<Argomento>& argomenti) {
    SaltaSpazi();
    if (Segue(")")) {
      ++posizione_;
      return true;
    }
    while (true) {
      SaltaSpazi();
      Argomento argomento;
      if (!LeggiArgomento(argomento)) {
        return false;
      }
      argomenti.push_back(std::move(argomento));
      SaltaSpazi();
      if (Finita()) {
        return Fallisce("manca \")\" alla fine della chiamata");
      }
      if (Segue(")")) {
        ++posizione_;
        return true;
      }
      if (!Segue(",")) {
        return Fallisce("atteso \",\" o \")\" dopo un argomento, trovato " + Mostra(Carattere()));
      }
      ++posizione_;
    }
  }

  bool LeggiArgomento(Argomento& argomento) {
    const std::size_t inizio = posizione_;
    if (Finita()) {
      return Fallisce("manca \")\" alla fine della chiamata");
    }
    const char primo = riga_[posizione_];
    if (primo == '"') {
      argomento.tipo = Argomento::Tipo::kTesto;
      if (!LeggiTesto(argomento.testo)) {
        return false;
      }
    } else if (primo == '+' || primo == '-' || ECifra(primo) || primo == '.') {
      argomento.tipo = Argomento::Tipo::kNumero;
      LeggiNumero();
    } else if (EInizioNome(primo)) {
      argomento.tipo = Argomento::Tipo::kNome;
      LeggiNome();
    } else if (primo == '\'') {
      return Fallisce(
          "un testo va tra virgolette doppie, come \"giallo\": tra apici, 'g', "
          "C++ scrive un carattere solo");
    } else if (primo == ')' || primo == ',') {
      return Fallisce("manca un argomento prima di " + Mostra(Carattere()));
    } else {
      return Fallisce("argomento inatteso " + Mostra(Carattere()));
    }
    argomento.scritto = riga_.substr(inizio, posizione_ - inizio);
    return true;
  }

  // A number as C++ reads one, to be checked later: an optional sign, spaces (- 3 is
  // -3), then digits, letters, points, digit separators and exponent signs.
  void LeggiNumero() {
    if (Segue("+") || Segue("-")) {
      ++posizione_;
      SaltaSpazi();
    }
    const std::size_t inizio = posizione_;
    while (!Finita()) {
      const char segno = riga_[posizione_];
      const char prima = posizione_ > inizio ? Minuscola(riga_[posizione_ - 1]) : '\0';
      const bool esponente = (segno == '+' || segno == '-') && (prima == 'e' || prima == 'p');
      if (!EInNome(segno) && segno != '.' && segno != '\'' && !esponente) {
        break;
      }
      ++posizione_;
    }
  }

  // At the opening quote: the text up to the closing one, \" and \\ undone.
  bool LeggiTesto(std::string& testo) {
    ++posizione_;
    while (!Finita()) {
      const char segno = riga_[posizione_++];
      if (segno == '"') {
        return true;
      }
      if (segno == '\\') {
        if (Finita()) {
          break;
        }
        const char dopo = riga_[posizione_];
        if (dopo != '"' && dopo != '\\') {
          return Fallisce(R"(nel testo tra virgolette \)" + std::string{Carattere()} +
                          R"( non si usa: scrivi \" per una virgoletta, \\ per una barra)");
        }
        ++posizione_;
        testo += dopo;
      } else {
        testo += segno;
      }
    }
    return Fallisce("testo non terminato: manca la \" di chiusura");
  }

  // After the call: spaces, one optional ";", and an optional // comment.
  bool LeggiCoda() {
    SaltaSpazi();
    while (Segue(";")) {  // ;; is an empty statement more, as C++ takes it
      ++posizione_;
      SaltaSpazi();
    }
    if (Finita() || Segue("//")) {
      return true;
    }
    if (const Sosia* const sosia = SosiaAllInizio(riga_.substr(posizione_))) {
      return Fallisce("inatteso " + Nomina(*sosia) + " dopo la chiamata");
    }
    if (Segue("#")) {
      return Fallisce("testo inatteso dopo la chiamata: " + Mostra(riga_.substr(posizione_)) +
                      "; un commento dopo una chiamata comincia con //, come in C++");
    }
    return Fallisce("testo inatteso dopo la chiamata: " + Mostra(riga_.substr(posizione_)) +
                    "; una chiamata per riga");
  }

  // Where the digits at the start of `cifre` end, with the digit separators between
  // two of them (1'000).
  static std::size_t FineCifre(std::string_view cifre) {
    std::size_t fine = 0;
    const auto separatore = [&cifre](std::size_t dove) {
      return cifre[dove] == '\'' && dove > 0 && dove + 1 < cifre.size() &&
             ECifra(cifre[dove - 1]) && ECifra(cifre[dove + 1]);
    };
    while (fine < cifre.size() && (ECifra(cifre[fine]) || separatore(fine))) {
      ++fine;
    }
    return fine;
  }

  // The number written `scritto`, as a 32-bit integer: digits in base 10, with C++'s
  // digit separator (1'000). C++'s other forms of an integer are refused with what to
  // write instead: a base the car's litres need not (0x2A, 0b101, and 010, octal in
  // C++), and a suffix (5u).
  bool Intero32(std::string_view scritto, std::string_view cosa, std::int32_t& valore) {
    std::string_view cifre = scritto;
    bool negativo = false;
    if (!cifre.empty() && (cifre.front() == '-' || cifre.front() == '+')) {
      negativo = cifre.front() == '-';
      cifre.remove_prefix(1);
      while (!cifre.empty() && ESpazio(cifre.front())) {
        cifre.remove_prefix(1);
      }
    }
    const std::string segno = negativo ? "-" : "";
    const std::size_t fineCifre = FineCifre(cifre);
    // After the digits, C++'s suffixes are u, l, ll, z and their mixes, in either case.
    const std::string_view suffisso = cifre.substr(fineCifre);
    constexpr std::size_t kSuffissoMassimo = 3;  // ull
    const bool eSuffisso = !suffisso.empty() && suffisso.size() <= kSuffissoMassimo &&
                           suffisso.find_first_not_of("uUlLzZ") == std::string_view::npos;
    std::string decimali;  // the digits without their separators
    for (const char cifra : cifre.substr(0, fineCifre)) {
      if (cifra != '\'') {
        decimali += cifra;
      }
    }
    if (cifre.size() > 1 && cifre[0] == '0' &&
        (Minuscola(cifre[1]) == 'x' || Minuscola(cifre[1]) == 'b')) {
      return Fallisce(std::string{cosa} + " si scrive in base 10, come " + Esempio(cosa) +
                      ", non " + Mostra(scritto));
    }
    if (decimali.empty() || (!suffisso.empty() && !eSuffisso)) {
      return Fallisce(std::string{cosa} + " è un numero intero, come " + Esempio(cosa) + ", non " +
                      Mostra(scritto));
    }
    const std::size_t zeri = std::min(decimali.find_first_not_of('0'), decimali.size() - 1);
    const std::string senzaZeri = segno + decimali.substr(zeri);
    if (eSuffisso) {
      return Fallisce(std::string{cosa} + " si scrive senza suffisso: scrivi " +
                      Accorcia(senzaZeri) + ", non " + Mostra(scritto));
    }
    if (zeri > 0) {
      return Fallisce("in C++ un numero che comincia con 0 è in base 8: scrivi " +
                      Accorcia(senzaZeri) + ", non " + Mostra(scritto));
    }
    std::uint64_t modulo = 0;
    const std::string_view daLeggere = decimali;
    const char* const fine = daLeggere.data() + daLeggere.size();
    const auto esito = std::from_chars(daLeggere.data(), fine, modulo).ec;
    constexpr auto kMassimo = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (esito == std::errc::result_out_of_range || modulo > kMassimo + (negativo ? 1 : 0)) {
      return Fallisce(Accorcia(segno + decimali) +
                      " è fuori dagli interi a 32 bit, da -2147483648 a 2147483647");
    }
    valore = negativo ? static_cast<std::int32_t>(-static_cast<std::int64_t>(modulo))
                      : static_cast<std::int32_t>(modulo);
    return true;
  }

  static std::string Esempio(std::string_view cosa) {
    return cosa == "il numero dell'auto" ? "1200" : "5";
  }

  // The arguments against what the call takes.
  bool Controlla(const Nome& nome, const std::vector<Argomento>& argomenti, Analisi& analisi) {
    using Tipo = Argomento::Tipo;
    switch (nome.chiamata) {
      case Chiamata::kSetSerbatoio:
        if (argomenti.size() != 1) {
          return Fallisce("SetSerbatoio vuole un argomento, i litri: SetSerbatoio(5)");
        }
        if (argomenti[0].tipo != Tipo::kNumero) {
          return Fallisce("il numero di litri è un numero intero, come 5, non " +
                          Mostra(argomenti[0]));
        }
        return Intero32(argomenti[0].scritto, "il numero di litri", analisi.numero);
      case Chiamata::kNuovaAuto:
        if (argomenti.size() != 3) {
          return Fallisce(
              "Automobile vuole tre argomenti, marca, colore e numero: "
              "Automobile(\"Marca1\", \"giallo\", 1200)");
        }
        if (argomenti[0].tipo != Tipo::kTesto) {
          return Fallisce("la marca va tra virgolette, come \"Marca1\", non " +
                          Mostra(argomenti[0]));
        }
        if (argomenti[1].tipo != Tipo::kTesto) {
          return Fallisce("il colore va tra virgolette, come \"giallo\", non " +
                          Mostra(argomenti[1]));
        }
        if (argomenti[2].tipo != Tipo::kNumero) {
          return Fallisce("il numero dell'auto è un numero intero, come 1200, non " +
                          Mostra(argomenti[2]));
        }
        analisi.marca = argomenti[0].testo;
        analisi.colore = argomenti[1].testo;
        return Intero32(argomenti[2].scritto, "il numero dell'auto", analisi.numero);
      default:
        if (!argomenti.empty()) {
          return Fallisce(std::string{nome.nome} +
                          " non vuole argomenti: " + std::string{nome.scritto});
        }
        return true;
    }
  }

  std::string_view riga_;
  std::size_t posizione_{0};
  std::string errore_;
  std::string voce_;  // after aiuto: the call asked about
};

// The litres in the tank as `std::cout << litri` writes them: the car takes whole litres
// only, and holds from 0 to 45 of them, so they are a whole number, with no point.
std::string Litri(double litri) { return Intero(static_cast<std::uint64_t>(litri)); }

}  // namespace

namespace {

// std::cout << a.GetSerbatoio() (and a << std::endl after it): sets `riga` to the call
// alone, and returns whether it was so written.
bool TogliCout(std::string_view& riga) {
  const auto senzaSpazi = [](std::string_view testo) {
    const std::size_t inizio = testo.find_first_not_of(" \t");
    const std::size_t fine = testo.find_last_not_of(" \t;");
    return inizio == std::string_view::npos ? std::string_view{}
                                            : testo.substr(inizio, fine + 1 - inizio);
  };
  std::string_view testo = senzaSpazi(riga);
  bool trovato = false;
  for (const std::string_view cout : {"std::cout"sv, "cout"sv}) {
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
  esito.uscita = std::string{testo.substr(dove + 1, fine - dove)};
  return true;
}

}  // namespace

Analisi Analizza(std::string_view riga) {
  Analisi analisi;
  if (riga.size() > kLunghezzaMassimaRiga) {
    analisi.errore = ErroreRigaTroppoLunga();
    return analisi;
  }
  analisi.errore = ControllaByte(riga);
  if (!analisi.errore.empty()) {
    return analisi;
  }
  return Lettore{riga}.Leggi();
}

std::string ErroreRigaTroppoLunga() {
  return "riga troppo lunga: più di " + Intero(kLunghezzaMassimaRiga) + " byte";
}

Esito Esegui(std::string_view riga, Sessione& sessione) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";  // U+FEFF in UTF-8
  if (sessione.primaRiga && riga.substr(0, kBom.size()) == kBom) {
    riga.remove_prefix(kBom.size());
  }
  sessione.primaRiga = false;
  Esito esito;
  // A transcript of the console, pasted back: its banner, its prompts, its answers.
  const bool conInvito = riga.substr(0, kInvito.size()) == kInvito || riga == kInvito.substr(0, 1);
  const bool benvenuto = riga.substr(0, kNomeDelProgramma.size()) == kNomeDelProgramma;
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
    riga.remove_prefix(std::min(riga.size(), kInvito.size()));
  }
  std::string_view chiamata = riga;
  if (TogliCout(chiamata)) {
    riga = chiamata;
    esito.nota = "std::cout << non serve: la console mostra già il valore di una chiamata";
  }
  Analisi analisi = Analizza(riga);
  if (!analisi.errore.empty()) {
    if (sessione.trascrizione && !conInvito) {
      return esito;  // an answer of the transcript's
    }
    esito.errore = std::move(analisi.errore);
    return esito;
  }
  {
    const Cattura cattura{sessione.testoDellaMacchina};
    Automobile& macchina = sessione.macchina;
    switch (analisi.chiamata) {
      case Chiamata::kNiente:
        break;
      case Chiamata::kNuovaAuto:
        sessione.marca = std::move(analisi.marca);
        sessione.colore = std::move(analisi.colore);
        macchina = Automobile{sessione.marca, sessione.colore, analisi.numero};
        break;
      case Chiamata::kSetSerbatoio: {
        const int risultato = macchina.SetSerbatoio(analisi.numero);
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
  esito.uscita += sessione.testoDellaMacchina.str();
  sessione.testoDellaMacchina.str({});
  return esito;
}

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
  cruscotto.motoreAcceso = testo.size() >= kAcceso.size() &&
                           std::string_view{testo}.substr(testo.size() - kAcceso.size()) == kAcceso;
  return cruscotto;
}

std::string_view Versione() noexcept { return AUTOMOBILE_VERSIONE ""sv; }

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
