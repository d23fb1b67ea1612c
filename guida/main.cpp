// automobile-guida: drives one car with its own member-function calls, typed one a line
// on a terminal or read from a script. What the car writes, and the values its calls
// return, go to standard output; each bad line's error goes to standard error.

#include "guida/lettura.hpp"
#include "interprete/interprete.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
// MinGW's C++ library defines NOMINMAX already; MSVC's does not.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kNome = "automobile-guida";
constexpr int kUsoSbagliato = 2;  // a wrong command line, as GNU programs exit

void Scrivi(std::ostream& flusso, std::string_view testo) {
  flusso.write(testo.data(), static_cast<std::streamsize>(testo.size()));
}

bool IngressoETerminale() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

void ScriviAiuto() {
  Scrivi(std::cout,
         "Uso: automobile-guida [--bail] [FILE]\n"
         "Guida un'auto con le chiamate delle sue funzioni membro, una per riga, lette da\n"
         "FILE o dallo standard input. Scrive ciò che scrive l'auto e i valori che le\n"
         "chiamate restituiscono; un errore va sullo standard error, con il numero di riga,\n"
         "e l'auto resta com'era. L'auto di partenza è Automobile(\"Marca1\", \"giallo\", 1200).\n"
         "\n"
         "  --bail     si ferma al primo errore, ed esce con 1\n"
         "  --help     mostra questo aiuto ed esce\n"
         "  --version  mostra la versione ed esce\n"
         "\n"sv);
  Scrivi(std::cout, automobile::TestoAiuto());
  Scrivi(std::cout,
         "\n"
         "Su un terminale mostra un invito; da un file o da una pipe, nessuno.\n"
         "Esce con 0 se è andato tutto bene; con 1 se una riga letta da un file o da una\n"
         "pipe è sbagliata, se FILE non si apre, se la lettura o la scrittura falliscono;\n"
         "con 2 se gli argomenti sono sbagliati.\n"sv);
}

void ScriviVersione() {
  std::cout << kNome << ' ' << automobile::Versione() << '\n'
            << "Licenza MIT: https://opensource.org/licenses/MIT\n";
}

int UsoSbagliato(std::string_view problema) {
  std::cerr << kNome << ": " << problema << " (vedi automobile-guida --help)\n";
  return kUsoSbagliato;
}

std::string_view PercheNonSiApre(int errore) {
  switch (errore) {
    case ENOENT:
      return "il file non esiste"sv;
    case EACCES:
      return "permesso negato"sv;
    default:
      return "non si può leggere"sv;
  }
}

// Ends the program: exit 1, with the demonstration's message, if any of standard
// output was lost; else `esito`.
int Fine(int esito) {
  if (!std::cout.flush()) {
    std::cerr << kNome << ": errore di scrittura sullo standard output\n";
    return EXIT_FAILURE;
  }
  return esito;
}

// What the command line asks for.
struct Opzioni {
  bool fermatiAlPrimoErrore{false};
  std::string file;  // empty: standard input
};

// Reads the command line into `opzioni`; returns the exit status where it ends the
// program there (--help, --version, a wrong command line).
std::optional<int> LeggiOpzioni(const std::vector<std::string_view>& argomenti, Opzioni& opzioni) {
  bool soloFile = false;  // after "--", every argument is a FILE
  bool fileDato = false;
  for (const std::string_view argomento : argomenti) {
    const bool opzione = !soloFile && argomento.size() > 1 && argomento.front() == '-';
    if (opzione && argomento == "--help") {
      ScriviAiuto();
      return Fine(EXIT_SUCCESS);
    }
    if (opzione && argomento == "--version") {
      ScriviVersione();
      return Fine(EXIT_SUCCESS);
    }
    if (opzione && argomento == "--bail") {
      opzioni.fermatiAlPrimoErrore = true;
    } else if (opzione && argomento == "--") {
      soloFile = true;
    } else if (opzione) {
      return UsoSbagliato("opzione sconosciuta " + std::string{argomento});
    } else if (fileDato) {
      return UsoSbagliato("un solo FILE, non anche " + std::string{argomento});
    } else {
      fileDato = true;
      opzioni.file = argomento == "-" ? std::string{} : std::string{argomento};
    }
  }
  return std::nullopt;
}

