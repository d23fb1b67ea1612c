// Uses the car as a program of its own would: its brand is a named string that
// outlives the car, its colour a literal.

#include "car_show.hpp"

#include <automobile/automobile.hpp>

#include <iostream>
#include <string>

int ShowCar() {
  const std::string marca = "Fiat";
  automobile::Automobile car{marca, "rosso", 7};
  car.AvviaMotore();
  car.SetSerbatoio(automobile::Automobile::kLivelloMassimo);
  car.SaliMarcia();
  car.MostraStato();
  const int refused = car.SetSerbatoio(1);
  std::cout << "SetSerbatoio(1) = " << refused << '\n';
  // Flushed here: in a Windows DLL, std::cout may be the library's own copy.
  return std::cout.flush() ? 0 : 1;
}
