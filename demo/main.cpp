// Demonstrates the car: announces each member function, calls it, and shows
// the car's state before and after. Reads no input of any kind.

#include "automobile/automobile.hpp"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view kSeparatore = "=====================\n";

void Annuncia(std::string_view funzione) {
  std::cout << "Chiamo la funzione membro " << funzione << "() \n";
}

} // namespace

int main() {
  automobile::Automobile macchina{"Marca1", "giallo", 1200};

  Annuncia("MostraStato");
  macchina.MostraStato();
  std::cout << kSeparatore;

  Annuncia("AvviaMotore");
  macchina.AvviaMotore();
  std::cout << kSeparatore;

  Annuncia("SetSerbatoio");
  macchina.SetSerbatoio(5);
  std::cout << kSeparatore;

  Annuncia("SaliMarcia");
  macchina.SaliMarcia();
  std::cout << kSeparatore;

  Annuncia("MostraStato");
  macchina.MostraStato();

  // Writes are buffered, so a lost transcript shows only once it is flushed.
  if (!std::cout.flush()) {
    std::cerr << "automobile-demo: errore di scrittura sullo standard output\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
