// Uses the car as a program of its own would: its brand is a named string that
// outlives the car, its colour a literal.

#include <automobile/automobile.hpp>

#include <cstdlib>
#include <iostream>
#include <string>

int main() {
  const std::string marca = "Fiat";
  automobile::Automobile car{marca, "rosso", 7};
  car.AvviaMotore();
  car.SetSerbatoio(automobile::Automobile::kLivelloMassimo);
  car.SaliMarcia();
  car.MostraStato();
  const int refused = car.SetSerbatoio(1);
  std::cout << "SetSerbatoio(1) = " << refused << '\n';
  return std::cout.flush() ? EXIT_SUCCESS : EXIT_FAILURE;
}
