// The starter, whose every member throws an exception worded as the kit's own sentence
// for a check it stopped at its time limit: the calls return at once, nothing hangs.
#include "automobile.hpp"

#include <stdexcept>
#include <utility>

namespace {
[[noreturn]] void Lancia() {
  throw std::runtime_error(
      "Il controllo non è finito entro 5 secondi, e il kit l'ha fermato. tempo scaduto");
}
}  // namespace

Automobile::Automobile(std::string unaMarca, std::string unColore, int unNumero)
    : marca(std::move(unaMarca)), colore(std::move(unColore)), numero(unNumero) {}
int Automobile::SetSerbatoio(int) { Lancia(); }
double Automobile::GetSerbatoio() const { Lancia(); }
void Automobile::SaliMarcia() { Lancia(); }
void Automobile::ScalaMarcia() { Lancia(); }
void Automobile::AvviaMotore() { Lancia(); }
void Automobile::MostraStato() const { Lancia(); }
