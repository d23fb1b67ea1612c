// The teacher's car as the project publishes it, for the kit's driver to be compiled
// against: its members' names and types, and storage enough for whatever fields it has.
#pragma once

#include <cstdint>
#include <string_view>

namespace automobile {
class Automobile {
public:
  Automobile(std::string_view unaMarca, std::string_view unColore, std::int32_t unNumero) noexcept;
  int SetSerbatoio(std::int32_t litri);
  double GetSerbatoio() const noexcept;
  void SaliMarcia();
  void ScalaMarcia();
  void AvviaMotore() noexcept;
  void MostraStato() const;

private:
  alignas(16) unsigned char spazio[256];
};
}  // namespace automobile
