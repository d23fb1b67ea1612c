// La tua automobile: completa la classe e le sue funzioni membro in automobile.cpp.
// Your car: complete the class and its member functions in automobile.cpp.
#pragma once

#include <string>

class Automobile {
public:
  // Crea un'auto in folle (marcia 0), con il serbatoio vuoto e il motore spento.
  Automobile(std::string unaMarca, std::string unColore, int unNumero);

  // Aggiunge litri al serbatoio e restituisce 0; se non può, scrive un messaggio e
  // restituisce -1.
  int SetSerbatoio(int litri);

  // Restituisce i litri nel serbatoio.
  double GetSerbatoio() const;

  // Sale di una marcia; in quinta scrive "Sei in quinta marcia", senza andare a capo.
  void SaliMarcia();

  // Scala di una marcia; in prima scrive "Sei in prima marcia", senza andare a capo.
  void ScalaMarcia();

  // Avvia il motore.
  void AvviaMotore();

  // Scrive marca, numero, colore, carburante, marcia e motore in quattro righe.
  void MostraStato() const;

private:
  std::string marca;
  std::string colore;
  int numero;
  int marcia = 0;
  int serbatoio = 0;
  int livelloMassimo = 45;
  bool motoreAcceso = false;
};
