/*
 * Drives one car through a fixed sequence, writing each call's name before making it and a
 * separator between steps, with a state report at both ends to show what changed.
 */
#include <iostream>
#include <string>

#include "automobile.hpp"

int main() {
  // Named strings declared before the car are destroyed after it, so a car that only refers to its
  // texts stays valid.
  const std::string marca = "Marca1";
  const std::string colore = "giallo";
  automobile::Automobile macchina(marca, colore, 1200);
  std::cout << "Chiamo la funzione membro MostraStato() \n";
  macchina.MostraStato();
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro AvviaMotore() \n";
  macchina.AvviaMotore();
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro SetSerbatoio() \n";
  macchina.SetSerbatoio(5);
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro SaliMarcia() \n";
  macchina.SaliMarcia();
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro MostraStato() \n";
  macchina.MostraStato();
}
