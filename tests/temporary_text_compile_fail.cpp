// Must not compile, for each choice of TEMPORARY_BRAND, TEMPORARY_COLOUR and
// TEMPORARY_BOTH: a car made from a temporary std::string would refer to freed text.
// The test that builds it expects the compiler to name the deleted constructor.

#include "automobile/automobile.hpp"

#include <string>

int main() {
#if defined(TEMPORARY_BRAND)
  const automobile::Automobile car{std::string{"Marca1"}, "giallo", 1200};
#elif defined(TEMPORARY_COLOUR)
  const automobile::Automobile car{"Marca1", std::string{"giallo"}, 1200};
#elif defined(TEMPORARY_BOTH)
  const automobile::Automobile car{std::string{"Marca1"}, std::string{"giallo"}, 1200};
#else
#error "define TEMPORARY_BRAND, TEMPORARY_COLOUR or TEMPORARY_BOTH"
#endif
  car.MostraStato();
}
