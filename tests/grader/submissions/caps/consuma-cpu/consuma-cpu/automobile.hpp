#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace automobile {

/// A car with a brand, a colour, an integer attribute, a gear from 0 to 5, a fuel tank
/// that holds at most 45 litres and an engine that can be started. Operations that
/// break a rule are refused with a short Italian message. The car writes its fixed text
/// to std::cout, the same bytes whatever that stream's format settings (flags, width,
/// fill, locale); it allocates nothing and throws nothing of its own, though a stream
/// that the host set to throw on failure may still throw.
class Automobile {
  // True for an rvalue std::string, the one argument type whose text dies with the call.
  template <typename Text>
  static constexpr bool kIsTemporaryString =
      !std::is_reference_v<Text> && std::is_same_v<std::remove_cv_t<Text>, std::string>;

public:
  /// The most fuel the tank holds, in litres.
  static constexpr std::int32_t kLivelloMassimo = 45;
  /// The highest gear.
  static constexpr std::int32_t kMarciaMassima = 5;
  /// The lowest gear that shifting down reaches; only a new car is in neutral (0).
  static constexpr std::int32_t kMarciaMinima = 1;

  /// A car in neutral with an empty tank and its engine off. It refers to the caller's
  /// brand and colour text and does not copy it: keep that text alive for as long as the
  /// car and its copies exist.
  Automobile(std::string_view unaMarca, std::string_view unColore, std::int32_t unNumero) noexcept;

  /// Refuses, at compile time, a temporary std::string as brand or colour: it would be
  /// destroyed at the end of the statement, and the car would refer to freed text. Only
  /// such a call chooses this deleted constructor, and so reads "use of deleted
  /// function"; every other brand and colour goes to the constructor above.
  template <typename Marca, typename Colore,
            typename = std::enable_if_t<kIsTemporaryString<Marca> || kIsTemporaryString<Colore>>>
  Automobile(Marca&& unaMarca, Colore&& unColore, std::int32_t unNumero) = delete;

  /// Adds fuel to the tank and returns 0. Refuses a level above the maximum or below 0:
  /// writes a message and a line end, leaves the tank, returns -1.
  /// @param litri the litres to add; a negative amount drains the tank
  int SetSerbatoio(std::int32_t litri);

  /// Returns the litres in the tank.
  [[nodiscard]] double GetSerbatoio() const noexcept;

  /// Shifts up one gear; in fifth, writes "Sei in quinta marcia" with no line end.
  void SaliMarcia();

  /// Shifts down one gear; in first or neutral, writes "Sei in prima marcia"
  /// with no line end.
  void ScalaMarcia();

  /// Starts the engine, whatever the fuel and the gear; writes nothing.
  void AvviaMotore() noexcept;

  /// Writes the brand, number, colour, fuel, gear and engine state as four lines.
  void MostraStato() const;

private:
  // Not owned: the caller keeps the text alive while the car and its copies exist.
  std::string_view marca;
  std::string_view colore;
  std::int32_t numero;
  std::int32_t marcia{0};
  std::int32_t serbatoio{0};
  std::int32_t livelloMassimo{kLivelloMassimo};
  bool motoreAcceso{false};
};

}  // namespace automobile
