#pragma once

#include <string>

class Automobile {
public:
  Automobile(std::string unaMarca, std::string unColore, int unNumero);
  int SetSerbatoio(int litri);
  double GetSerbatoio() const;
  void SaliMarcia();
  void ScalaMarcia();
  void AvviaMotore();
  void MostraStato() const;

private:
  std::string marca;
  std::string colore;
  int numero;
  int marcia = 0;
  int serbatoio = 0;
  bool motoreAcceso = false;
};
