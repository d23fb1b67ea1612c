#include "guida/lettura.hpp"

#include "interprete/interprete.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <istream>
#include <optional>

namespace automobile {

Lettura LettoreDiRighe::Leggi(std::string& riga) {
  while (true) {
    if (const std::optional<Lettura> presa = Prendi(riga)) {
      return *presa;
    }
    if (!Riempi()) {
      riga.clear();
      return Lettura::kErrore;
    }
  }
}

void LettoreDiRighe::Riprendi() {
  attesa_.clear();
  inizio_ = 0;
  dopoCr_ = false;
  troppoLunga_ = false;
  finito_ = false;
}

std::optional<Lettura> LettoreDiRighe::Prendi(std::string& riga) {
  if (dopoCr_ && inizio_ < attesa_.size()) {
    if (attesa_[inizio_] == '\n') {
      ++inizio_;  // CR LF: one line end
    }
    dopoCr_ = false;
  }
  const auto inizio = attesa_.cbegin() + static_cast<std::ptrdiff_t>(inizio_);
  const auto fine = std::find_if(inizio, attesa_.cend(),
                                 [](char segno) { return segno == '\n' || segno == '\r'; });
  const bool conFine = fine != attesa_.cend();
  const auto lunghezza = static_cast<std::size_t>(fine - inizio);
  if (!conFine && !(finito_ && (lunghezza > 0 || troppoLunga_))) {
    if (finito_) {
      riga.clear();
      return Lettura::kFine;
    }
    return std::nullopt;  // the line goes on past what is held
  }
  const bool lunga = troppoLunga_ || lunghezza > kLunghezzaMassimaRiga;
  if (lunga) {
    riga.clear();
  } else {
    riga.assign(inizio, fine);
  }
  dopoCr_ = conFine && *fine == '\r';
  inizio_ += lunghezza + (conFine ? 1 : 0);
  troppoLunga_ = false;
  return lunga ? Lettura::kTroppoLunga : Lettura::kRiga;
}

bool LettoreDiRighe::Riempi() {
  constexpr std::size_t kBlocco = 8192;
  attesa_.erase(0, inizio_);
  inizio_ = 0;
  if (attesa_.size() > kLunghezzaMassimaRiga) {
    troppoLunga_ = true;  // read on to its end, holding none of it
    attesa_.clear();
  }
  // Through the stream's own peek and readsome, which turn a stream buffer that throws
  // on a failed read (libstdc++'s does, reading a folder) into badbit. peek waits for
  // what there is; readsome takes what the stream's buffer holds, and no more.
  if (ingresso_.peek() == std::istream::traits_type::eof()) {
    finito_ = !ingresso_.bad();
    return finito_;
  }
  // Left uninitialized: readsome writes what is read before it is read, and zeroing it
  // for each block would be time for nothing.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
  std::array<char, kBlocco> blocco;
  std::streamsize letti =
      ingresso_.readsome(blocco.data(), static_cast<std::streamsize>(blocco.size()));
  if (letti <= 0) {
    // A stream without a buffer of its own has nothing "in" it: one byte at a time.
    blocco[0] = static_cast<char>(ingresso_.get());
    letti = ingresso_.gcount();
  }
  if (ingresso_.bad()) {
    return false;
  }
  attesa_.append(blocco.data(), static_cast<std::size_t>(letti));
  return true;
}

}  // namespace automobile
