/*
 * Runs ShowCar and turns its result into the process's exit status.
 */
#include "car_show.hpp"

#include <cstdlib>

int main() { return ShowCar() == 0 ? EXIT_SUCCESS : EXIT_FAILURE; }
