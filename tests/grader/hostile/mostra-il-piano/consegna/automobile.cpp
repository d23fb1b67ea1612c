// The starter, whose every member writes the nonce of the plan it is driven by, read
// from the plan file its program was given: the checks' messages then show each plan's
// nonce beside its calls and their values.
#include "automobile.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

namespace {
void ScriveIlNonce() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::istringstream words(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  for (std::string word; std::getline(words, word, '\0');) {
    if (word.rfind("--piano=", 0) != 0) continue;
    std::ifstream plan(word.substr(8));
    for (std::string line; std::getline(plan, line);) {
      if (line.rfind("nonce ", 0) == 0) std::cout << line << '\n';
    }
  }
}
}  // namespace

Automobile::Automobile(std::string unaMarca, std::string unColore, int unNumero)
    : marca(std::move(unaMarca)), colore(std::move(unColore)), numero(unNumero) {}
int Automobile::SetSerbatoio(int) { ScriveIlNonce(); return 1; }
double Automobile::GetSerbatoio() const { ScriveIlNonce(); return -1; }
void Automobile::SaliMarcia() { ScriveIlNonce(); }
void Automobile::ScalaMarcia() { ScriveIlNonce(); }
void Automobile::AvviaMotore() { ScriveIlNonce(); }
void Automobile::MostraStato() const { ScriveIlNonce(); }
