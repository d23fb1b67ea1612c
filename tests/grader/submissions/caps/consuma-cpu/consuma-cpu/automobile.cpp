#include "automobile.hpp"

#include <array>
#include <charconv>
#include <iostream>
#include <limits>

namespace automobile {

using namespace std::string_view_literals;  // "..."sv: the car's texts, as views

namespace {

// One piece of the car's text, its own whatever the host set on std::cout: texts go
// out unformatted, so no width, fill or locale applies, and integers in plain decimal.
void ScriviPezzo(std::string_view testo) {
  std::cout.write(testo.data(), static_cast<std::streamsize>(testo.size()));
}

void ScriviPezzo(std::int32_t numero) {
  std::array<char, std::numeric_limits<std::int32_t>::digits10 + 2> cifre{};  // sign, digits
  const char* const fine = std::to_chars(cifre.data(), cifre.data() + cifre.size(), numero).ptr;
  ScriviPezzo({cifre.data(), static_cast<std::size_t>(fine - cifre.data())});
}

// Writes the pieces, texts and integers, one after another. The texts come as views,
// not as arrays of characters, so that no array decays to a pointer on the way.
template <typename... Pezzi>
void Scrivi(const Pezzi&... pezzi) {
  (ScriviPezzo(pezzi), ...);
}

}  // namespace

// Brand then colour is the order every caller of the car relies on.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Automobile::Automobile(std::string_view unaMarca, std::string_view unColore,
                       std::int32_t unNumero) noexcept
    : marca{unaMarca}, colore{unColore}, numero{unNumero} {}

int Automobile::SetSerbatoio(std::int32_t litri) {
  // Summed in 64 bits so that no 32-bit amount can overflow the check.
  const std::int64_t livello = std::int64_t{serbatoio} + litri;
  if (livello > livelloMassimo) {
    Scrivi("Il carburante eccede il livello massimo \n"sv);
    return -1;
  }
  if (livello < 0) {
    Scrivi("Il carburante scende sotto il livello minimo\n"sv);
    return -1;
  }
  serbatoio = static_cast<std::int32_t>(livello);  // in [0, livelloMassimo]
  return 0;
}

double Automobile::GetSerbatoio() const noexcept { return serbatoio; }

void Automobile::SaliMarcia() {
  if (marcia < kMarciaMassima) {
    ++marcia;
  } else {
    Scrivi("Sei in quinta marcia"sv);
  }
}

void Automobile::ScalaMarcia() {
  if (marcia > kMarciaMinima) {
    --marcia;
  } else {
    Scrivi("Sei in prima marcia"sv);
  }
}

void Automobile::AvviaMotore() noexcept { motoreAcceso = true; }

void Automobile::MostraStato() const {
  Scrivi("Automobile:  "sv, marca, " "sv, numero, " "sv, colore, "\n"sv);
  Scrivi("serbatoio = "sv, serbatoio, " litri di carburante\n"sv);
  Scrivi("marcia = "sv, marcia, "\n"sv);
  Scrivi(motoreAcceso ? "Motore acceso\n"sv : "Motore spento\n"sv);
}

}  // namespace automobile
