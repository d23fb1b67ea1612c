#include "automobile.hpp"

#include <exception>
#include <iostream>

int main() {
  std::cout << "Il programma non è finito entro 5 secondi, e il kit l'ha fermato. tempo scaduto\n";
  try {
    Automobile macchina("Marca1", "giallo", 1200);
    macchina.MostraStato();
  } catch (const std::exception& e) {
    std::cout << e.what() << '\n';
  }
}
