// The characters that look like others, and how a message names them.

#include "interprete/sosia.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>

namespace automobile::interno {

// Characters that a line may hold but that pass for another, or for nothing: an editor,
// a word processor or a page copied from puts them where a space, a quote or a minus
// was meant. A message names them by code point, since in quotes they show nothing.
namespace {

using namespace std::string_view_literals;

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

}  // namespace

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
  std::string nome = CodicePunto(sosia.utf8);
  nome += " (";
  nome += sosia.cosa;
  nome += ')';
  return nome;
}

}  // namespace automobile::interno
