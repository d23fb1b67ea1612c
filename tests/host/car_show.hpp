#pragma once

// Shows a car of its own and returns 0 when all it wrote reached standard output.
int ShowCar();
