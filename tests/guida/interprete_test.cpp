// The parser and interpreter of automobile-guida, line by line: what each good line
// asks for, the message of each bad line, and what running a line does to the car.

#include "interprete/interprete.hpp"
#include "interprete/cattura.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using automobile::Analisi;
using automobile::Analizza;
using automobile::Chiamata;
using automobile::Esegui;
using automobile::Esito;
using automobile::Sessione;

// A case's name: its line's letters and digits, the rest as "_", and its place in the
// table, which keeps two names apart.
template <typename Caso>
std::string NomeDelCaso(const testing::TestParamInfo<Caso>& info) {
  // The name must hold only ASCII letters, digits and underscores, since googletest refuses other
  // characters in a parameterized test's name. For example "SaliMarcia();;", third in the good
  // table with index 2, becomes "SaliMarcia", four underscores, then "_2". The empty line at index
  // 0 becomes "_0", so no name is ever empty.
  std::string nome;
  // The cut counts bytes, and substr takes a shorter line whole, so no length check is needed.
  for (const char c : info.param.riga.substr(0, 40)) {
    // Written as plain ranges, the test gives the same answer whether char is signed or not. Each
    // byte of a UTF-8 letter falls outside them, so an "è" gives two underscores.
    const bool alfanumerico =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    nome += alfanumerico ? c : '_';
  }
  // Without the index, names would clash: the lines "\x7f" and "\x80" of the bad table both reduce
  // to a single underscore.
  return nome + "_" + std::to_string(info.index);
}

// A good line and what the parser must read in it.
struct RigaBuona {
  // The views point at string literals, which live as long as the program, so a row can be copied
  // about without owning its text.
  std::string_view riga;
  Chiamata chiamata;
  // Checked for every row, so a call that takes no number must leave 0 here, just as the two texts
  // below must be empty when the call has none.
  std::int32_t numero;
  // The text after its escapes are read and without its quotes: what the car is to be given, not
  // what the line spells.
  std::string_view marca;
  std::string_view colore;
};

// Holds no state of its own: it is there to tie the row type to the test body below, which runs
// once per row of the table.
class AnalizzaRigaBuona : public testing::TestWithParam<RigaBuona> {};

// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): in googletest's TEST_P class
TEST_P(AnalizzaRigaBuona, ReadsTheCallAndItsArguments) {
  const RigaBuona& caso = GetParam();
  const Analisi analisi = Analizza(caso.riga);
  // EXPECT and not ASSERT, so that one run shows every field that differs. The line is added to
  // each message because a test's name replaces its punctuation and shows only its first 40 bytes.
  EXPECT_EQ(analisi.errore, "") << "line: " << caso.riga;
  EXPECT_EQ(analisi.chiamata, caso.chiamata) << "line: " << caso.riga;
  EXPECT_EQ(analisi.numero, caso.numero) << "line: " << caso.riga;
  EXPECT_EQ(analisi.marca, caso.marca) << "line: " << caso.riga;
  EXPECT_EQ(analisi.colore, caso.colore) << "line: " << caso.riga;
}