// Runs each line of `ingresso` on one car, writing what it gives, and returns the exit
// status: 1 after a bad line of a script, or at once after one with --bail.
// Writes what line `numeroRiga` gave: its output, then its error, if any.
void ScriviEsito(const automobile::Esito& esito, bool terminale, unsigned long long numeroRiga) {
  Scrivi(std::cout, esito.uscita);
  if (terminale) {
    Scrivi(std::cout, automobile::FineRigaPrimaDellInvito(esito));
  }
  if (!esito.errore.empty()) {
    std::cout.flush();  // the error after everything written before it
    Scrivi(std::cerr, automobile::RigaDiErrore(numeroRiga, esito.errore));
  }
}

// Reads the next line of `ingresso` into `riga`. libc++'s std::cin takes a failed read
// of C's stdin (a folder, say) for the end of the input; stdin's error flag, through
// which std::cin reads, still tells the two apart.
automobile::Lettura Leggi(std::istream& ingresso, std::string& riga) {
  const automobile::Lettura lettura = automobile::LeggiRiga(ingresso, riga);
  if (lettura == automobile::Lettura::kFine && &ingresso == &std::cin && std::ferror(stdin) != 0) {
    return automobile::Lettura::kErrore;
  }
  return lettura;
}

int Guida(std::istream& ingresso, bool terminale, bool fermatiAlPrimoErrore) {
  if (terminale) {
    Scrivi(std::cout, automobile::TestoBenvenuto(automobile::kTastoDiFine));
  }
  automobile::Sessione sessione;
  std::string riga;
  unsigned long long numeroRiga = 0;
  bool errori = false;
  while (true) {
    if (terminale) {
      Scrivi(std::cout, automobile::kInvito);
      std::cout.flush();
    }
    const automobile::Lettura lettura = Leggi(ingresso, riga);
    if (lettura == automobile::Lettura::kErrore) {
      std::cout.flush();
      std::cerr << kNome << ": errore di lettura alla riga " << numeroRiga + 1 << '\n';
      return EXIT_FAILURE;
    }
    if (lettura == automobile::Lettura::kFine) {
      if (terminale) {
        std::cout << '\n';  // the shell's prompt on a line of its own, after ours
      }
      break;
    }
    ++numeroRiga;
    automobile::Esito esito;
    if (lettura == automobile::Lettura::kTroppoLunga) {
      esito.errore = automobile::ErroreRigaTroppoLunga();
    } else {
      esito = automobile::Esegui(riga, sessione);
    }
    ScriviEsito(esito, terminale, numeroRiga);
    if (!esito.errore.empty() && fermatiAlPrimoErrore) {
      return EXIT_FAILURE;
    }
    // On a terminal a mistyped line is mended by typing it again, as in Python's
    // interpreter; a script with a bad line did not do what it says.
    errori = errori || (!esito.errore.empty() && !terminale);
    if (esito.esci || !std::cout) {
      break;  // asked to, or standard output is lost and nothing more would reach it
    }
  }
  return errori ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Standard input and output are read and written by the C++ streams only, through
  // buffers of their own: a script of many lines is read and written in large blocks.
  std::ios::sync_with_stdio(false);
  // Nor is standard output flushed before each line is read, as a tied std::cin would:
  // the program flushes it itself, before a prompt and before an error.
  std::cin.tie(nullptr);
#ifdef _WIN32
  // The messages are UTF-8 ("più", "è"), which a console shows as such only in its
  // UTF-8 code page; files and pipes get the same bytes either way.
  SetConsoleOutputCP(CP_UTF8);
#endif

  Opzioni opzioni;
  const std::vector<std::string_view> argomenti(std::next(argv), std::next(argv, argc));
  if (const std::optional<int> esito = LeggiOpzioni(argomenti, opzioni)) {
    return *esito;
  }

  // A FILE is read as bytes, so that its line ends are the same on every system.
  std::ifstream daFile;
  if (!opzioni.file.empty()) {
    // A folder opens as a file on some systems, and then reads as empty.
    std::error_code errore;
    if (std::filesystem::is_directory(opzioni.file, errore)) {
      std::cerr << kNome << ": " << opzioni.file << " non si apre: è una cartella\n";
      return EXIT_FAILURE;
    }
    errno = 0;
    daFile.open(opzioni.file, std::ios::binary);
    if (!daFile.is_open()) {
      std::cerr << kNome << ": " << opzioni.file << " non si apre: " << PercheNonSiApre(errno)
                << '\n';
      return EXIT_FAILURE;
    }
    return Fine(Guida(daFile, false, opzioni.fermatiAlPrimoErrore));
  }
  return Fine(Guida(std::cin, IngressoETerminale(), opzioni.fermatiAlPrimoErrore));
}
