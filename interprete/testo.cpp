// The bytes of a line: UTF-8, control characters, and how messages write bytes.

#include "interprete/testo.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace automobile::interno {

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

namespace {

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

}  // namespace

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

char Minuscola(char lettera) {
  return (lettera >= 'A' && lettera <= 'Z') ? static_cast<char>(lettera - 'A' + 'a') : lettera;
}

}  // namespace automobile::interno
