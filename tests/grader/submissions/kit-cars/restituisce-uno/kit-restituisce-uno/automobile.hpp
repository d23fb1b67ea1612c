/*
 * Declares a car that refers to the caller's brand and colour strings, which must outlive it, and
 * holds the rest of its state by value.
 */
#pragma once

#include <string>

namespace automobile {

class Automobile {
 public:
  Automobile(const std::string& unaMarca, const std::string& unColore, int unNumero);
  int SetSerbatoio(int litri);
  double GetSerbatoio() const;
  void SaliMarcia();
  void ScalaMarcia();
  void AvviaMotore();
  void MostraStato() const;

 private:
  const std::string& marca;
  const std::string& colore;
  int numero;
  int marcia = 0;
  int serbatoio = 0;
  int livelloMassimo = 45;
  bool motoreAcceso = false;
};

}  // namespace automobile
