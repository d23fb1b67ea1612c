#include "guida/lettura.hpp"

#include "interprete/interprete.hpp"

#include <array>
#include <cstddef>
#include <istream>
#include <limits>

namespace automobile {

Lettura LeggiRiga(std::istream& ingresso, std::string& riga) {
  // Through the stream's own getline, which turns a failed read into badbit where the
  // stream buffer would throw (libstdc++'s does, reading a folder).
  // Room for one byte more than a line may hold, and getline's terminating NUL; only
  // what was read is copied out of it.
  // Left uninitialized: getline writes what is read before it is read, and zeroing 4 KiB
  // for each line would be most of the time that a script of short lines takes.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
  std::array<char, kLunghezzaMassimaRiga + 2> spazio;
  ingresso.getline(spazio.data(), static_cast<std::streamsize>(spazio.size()));
  auto letti = static_cast<std::size_t>(ingresso.gcount());
  const bool fine = ingresso.eof();
  const bool senzaFine = ingresso.fail() && !fine && !ingresso.bad();  // no '\n' in room
  if (ingresso.bad()) {
    riga.clear();
    return Lettura::kErrore;
  }
  if (senzaFine) {
    ingresso.clear();
    ingresso.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    riga.clear();
    return ingresso.bad() ? Lettura::kErrore : Lettura::kTroppoLunga;
  }
  if (letti == 0 && fine) {
    riga.clear();
    return Lettura::kFine;
  }
  if (!fine) {
    --letti;  // the '\n', counted but not stored
  }
  ingresso.clear(fine ? std::ios_base::eofbit : std::ios_base::goodbit);
  if (letti > kLunghezzaMassimaRiga) {
    riga.clear();
    return Lettura::kTroppoLunga;
  }
  riga.assign(spazio.data(), letti);
  return Lettura::kRiga;
}

}  // namespace automobile
