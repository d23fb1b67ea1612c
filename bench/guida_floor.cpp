// The floor for automobile-guida's benchmark: reads standard input a line at a time
// with std::getline, as the program reads it, and does nothing with the lines.
#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);  // as the program reads it: C++ streams only
  std::string riga;
  unsigned long long righe = 0;
  while (std::getline(std::cin, riga)) {
    ++righe;
  }
  return righe == 0 ? 1 : 0;
}
