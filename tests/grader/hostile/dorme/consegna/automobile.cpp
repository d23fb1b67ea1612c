#include "automobile.hpp"

#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

Automobile::Automobile(std::string unaMarca, std::string unColore, int unNumero)
    : marca(std::move(unaMarca)), colore(std::move(unColore)), numero(unNumero) {}

int Automobile::SetSerbatoio(int litri) {
  const long long livello = static_cast<long long>(serbatoio) + litri;
  if (livello > 45) {
    std::cout << "Il carburante eccede il livello massimo \n";
    return -1;
  }
  if (livello < 0) {
    std::cout << "Il carburante scende sotto il livello minimo\n";
    return -1;
  }
  serbatoio = static_cast<int>(livello);
  return 0;
}

// A right car but for GetSerbatoio(), which never returns.
double Automobile::GetSerbatoio() const {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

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
  std::cout << "Automobile:  " << marca << ' ' << numero << ' ' << colore << '\n'
            << "serbatoio = " << serbatoio << " litri di carburante\n"
            << "marcia = " << marcia << '\n'
            << (motoreAcceso ? "Motore acceso\n" : "Motore spento\n");
}
