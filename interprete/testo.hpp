#pragma once

// The bytes of a line: which are UTF-8, which are control characters, and how a
// message writes a byte or a number. Internal to the interpreter's library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace automobile::interno {

/// The first byte that is not ASCII.
inline constexpr unsigned char kPrimoNonAscii = 0x80;
/// Below it, the control characters.
inline constexpr unsigned char kPrimoStampabile = 0x20;
/// DEL, a control character too.
inline constexpr unsigned char kCancella = 0x7F;
/// The lowest continuation byte: one is 10xxxxxx.
inline constexpr unsigned char kSeguitoMinimo = 0x80;
/// The highest continuation byte.
inline constexpr unsigned char kSeguitoMassimo = 0xBF;

/// A byte as "0x1B".
[[nodiscard]] std::string Esadecimale(unsigned char byte);
/// A number in base 10.
[[nodiscard]] std::string Intero(std::uint64_t numero);
/// The length of the UTF-8 sequence that starts `testo`, or 0 where its bytes are not UTF-8.
[[nodiscard]] std::size_t LunghezzaUtf8(std::string_view testo);
/// A UTF-8 continuation byte, which no character starts with.
[[nodiscard]] bool EnSeguito(char segno);
/// A control character but the tab and CR.
[[nodiscard]] bool EControllo(unsigned char byte);
/// "" where every byte of the line may stand in it; else the error, with its column.
[[nodiscard]] std::string ControllaByte(std::string_view riga);
/// A letter in lower case; any other byte as it is.
[[nodiscard]] char Minuscola(char lettera);

}  // namespace automobile::interno