// Several rows come in pairs or sit on a limit. After "#" or "//" the rest is not parsed, so the
// unfinished "SaliMarcia(" there is no error, while "//" inside quotes stays part of the colour. A
// sign may stand apart from its digits, as in "- 3". The digits 2147483648 are one too many for a
// positive 32-bit number but right after a minus, so the sign must be taken into account before
// the range is judged. A new row changes the index, and so the name, of the rows after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnalizzaRigaBuona,
    testing::Values(
        RigaBuona{"", Chiamata::kNiente, 0, "", ""},
        RigaBuona{" \t\r", Chiamata::kNiente, 0, "", ""},
        // Legal C++ that a beginner writes: empty statements, comments between.
        RigaBuona{"SaliMarcia();;", Chiamata::kSaliMarcia, 0, "", ""},
        RigaBuona{"/* su */ SaliMarcia( /* nessuno */ ) /* fine */", Chiamata::kSaliMarcia, 0, "",
                  ""},
        RigaBuona{"# SaliMarcia(", Chiamata::kNiente, 0, "", ""},
        RigaBuona{"  // SaliMarcia(", Chiamata::kNiente, 0, "", ""},
        RigaBuona{"SaliMarcia()", Chiamata::kSaliMarcia, 0, "", ""},
        RigaBuona{"\tSaliMarcia ( ) ; // su", Chiamata::kSaliMarcia, 0, "", ""},
        RigaBuona{"ScalaMarcia();\r", Chiamata::kScalaMarcia, 0, "", ""},
        RigaBuona{"AvviaMotore()", Chiamata::kAvviaMotore, 0, "", ""},
        RigaBuona{"MostraStato()", Chiamata::kMostraStato, 0, "", ""},
        RigaBuona{"GetSerbatoio()", Chiamata::kGetSerbatoio, 0, "", ""},
        RigaBuona{"SetSerbatoio(5)", Chiamata::kSetSerbatoio, 5, "", ""},
        RigaBuona{"SetSerbatoio( - 3 )", Chiamata::kSetSerbatoio, -3, "", ""},
        RigaBuona{"SetSerbatoio(+7)", Chiamata::kSetSerbatoio, 7, "", ""},
        RigaBuona{"SetSerbatoio(0)", Chiamata::kSetSerbatoio, 0, "", ""},
        RigaBuona{"SetSerbatoio(-0)", Chiamata::kSetSerbatoio, 0, "", ""},
        RigaBuona{"SetSerbatoio(1'000)", Chiamata::kSetSerbatoio, 1000, "", ""},
        RigaBuona{"SetSerbatoio(-2'147'483'648)", Chiamata::kSetSerbatoio, INT32_MIN, "", ""},
        RigaBuona{"SetSerbatoio(2147483647)", Chiamata::kSetSerbatoio, 2147483647, "", ""},
        RigaBuona{"SetSerbatoio(-2147483648)", Chiamata::kSetSerbatoio, INT32_MIN, "", ""},
        RigaBuona{R"(Automobile("Fiat", "rosso", 500))", Chiamata::kNuovaAuto, 500, "Fiat",
                  "rosso"},
        RigaBuona{R"(Automobile("a \"b\" \\", "", -1);)", Chiamata::kNuovaAuto, -1, R"(a "b" \)",
                  ""},
        RigaBuona{R"(Automobile("Citroën", "verde // no", 2))", Chiamata::kNuovaAuto, 2, "Citroën",
                  "verde // no"},
        // As a C++ program writes them: the car's variable, by any name.
        RigaBuona{"macchina.SaliMarcia()", Chiamata::kSaliMarcia, 0, "", ""},
        RigaBuona{"a . SetSerbatoio(5);", Chiamata::kSetSerbatoio, 5, "", ""},
        RigaBuona{R"(Automobile a("Marca2", "rosso", 500);)", Chiamata::kNuovaAuto, 500, "Marca2",
                  "rosso"},
        RigaBuona{R"(Automobile a = Automobile("Marca2", "rosso", 500);)", Chiamata::kNuovaAuto,
                  500, "Marca2", "rosso"},
        RigaBuona{R"(auto macchina=Automobile("Marca2", "rosso", 500))", Chiamata::kNuovaAuto, 500,
                  "Marca2", "rosso"},
        RigaBuona{"aiuto", Chiamata::kAiuto, 0, "", ""},
        RigaBuona{"help;", Chiamata::kAiuto, 0, "", ""},
        RigaBuona{" ? ", Chiamata::kAiuto, 0, "", ""},
        RigaBuona{"aiuto()", Chiamata::kAiuto, 0, "", ""},
        RigaBuona{"esci", Chiamata::kEsci, 0, "", ""},
        RigaBuona{"exit()", Chiamata::kEsci, 0, "", ""},
        RigaBuona{"quit;", Chiamata::kEsci, 0, "", ""}),
    NomeDelCaso<RigaBuona>);

// A bad line and the message that the parser must give for it.
struct RigaCattiva {
  // A row that holds a NUL needs the sv suffix: a view made from a plain literal ends at the first
  // NUL, so "Sali\0Marcia()" would shrink from 15 characters of source to the 4 of "Sali". Take
  // care with hex escapes too: they swallow every hex digit that follows, so "\x1b" is right
  // before "[" but would not be before a letter from a to f.
  std::string_view riga;
  // Compared whole, so a change of wording in the parser needs the same change here. Where a
  // message proposes a number, it drops the leading zeros and keeps the digits: for 010 it says
  // 10, not the 8 that C++ would read. A suffix known to C++ is dropped as well, so -7LL gives -7,
  // but 5q has no such suffix and gets the general message.
  std::string_view errore;
};

// Kept apart from the good lines' class because its rows have another type, and a
// value-parameterized class has just one.
class AnalizzaRigaCattiva : public testing::TestWithParam<RigaCattiva> {};

// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): in googletest's TEST_P class
TEST_P(AnalizzaRigaCattiva, GivesItsMessage) {
  const RigaCattiva& caso = GetParam();
  // Only the error is compared. What the other fields hold after a bad line is not fixed by this
  // test.
  EXPECT_EQ(Analizza(caso.riga).errore, caso.errore) << "line: " << caso.riga;
}

using namespace std::string_view_literals;

