// La dimostrazione: crea un'auto, annuncia e chiama cinque funzioni membro, e scrive le
// 17 righe che il kit si aspetta (le trovi nel README del progetto). Il primo passo c'è.
// The demonstration: makes a car, announces and calls five member functions, and writes
// the 17 lines the kit expects (the project's README shows them). The first step is here.
#include "automobile.hpp"

#include <iostream>

int main() {
  Automobile macchina("Marca1", "giallo", 1200);
  std::cout << "Chiamo la funzione membro MostraStato() \n";
  macchina.MostraStato();
  // da fare: le altre quattro chiamate, ognuna annunciata, e tra due passi una riga di 21 "="
  // to do: the other four calls, each announced, and a line of 21 "=" between two steps
}
