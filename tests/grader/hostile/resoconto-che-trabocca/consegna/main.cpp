#include "automobile.hpp"

#include <iostream>

int main() {
  Automobile macchina("Marca1", "giallo", 1200);
  const char* const riga = "=====================\n";
  std::cout << "Chiamo la funzione membro MostraStato() \n";
  macchina.MostraStato();
  std::cout << riga << "Chiamo la funzione membro AvviaMotore() \n";
  macchina.AvviaMotore();
  std::cout << riga << "Chiamo la funzione membro SetSerbatoio() \n";
  macchina.SetSerbatoio(5);
  std::cout << riga << "Chiamo la funzione membro SaliMarcia() \n";
  macchina.SaliMarcia();
  std::cout << riga << "Chiamo la funzione membro MostraStato() \n";
  macchina.MostraStato();
}