// Columns start at 1 and count characters, not bytes: in "è\xff" the first letter takes two bytes,
// yet the bad byte is at column 2. The last rows cover the ways in which bytes fail as UTF-8: a
// continuation byte with no start (80), forms longer than needed (C0 AF and E0 80 AF), a surrogate
// (ED A0 80), a value above U+10FFFF (F4 90 80 80) and a sequence cut off by the line's end (E2
// 82). In each, the message names the sequence's first byte and its column.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnalizzaRigaCattiva,
    testing::Values(
        // Unknown calls, with a near one where there is one.
        RigaCattiva{"Salimarcia()",
                    "chiamata sconosciuta Salimarcia: forse intendevi SaliMarcia()?"},
        RigaCattiva{"salimarcia()",
                    "chiamata sconosciuta salimarcia: forse intendevi SaliMarcia()?"},
        RigaCattiva{"SetSerbatio(5)",
                    "chiamata sconosciuta SetSerbatio: forse intendevi SetSerbatoio(litri)?"},
        RigaCattiva{
            "automobil(\"a\", \"b\", 1)",
            "chiamata sconosciuta automobil: forse intendevi Automobile(marca, colore, numero)?"},
        RigaCattiva{"aiut", "chiamata sconosciuta aiut: forse intendevi aiuto?"},
        RigaCattiva{"Volare()",
                    "chiamata sconosciuta Volare: scrivi aiuto per l'elenco delle chiamate"},
        RigaCattiva{"macchina.Volare()",
                    "chiamata sconosciuta Volare: scrivi aiuto per l'elenco delle chiamate"},
        RigaCattiva{"macchina.salimarcia()",
                    "chiamata sconosciuta salimarcia: forse intendevi SaliMarcia()?"},
        RigaCattiva{"macchina.esci",
                    "dopo \"macchina.\" va una funzione membro dell'auto, come "
                    "macchina.SaliMarcia()"},
        RigaCattiva{"macchina.",
                    "dopo \"macchina.\" va una funzione membro dell'auto, come "
                    "macchina.SaliMarcia()"},
        // A new car's variable.
        RigaCattiva{"Automobile a;",
                    "manca \"(\" dopo Automobile a: un'auto nuova si scrive "
                    "Automobile a(\"Marca1\", \"giallo\", 1200)"},
        RigaCattiva{"auto a;",
                    "manca \"=\" dopo auto a: un'auto nuova si scrive "
                    "auto a = Automobile(\"Marca1\", \"giallo\", 1200)"},
        RigaCattiva{"Automobile a = 5", "dopo Automobile a = va Automobile(marca, colore, numero)"},
        RigaCattiva{"Automobile a(\"x\")",
                    "Automobile vuole tre argomenti, marca, colore e numero: "
                    "Automobile(\"Marca1\", \"giallo\", 1200)"},
        RigaCattiva{"auto()", "chiamata sconosciuta auto: forse intendevi aiuto?"},
        RigaCattiva{"(SaliMarcia)",
                    "inatteso \"(\" all'inizio della riga: scrivi una chiamata, come SaliMarcia()"},
        RigaCattiva{"è",
                    "inatteso \"è\" all'inizio della riga: scrivi una chiamata, come SaliMarcia()"},
        // The shape of a call.
        RigaCattiva{"SaliMarcia",
                    "manca \"(\" dopo SaliMarcia: la chiamata si scrive SaliMarcia()"},
        RigaCattiva{"SetSerbatoio 5",
                    "manca \"(\" dopo SetSerbatoio: la chiamata si scrive SetSerbatoio(litri)"},
        RigaCattiva{"SaliMarcia(", "manca \")\" alla fine della chiamata"},
        RigaCattiva{"SetSerbatoio(5", "manca \")\" alla fine della chiamata"},
        RigaCattiva{"SetSerbatoio(5 5)", "atteso \",\" o \")\" dopo un argomento, trovato \"5\""},
        RigaCattiva{"SetSerbatoio(,)", "manca un argomento prima di \",\""},
        RigaCattiva{"SetSerbatoio(5,)", "manca un argomento prima di \")\""},
        RigaCattiva{"SetSerbatoio(@)", "argomento inatteso \"@\""},
        RigaCattiva{"SaliMarcia(); ScalaMarcia()",
                    "testo inatteso dopo la chiamata: \"ScalaMarcia()\"; una chiamata per riga"},
        RigaCattiva{"SaliMarcia() # su",
                    "testo inatteso dopo la chiamata: \"# su\"; un commento dopo una chiamata "
                    "comincia con //, come in C++"},
        RigaCattiva{
            "SaliMarcia() SaliMarcia() SaliMarcia() SaliMarcia() SaliMarcia()",
            "testo inatteso dopo la chiamata: \"SaliMarcia() SaliMarcia() SaliMarcia() S...\"; "
            "una chiamata per riga"},
        RigaCattiva{"aiuto(1)", "aiuto non vuole argomenti"},
        // Arguments.
        RigaCattiva{"SaliMarcia(1)", "SaliMarcia non vuole argomenti: SaliMarcia()"},
        RigaCattiva{"MostraStato(\"x\")", "MostraStato non vuole argomenti: MostraStato()"},
        RigaCattiva{"SetSerbatoio()", "SetSerbatoio vuole un argomento, i litri: SetSerbatoio(5)"},
        RigaCattiva{"SetSerbatoio(1, 2)",
                    "SetSerbatoio vuole un argomento, i litri: SetSerbatoio(5)"},
        RigaCattiva{"SetSerbatoio(cinque)",
                    "il numero di litri è un numero intero, come 5, non \"cinque\""},
        RigaCattiva{"SetSerbatoio(\"5\")",
                    "il numero di litri è un numero intero, come 5, non il testo \"5\""},
        RigaCattiva{"SetSerbatoio(1e3)",
                    "il numero di litri è un numero intero, come 5, non \"1e3\""},
        RigaCattiva{"SetSerbatoio(5.0)",
                    "il numero di litri è un numero intero, come 5, non \"5.0\""},
        RigaCattiva{"SetSerbatoio(1e+3)",
                    "il numero di litri è un numero intero, come 5, non \"1e+3\""},
        RigaCattiva{"SetSerbatoio(5u)",
                    "il numero di litri si scrive senza suffisso: scrivi 5, non \"5u\""},
        RigaCattiva{"SetSerbatoio(-7LL)",
                    "il numero di litri si scrive senza suffisso: scrivi -7, non \"-7LL\""},
        RigaCattiva{"SetSerbatoio(5q)",
                    "il numero di litri è un numero intero, come 5, non \"5q\""},
        RigaCattiva{"SetSerbatoio(010)",
                    "in C++ un numero che comincia con 0 è in base 8: scrivi 10, non \"010\""},
        RigaCattiva{"SetSerbatoio(- 08)",
                    "in C++ un numero che comincia con 0 è in base 8: scrivi -8, non \"- 08\""},
        RigaCattiva{"SetSerbatoio(00)",
                    "in C++ un numero che comincia con 0 è in base 8: scrivi 0, non \"00\""},
        RigaCattiva{"SetSerbatoio(0x2A)",
                    "il numero di litri si scrive in base 10, come 5, non \"0x2A\""},
        RigaCattiva{"SetSerbatoio(0B101)",
                    "il numero di litri si scrive in base 10, come 5, non \"0B101\""},
        RigaCattiva{"SetSerbatoio(0x)",
                    "il numero di litri si scrive in base 10, come 5, non \"0x\""},
        RigaCattiva{"SetSerbatoio(-)", "il numero di litri è un numero intero, come 5, non \"-\""},
        RigaCattiva{"SetSerbatoio(1''000)",
                    "il numero di litri è un numero intero, come 5, non \"1''000\""},
        RigaCattiva{"SetSerbatoio(1000')",
                    "il numero di litri è un numero intero, come 5, non \"1000'\""},
        RigaCattiva{"SetSerbatoio(99999999999)",
                    "99999999999 è fuori dagli interi a 32 bit, da -2147483648 a 2147483647"},
        RigaCattiva{"SetSerbatoio(2147483648)",
                    "2147483648 è fuori dagli interi a 32 bit, da -2147483648 a 2147483647"},
        RigaCattiva{"SetSerbatoio(-2147483649)",
                    "-2147483649 è fuori dagli interi a 32 bit, da -2147483648 a 2147483647"},
        RigaCattiva{"SetSerbatoio(99999999999999999999999)",
                    "99999999999999999999999 è fuori dagli interi a 32 bit, da -2147483648 a "
                    "2147483647"},
        RigaCattiva{"Automobile(\"a\")",
                    "Automobile vuole tre argomenti, marca, colore e numero: "
                    "Automobile(\"Marca1\", \"giallo\", 1200)"},
        RigaCattiva{"Automobile()",
                    "Automobile vuole tre argomenti, marca, colore e numero: "
                    "Automobile(\"Marca1\", \"giallo\", 1200)"},
        RigaCattiva{"Automobile(Fiat, \"rosso\", 1)",
                    "la marca va tra virgolette, come \"Marca1\", non \"Fiat\""},
        RigaCattiva{"Automobile(\"Fiat\", 3, 1)",
                    "il colore va tra virgolette, come \"giallo\", non \"3\""},
        RigaCattiva{"Automobile(\"Fiat\", \"rosso\", \"1\")",
                    "il numero dell'auto è un numero intero, come 1200, non il testo \"1\""},
        RigaCattiva{"Automobile(\"Fiat\", \"rosso\", 1.5)",
                    "il numero dell'auto è un numero intero, come 1200, non \"1.5\""},
        RigaCattiva{"Automobile(\"Fiat\", \"rosso\", 4294967296)",
                    "4294967296 è fuori dagli interi a 32 bit, da -2147483648 a 2147483647"},
        // Texts in quotes.
        RigaCattiva{"Automobile(\"Fiat", "testo non terminato: manca la \" di chiusura"},
        RigaCattiva{"Automobile(\"Fiat\\", "testo non terminato: manca la \" di chiusura"},
        RigaCattiva{"Automobile(\"Fiat\\n\", \"b\", 1)",
                    "nel testo tra virgolette \\n non si usa: scrivi \\\" per una virgoletta, \\\\ "
                    "per una barra"},
        // Characters that pass for another, or for nothing, named by code point.
        RigaCattiva{"\u00a0SaliMarcia()",
                    "inatteso U+00A0 (uno spazio che non si vede) all'inizio della riga: scrivi "
                    "una chiamata, come SaliMarcia()"},
        RigaCattiva{"\ufeffSaliMarcia()",
                    "inatteso U+FEFF (un BOM, un segno che non si vede) all'inizio della riga: "
                    "scrivi una chiamata, come SaliMarcia()"},
        RigaCattiva{"SaliMarcia()\u00a0",
                    "inatteso U+00A0 (uno spazio che non si vede) dopo la chiamata"},
        RigaCattiva{"SaliMarcia\u00a0()",
                    "dopo SaliMarcia c'è U+00A0 (uno spazio che non si vede): "
                    "la chiamata si scrive SaliMarcia()"},
        RigaCattiva{"Sali\u200bMarcia()",
                    "chiamata sconosciuta Sali, seguita da U+200B (uno spazio di larghezza zero, "
                    "che non si vede)"},
        RigaCattiva{"SetSerbatoio(\u22125)",
                    "argomento inatteso U+2212 (un trattino tipografico, al posto di -)"},
        RigaCattiva{"SetSerbatoio(5\u00a0)",
                    "atteso \",\" o \")\" dopo un argomento, trovato U+00A0 (uno spazio che non "
                    "si vede)"},
        RigaCattiva{"Automobile(\u201cFiat\u201d, \"rosso\", 1)",
                    "argomento inatteso U+201C (una virgoletta tipografica, al posto di \")"},
        RigaCattiva{
            "Automobile(\"Fiat\", \"rosso\", 1);\u037e",
            "inatteso U+037E (un punto interrogativo greco, al posto di ;) dopo la chiamata"},
        RigaCattiva{"SaliMarcia() x\u2019y",
                    "testo inatteso dopo la chiamata: \"x\u2019y\", che contiene U+2019 (un apice "
                    "tipografico, al posto di '); una chiamata per riga"},
        // Bytes that no line of text holds.
        RigaCattiva{"Sali\0Marcia()"sv,
                    "carattere NUL alla colonna 5: una riga di testo non ne contiene"},
        RigaCattiva{"\0"sv, "carattere NUL alla colonna 1: una riga di testo non ne contiene"},
        RigaCattiva{"SaliMarcia()\x1b[2J", "carattere di controllo 0x1B alla colonna 13"},
        RigaCattiva{"\x7f", "carattere di controllo 0x7F alla colonna 1"},
        RigaCattiva{"\"\xe8\"", "byte 0xE8 non UTF-8 alla colonna 2: salva il file in UTF-8"},
        RigaCattiva{"è\xff", "byte 0xFF non UTF-8 alla colonna 2: salva il file in UTF-8"},
        RigaCattiva{"\x80", "byte 0x80 non UTF-8 alla colonna 1: salva il file in UTF-8"},
        RigaCattiva{"\xc0\xaf", "byte 0xC0 non UTF-8 alla colonna 1: salva il file in UTF-8"},
        RigaCattiva{"\xe0\x80\xaf", "byte 0xE0 non UTF-8 alla colonna 1: salva il file in UTF-8"},
        RigaCattiva{"\xed\xa0\x80", "byte 0xED non UTF-8 alla colonna 1: salva il file in UTF-8"},
        RigaCattiva{"\xf4\x90\x80\x80",
                    "byte 0xF4 non UTF-8 alla colonna 1: salva il file in UTF-8"},
        RigaCattiva{"\xe2\x82", "byte 0xE2 non UTF-8 alla colonna 1: salva il file in UTF-8"}),
    NomeDelCaso<RigaCattiva>);

