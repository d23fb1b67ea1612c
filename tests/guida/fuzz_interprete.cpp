// The fuzz target of automobile-guida's reader, parser and interpreter: any bytes, read
// line by line as the program reads them and run on one session's car. Built with
// clang++ -fsanitize=fuzzer,address,undefined, so that a crash, a leak, undefined
// behaviour or a broken promise below is a finding.

#include "guida/lettura.hpp"
#include "interprete/cattura.hpp"
#include "interprete/interprete.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The longest message: its fixed words, and each quoted piece of the line cut at 40 bytes.
constexpr std::size_t kErroreMassimo = 400;
constexpr std::int32_t kMarciaMassima = 5;
constexpr std::int32_t kLitriMassimi = 45;

// Stops the run, which the fuzzer reports as a crash with the input that made it.
void Pretendi(bool promessa) {
  if (!promessa) {
    std::abort();
  }
}

// The car's state as its report writes it.
std::string Stato(const automobile::Sessione& sessione) {
  std::stringbuf buffer;
  {
    const automobile::Cattura cattura{buffer};
    sessione.Macchina().MostraStato();
  }
  return buffer.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
  // libFuzzer hands the bytes as std::uint8_t, the program reads them as char.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  std::istringstream ingresso{std::string{reinterpret_cast<const char*>(dati), dimensione}};
  automobile::Sessione sessione;
  automobile::LettoreDiRighe righe{ingresso};
  std::string riga;
  std::streambuf* const coutPrima = std::cout.rdbuf();
  while (true) {
    const automobile::Lettura lettura = righe.Leggi(riga);
    if (lettura == automobile::Lettura::kFine || lettura == automobile::Lettura::kErrore) {
      break;
    }
    Pretendi(riga.size() <= automobile::kLunghezzaMassimaRiga);
    if (lettura == automobile::Lettura::kTroppoLunga) {
      continue;
    }
    // The line in a buffer of its own size, so that a read one byte past its end is a
    // finding (past the end of a std::string there is still its terminating NUL).
    const auto copia = std::make_unique<char[]>(riga.size());
    std::copy(riga.begin(), riga.end(), copia.get());
    const std::string prima = Stato(sessione);
    const automobile::Esito esito =
        automobile::Esegui(std::string_view{copia.get(), riga.size()}, sessione);
    Pretendi(std::cout.rdbuf() == coutPrima);
    // The car stays within its bounds, as its picture shows it.
    const automobile::Cruscotto cruscotto = automobile::LeggiCruscotto(sessione);
    Pretendi(cruscotto.marcia >= 0 && cruscotto.marcia <= kMarciaMassima);
    Pretendi(cruscotto.litri >= 0 && cruscotto.litri <= kLitriMassimi);
    if (!esito.errore.empty()) {
      // A bad line writes nothing, changes nothing, and its message is one short line.
      Pretendi(esito.uscita.empty() && !esito.esci);
      Pretendi(esito.errore.find('\n') == std::string::npos);
      Pretendi(esito.errore.size() <= kErroreMassimo);
      // ...and holds UTF-8 with no control byte: as a comment, it is a good line.
      Pretendi(automobile::Analizza("#" + esito.errore).errore.empty());
      Pretendi(Stato(sessione) == prima);
    }
    if (esito.esci) {
      break;
    }
  }
  return 0;
}
