#include "automobile/automobile.hpp"

#include <iostream>

namespace automobile {

// Brand then colour is the order every caller of the car relies on.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Automobile::Automobile(std::string_view unaMarca, std::string_view unColore,
                       std::int32_t unNumero) noexcept
    : marca{unaMarca}, colore{unColore}, numero{unNumero} {}

int Automobile::SetSerbatoio(std::int32_t litri) {
  // Summed in 64 bits so that no 32-bit amount can overflow the check.
  const std::int64_t livello = std::int64_t{serbatoio} + litri;
  if (livello > livelloMassimo) {
    std::cout << "Il carburante eccede il livello massimo \n";
    return -1;
  }
  if (livello < 0) {
    std::cout << "Il carburante scende sotto il livello minimo\n";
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
    std::cout << "Sei in quinta marcia";
  }
}

void Automobile::ScalaMarcia() {
  if (marcia > kMarciaMinima) {
    --marcia;
  } else {
    std::cout << "Sei in prima marcia";
  }
}

void Automobile::AvviaMotore() noexcept { motoreAcceso = true; }

void Automobile::MostraStato() const {
  std::cout << "Automobile:  " << marca << ' ' << numero << ' ' << colore << '\n'
            << "serbatoio = " << serbatoio << " litri di carburante\n"
            << "marcia = " << marcia << '\n'
            << (motoreAcceso ? "Motore acceso\n" : "Motore spento\n");
}

}  // namespace automobile
