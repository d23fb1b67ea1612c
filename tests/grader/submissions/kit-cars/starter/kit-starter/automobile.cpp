// Ogni funzione compila ma non fa ancora niente: ogni regola del kit fallisce, e il suo
// messaggio dice che cosa manca. Scrivi i corpi una regola alla volta.
// Every function compiles but does nothing yet: each of the kit's rules fails, and its
// message says what is missing. Write the bodies one rule at a time.
#include "automobile.hpp"

#include <iostream>
#include <utility>

Automobile::Automobile(std::string unaMarca, std::string unColore, int unNumero)
    : marca(std::move(unaMarca)), colore(std::move(unColore)), numero(unNumero) {}

int Automobile::SetSerbatoio(int litri) {
  (void)litri;  // da fare / to do
  return 1;
}

double Automobile::GetSerbatoio() const {
  return -1;  // da fare / to do
}

void Automobile::SaliMarcia() {
  // da fare / to do
}

void Automobile::ScalaMarcia() {
  // da fare / to do
}

void Automobile::AvviaMotore() {
  // da fare / to do
}

void Automobile::MostraStato() const {
  // da fare / to do
}
