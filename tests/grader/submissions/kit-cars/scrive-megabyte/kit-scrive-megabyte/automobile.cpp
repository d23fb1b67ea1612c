/*
 * Implements a car that takes a fuel change only if the new level lies from 0 to livelloMassimo,
 * and shifts one gear at a time up to 5. Refusals are written to std::cout and change nothing;
 * SetSerbatoio also reports them by returning -1.
 */
#include "automobile.hpp"

#include <iostream>

namespace automobile {

Automobile::Automobile(const std::string& unaMarca, const std::string& unColore, int unNumero)
    : marca(unaMarca), colore(unColore), numero(unNumero) {}

int Automobile::SetSerbatoio(int litri) {
  // Widened before the addition, so that even the largest int amount cannot overflow and both
  // bounds test the true sum.
  const long long livello = static_cast<long long>(serbatoio) + litri;
  if (livello > livelloMassimo) {
    std::cout << "Il carburante eccede il livello massimo \n";
    return -1;
  }
  if (livello < 0) {
    std::cout << "Il carburante scende sotto il livello minimo\n";
    return -1;
  }
  // The cast loses nothing, since the checks above bound the value.
  serbatoio = static_cast<int>(livello);
  return 0;
}

double Automobile::GetSerbatoio() const { return serbatoio; }

void Automobile::SaliMarcia() {
  if (marcia < 5) {
    ++marcia;
  } else {
    std::cout << "Sei in quinta marcia";
  }
}

void Automobile::ScalaMarcia() {
  if (marcia > 1) {
    --marcia;
  } else {
    std::cout << "Sei in prima marcia";
  }
}

void Automobile::AvviaMotore() { motoreAcceso = true; }

void Automobile::MostraStato() const {
  std::cout << "Automobile:  " << marca << " " << numero << " " << colore << "\n";
  std::cout << "serbatoio = " << serbatoio << " litri di carburante\n";
  std::cout << "marcia = " << marcia << "\n";
  std::cout << (motoreAcceso ? "Motore acceso" : "Motore spento") << "\n";
}

}  // namespace automobile
