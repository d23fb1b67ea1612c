// Reading a line of automobile-guida's language: the names it knows, and the parser,
// which says what a line asks for or why it is refused.

#include "interprete/interprete.hpp"
#include "interprete/sosia.hpp"
#include "interprete/testo.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace automobile {

using namespace std::string_view_literals;
using interno::ControllaByte;
using interno::EnSeguito;
using interno::Esadecimale;
using interno::Intero;
using interno::kCancella;
using interno::kPrimoStampabile;
using interno::LunghezzaUtf8;
using interno::Minuscola;
using interno::Nomina;
using interno::Sosia;
using interno::SosiaAllInizio;

namespace {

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

}  // namespace automobile