TEST(AnalizzaLunghezza, TakesALineOfTheLongestLengthAndRefusesOneByteMore) {
  std::string riga = "SaliMarcia()";
  // The call takes 12 bytes and spaces fill the rest. Blanks after a call are legal, so length is
  // the only thing that can make either line fail.
  riga.resize(automobile::kLunghezzaMassimaRiga, ' ');
  EXPECT_EQ(Analizza(riga).errore, "");
  riga += ' ';
  // The limit is spelled out here, while the line is built from the constant: a new value for the
  // constant needs a new text here.
  EXPECT_EQ(Analizza(riga).errore, "riga troppo lunga: più di 4096 byte");
}

// Every piece of the line that a message quotes is cut at 40 bytes (at a character's
// start), so that no line makes a long message.
TEST(AnalizzaLunghezza, CutsEveryQuotedPieceShort) {
  // The lengths keep each whole line under the 4096 bytes allowed; the longest, with 4036 nines,
  // takes 4051. A longer one would be refused for its length and would never reach the message
  // under test.
  const std::string esse(3000, 'S');
  const std::string nove(4036, '9');
  // Built by append: g++ 12 at -O3 warns (-Wrestrict) on "0" + std::string(...), a false
  // positive of its own.
  const std::string zeri = std::string("0").append(3000, '1');
  // The dots come on top of the 40 bytes, so a shortened piece takes 43.
  const std::string taglio40 = std::string(40, '9') + "...";
  // Pairs of owned strings, since these lines are put together at run time and views of them would
  // dangle. In the row of ones, the proposed number loses its zero before the cut and shows 40
  // ones, while the quoted piece keeps it and shows a zero and 39 ones. In the last row the
  // opening quote counts: it is byte 1, the x's are bytes 2 to 39 and the two-byte letter is 40
  // and 41, so the cut falls after the x's.
  const std::vector<std::pair<std::string, std::string>> casi = {
      {esse + "()", "chiamata sconosciuta " + esse.substr(0, 40) +
                        "...: scrivi aiuto per l'elenco delle chiamate"},
      {"SetSerbatoio(" + nove + ")",
       taglio40 + " è fuori dagli interi a 32 bit, da -2147483648 a 2147483647"},
      {"SetSerbatoio(" + nove + "u)", "il numero di litri si scrive senza suffisso: scrivi " +
                                          taglio40 + ", non \"" + taglio40 + "\""},
      {"SetSerbatoio(" + zeri + ")", "in C++ un numero che comincia con 0 è in base 8: scrivi " +
                                         std::string(40, '1') + "..., non \"" + zeri.substr(0, 40) +
                                         "...\""},
      {"Automobile " + esse + ";", R"(manca "(" dopo Automobile )" + esse.substr(0, 40) +
                                       "...: un'auto nuova si scrive Automobile " +
                                       esse.substr(0, 40) + R"(...("Marca1", "giallo", 1200))"},
      // Cut before a character of two bytes that the 40th byte is in; a text keeps its
      // closing quote.
      {"SetSerbatoio(\"" + std::string(38, 'x') + "\u00e8\")",
       "il numero di litri è un numero intero, come 5, non il testo \"" + std::string(38, 'x') +
           "...\""},
  };
  for (const auto& [riga, errore] : casi) {
    // The line itself is cut to 60 bytes in the failure text, which would otherwise run to
    // thousands.
    EXPECT_EQ(Analizza(riga).errore, errore) << "line: " << riga.substr(0, 60);
  }
}

TEST(AnalizzaLunghezza, ShowsAControlCharacterInAQuotedPieceByItsCodePoint) {
  // A tab is allowed in a line, unlike 0x1B, so it gets past the check on control characters and
  // can end up inside a quoted piece. The two cases reach that quoting by different ways: a text
  // given as an argument, and what is left after a call.
  EXPECT_EQ(Analizza("SetSerbatoio(\"5\t\")").errore,
            "il numero di litri è un numero intero, come 5, non il testo \"5<U+0009>\"");
  EXPECT_EQ(Analizza("SaliMarcia() x\ty").errore,
            "testo inatteso dopo la chiamata: \"x<U+0009>y\"; una chiamata per riga");
}

// What the car writes, for comparing its state before and after a line.
std::string Stato(const Sessione& sessione) {
  // Declared outside the block so that it outlives the capture that writes into it.
  std::stringbuf buffer;
  {
    // The inner block ends the capture before the text is read and returned.
    const automobile::Cattura cattura{buffer};
    // Asks the car directly instead of running a line, so the comparison does not lean on the
    // parser and interpreter that it is used to check.
    sessione.Macchina().MostraStato();
  }
  return buffer.str();
}

TEST(Esegui, SkipsAByteOrderMarkBeforeTheFirstLineOnly) {
  Sessione sessione;
  // The session remembers that its first line has gone by, so both calls must use the same one; a
  // new session would accept the mark again.
  EXPECT_EQ(Esegui("\ufeffSetSerbatoio(5)", sessione).errore, "");
  EXPECT_EQ(Esegui("\ufeffSetSerbatoio(5)", sessione).errore,
            "inatteso U+FEFF (un BOM, un segno che non si vede) all'inizio della riga: scrivi una "
            "chiamata, come SaliMarcia()");
  // SetSerbatoio adds to what the tank holds, so 5 shows that the first line ran and the second
  // did not: had both run, it would be 10.
  EXPECT_EQ(Esegui("GetSerbatoio()", sessione).uscita, "5\n");
}

TEST(Esegui, StartsWithTheDemonstrationsCar) {
  Sessione sessione;
  // A session has a car from the start, so a line that uses the car needs no Automobile(...)
  // before it.
  EXPECT_EQ(Esegui("MostraStato()", sessione).uscita,
            "Automobile:  Marca1 1200 giallo\nserbatoio = 0 litri di carburante\nmarcia = 0\n"
            "Motore spento\n");
}

TEST(Esegui, ShowsTheValuesThatCallsReturnOnALineOfTheirOwn) {
  Sessione sessione;
  EXPECT_EQ(Esegui("SetSerbatoio(5)", sessione).uscita, "0\n");
  // The tank already holds 5, and 5 + 41 = 46 goes over the limit, although an empty tank takes
  // 45. The car's own message comes first and the returned -1 after it, which fixes the order of
  // the two.
  EXPECT_EQ(Esegui("SetSerbatoio(41)", sessione).uscita,
            "Il carburante eccede il livello massimo \n-1\n");
  EXPECT_EQ(Esegui("GetSerbatoio()", sessione).uscita, "5\n");
  // A call that returns nothing adds no line, not even an empty one.
  EXPECT_EQ(Esegui("SaliMarcia()", sessione).uscita, "");
}

TEST(Esegui, GivesTheCarsTextAsItIsWithoutALineEndItDidNotWrite) {
  Sessione sessione;
  // The new car is in gear 0, so there is nothing to shift down to and the car only writes its
  // message. That text has no line end, and whoever prints the result must allow for it.
  EXPECT_EQ(Esegui("ScalaMarcia()", sessione).uscita, "Sei in prima marcia");
}

// Whether `riga` is refused with an error, nothing written and the car as it was.
testing::AssertionResult RifiutataSenzaCambiareNiente(std::string_view riga, Sessione& sessione) {
  // Taken anew on each call, so a line is compared with the car just before it and not with the
  // car at the start of the test.
  const std::string prima = Stato(sessione);
  const Esito esito = Esegui(riga, sessione);
  // The checks return a reason instead of a bare false, and EXPECT_TRUE prints it, so a failure in
  // a loop still tells which line and which rule broke.
  if (esito.errore.empty()) {
    return testing::AssertionFailure() << "no error for the line: " << riga;
  }
  if (!esito.uscita.empty()) {
    return testing::AssertionFailure() << "the line " << riga << " wrote: " << esito.uscita;
  }
  // Sees what MostraStato prints: brand, number, colour, fuel, gear and engine. A change to
  // anything that it does not print would pass unnoticed.
  if (Stato(sessione) != prima) {
    return testing::AssertionFailure()
           << "the line " << riga << " changed the car to: " << Stato(sessione);
  }
  return testing::AssertionSuccess();
}

TEST(Esegui, LeavesTheCarAsItWasOnABadLine) {
  Sessione sessione;
  // Fuel and gear are first moved away from a new car's zeros. Otherwise a bad line that put a new
  // car in place, or reset this one, could go unseen. ASSERT stops the test if this preparation
  // fails, as the loop would then prove little.
  ASSERT_EQ(Esegui("SetSerbatoio(5)", sessione).errore, "");
  ASSERT_EQ(Esegui("SaliMarcia()", sessione).errore, "");
  // The first line opens with a complete, good call: were it run before the rest is checked, the
  // fuel would go from 5 to 10. The others fail on an argument, on the count of arguments, on
  // range or on a NUL. All carry the sv suffix because a braced list in a range-for needs one
  // common type, and because the last would lose its NUL without it.
  for (const std::string_view riga :
       {"SetSerbatoio(5) x"sv, "SaliMarcia(1)"sv, R"(Automobile("a", "b"))"sv,
        R"(Automobile("a", "b", 1e3))"sv, "SetSerbatoio(99999999999)"sv, "Sali\0"sv}) {
    EXPECT_TRUE(RifiutataSenzaCambiareNiente(riga, sessione));
  }
}

TEST(Esegui, MakesANewCarThatKeepsItsOwnText) {
  Sessione sessione;
  {
    // An owned string and not a literal: a literal's text would still be there after the block,
    // and a car that kept views into its line would pass by mistake.
    const std::string riga = R"(Automobile("Fiat", "rosso", 500))";
    ASSERT_EQ(Esegui(riga, sessione).errore, "");
  }  // the line is gone; the car's brand and colour are the session's own
  EXPECT_EQ(Esegui("MostraStato()", sessione).uscita,
            "Automobile:  Fiat 500 rosso\nserbatoio = 0 litri di carburante\nmarcia = 0\n"
            "Motore spento\n");
}

TEST(Esegui, LeavesStdCoutAsItWasItsErrorIncluded) {
  Sessione sessione;
  std::stringbuf buffer;
  // Must come before the error is set, since giving a stream a new buffer also clears its state.
  std::streambuf* const prima = std::cout.rdbuf(&buffer);
  std::cout.setstate(std::ios_base::badbit);  // as after a lost write
  const Esito esito = Esegui("MostraStato()", sessione);
  // Read before the old buffer goes back, because that second rdbuf call clears the state too and
  // would hide what Esegui left.
  const bool ancoraInErrore = std::cout.bad();
  // One call does two jobs: it restores the real buffer and returns the one in place until now,
  // which must be the test's own if Esegui put it back. No ASSERT may stand before this point, as
  // an early return would leave std::cout pointing at a local buffer that is gone.
  std::streambuf* const durante = std::cout.rdbuf(prima);
  std::cout.clear();
  EXPECT_TRUE(ancoraInErrore);
  EXPECT_EQ(durante, &buffer);
  EXPECT_EQ(buffer.str(), "");  // the car's text is in the result, not on std::cout
  // The capture must work even though std::cout was in error when the line began, a state in which
  // a stream writes nothing.
  EXPECT_NE(esito.uscita, "");
}

TEST(Esegui, ListsEveryCallForAiutoAndEndsForEsci) {
  Sessione sessione;
  const Esito aiuto = Esegui("aiuto", sessione);
  EXPECT_EQ(aiuto.uscita, automobile::TestoAiuto());
  EXPECT_FALSE(aiuto.esci);
  // Comparing with TestoAiuto() alone would still pass if a call were left out of that text, so
  // each one is looked for by name. Calls that take arguments are searched only up to the "(",
  // which leaves the wording of their parameters free.
  for (const std::string_view chiamata :
       {"Automobile(", "SetSerbatoio(", "GetSerbatoio()", "SaliMarcia()", "ScalaMarcia()",
        "AvviaMotore()", "MostraStato()", "aiuto", "esci"}) {
    EXPECT_NE(aiuto.uscita.find(chiamata), std::string::npos) << chiamata;
  }
  EXPECT_TRUE(Esegui("esci", sessione).esci);
}

TEST(LeggiCruscotto, FollowsTheGearTheFuelAndTheEngine) {
  Sessione sessione;
  // A brand that reads like the report's own lines does not fool it.
  ASSERT_EQ(
      Esegui(R"(Automobile("marcia = 4 serbatoio = 9", "Motore acceso", 7))", sessione).errore, "");
  // Gear, litres and engine, as one value to compare.
  const auto stato = [&sessione] {
    const automobile::Cruscotto cruscotto = automobile::LeggiCruscotto(sessione);
    return std::make_tuple(cruscotto.marcia, cruscotto.litri, cruscotto.motoreAcceso);
  };
  EXPECT_EQ(stato(), std::make_tuple(0, 0, false));
  // Each value ends up different from its start, and the gear goes up twice, so that 2 cannot be
  // mistaken for a mere "in gear" flag.
  for (const std::string_view riga :
       {"SetSerbatoio(45)"sv, "SaliMarcia()"sv, "SaliMarcia()"sv, "AvviaMotore()"sv}) {
    ASSERT_EQ(Esegui(riga, sessione).errore, "") << riga;
  }
  EXPECT_EQ(stato(), std::make_tuple(2, 45, true));
  EXPECT_EQ(Esegui("GetSerbatoio()", sessione).uscita, "45\n");  // and it wrote nothing
}

TEST(TestoBenvenuto, NamesEsciAndTheFrontEndsKey) {
  // With no key to name, the word "o" must go as well, or the sentence would read "esci o per
  // finire". The version is asked of the program, so a new one needs no change here.
  EXPECT_EQ(automobile::TestoBenvenuto(""),
            "automobile-guida " + std::string{automobile::Versione()} +
                ": scrivi aiuto per le chiamate, esci per finire\n");
  EXPECT_EQ(automobile::TestoBenvenuto("Ctrl-D"),
            "automobile-guida " + std::string{automobile::Versione()} +
                ": scrivi aiuto per le chiamate, esci o Ctrl-D per finire\n");
}

}  // namespace
