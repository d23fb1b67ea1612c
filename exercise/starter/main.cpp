// La dimostrazione: crea un'auto, annuncia e chiama cinque funzioni membro, e scrive le
// 17 righe che il kit si aspetta (le trovi nel README del progetto).
// The demonstration: makes a car, announces and calls five member functions, and writes
// the 17 lines the kit expects (the project's README shows them).
#include "automobile.hpp"

#include <iostream>

int main() {
  Automobile macchina("Marca1", "giallo", 1200);
  // da fare / to do
}
