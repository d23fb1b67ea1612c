// automobile-guida: drives one car with its own member-function calls, typed one a line
// on a terminal or read from a script. What the car writes, and the values its calls
// return, go to standard output; each bad line's error goes to standard error.

#include "guida/lettura.hpp"
#ifndef _WIN32
#include "guida/terminale.hpp"
#endif
#include "interprete/interprete.hpp"

#include <cerrno>
#include <csignal>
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

bool ETerminale(std::FILE* flusso) {
#ifdef _WIN32
  return _isatty(_fileno(flusso)) != 0;
#else
  return isatty(fileno(flusso)) != 0;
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
         "Su un terminale mostra il benvenuto e l'invito sullo standard error; fuori da\n"
         "Windows Ctrl-C annulla la riga che si sta scrivendo, e compilato con libedit le\n"
         "frecce modificano la riga e richiamano le precedenti, tenute in\n"
         "~/.automobile_guida_history.\n"
         "Da un file o da una pipe, né benvenuto né invito.\n"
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

// Writes what line `numeroRiga` gave: its output, then its error, if any.
void ScriviEsito(const automobile::Esito& esito, bool terminale, unsigned long long numeroRiga) {
  Scrivi(std::cout, esito.uscita);
  if (terminale) {
    Scrivi(std::cout, automobile::FineRigaPrimaDellInvito(esito));
  }
  if (!esito.nota.empty()) {
    std::cout.flush();
    Scrivi(std::cerr, automobile::RigaDiErrore(numeroRiga, esito.nota));
  }
  if (!esito.errore.empty()) {
    std::cout.flush();  // the error after everything written before it
    Scrivi(std::cerr, automobile::RigaDiErrore(numeroRiga, esito.errore));
  }
}

#ifdef _WIN32
// Ctrl-C on a Windows console: the console's handler, on a thread of its own, signals
// this event instead of ending the program; the read that the key broke off ends as if
// the input had, and the event tells the two apart.
HANDLE ctrlC = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

BOOL WINAPI AllaCtrlC(DWORD evento) {
  if (evento != CTRL_C_EVENT) {
    return FALSE;  // Ctrl-Break, the window closed: the program ends, as it did
  }
  SetEvent(ctrlC);
  return TRUE;
}

// Whether the read that just ended was broken off by Ctrl-C. The handler may run a
// moment after the read returns: it is waited for, a tenth of a second at most.
bool InterrottaDaCtrlC() {
  constexpr DWORD kAttesa = 100;
  return ctrlC != nullptr && WaitForSingleObject(ctrlC, kAttesa) == WAIT_OBJECT_0;
}
#endif

// Reads the next line of `righe` into `riga`. libc++'s std::cin takes a failed read
// of C's stdin (a folder, say) for the end of the input; stdin's error flag, through
// which std::cin reads, still tells the two apart.
automobile::Lettura Leggi(automobile::LettoreDiRighe& righe, const std::istream& ingresso,
                          std::string& riga) {
  const automobile::Lettura lettura = righe.Leggi(riga);
#ifdef _WIN32
  if (lettura != automobile::Lettura::kRiga && &ingresso == &std::cin && InterrottaDaCtrlC()) {
    // The console dropped what was typed; the input goes on.
    std::cin.clear();
    std::clearerr(stdin);
    righe.Riprendi();
    riga.clear();
    return automobile::Lettura::kAnnullata;
  }
#endif
  if (lettura == automobile::Lettura::kFine && &ingresso == &std::cin && std::ferror(stdin) != 0) {
    return automobile::Lettura::kErrore;
  }
  return lettura;
}

// Where the lines come from: a stream (a FILE, a pipe, standard input), or, on a POSIX
// system, the terminal, which shows the prompt itself.
struct Ingresso {
  std::istream* flusso{nullptr};
#ifndef _WIN32
  automobile::Terminale* terminale{nullptr};
#endif
  automobile::LettoreDiRighe righe{*flusso};

  automobile::Lettura Leggi(std::string& riga) {
#ifndef _WIN32
    if (terminale != nullptr) {
      return terminale->Leggi(riga);
    }
#endif
    return ::Leggi(righe, *flusso, riga);
  }
#ifndef _WIN32
  // How many lines of a paste the last Ctrl-C dropped, or 0.
  [[nodiscard]] std::size_t RigheScartate() const {
    return terminale != nullptr ? terminale->RigheScartate() : 0;
  }
#endif
  // Whether the line that Ctrl-C cancelled last had nothing typed.
  [[nodiscard]] bool AnnullataVuota() const {
#ifndef _WIN32
    return terminale != nullptr && terminale->AnnullataVuota();
#else
    return false;
#endif
  }
  // Whether an arrow key reaches the line as the terminal sends it, an escape sequence.
  [[nodiscard]] bool SenzaModifica() const {
#ifndef _WIN32
    return terminale == nullptr || !terminale->Modifica();
#else
    return true;
#endif
  }
};

// The hint for a line that holds an escape sequence, typed at a terminal where lines
// are not edited: an arrow key, or another that line editing would take, sent as is.
constexpr std::string_view kSuggerimentoPerLeFrecce =
    "; le frecce e la cronologia vogliono automobile-guida compilato con libedit (Debian: "
    "libedit-dev) e lo standard error sul terminale, o rlwrap automobile-guida";

// Adds to a bad line's error the hint for an escape sequence, where the line holds one.
void SuggerisciLeFrecce(std::string_view riga, automobile::Esito& esito) {
  if (!esito.errore.empty() && riga.find('\x1b') != std::string_view::npos) {
    esito.errore += kSuggerimentoPerLeFrecce;
  }
}

// Writes the note for a line that Ctrl-C cancelled. As in Python's console the line is
// gone and the car stays. A Ctrl-C with nothing typed is taken for a wish to end, and
// is told how; where lines are not edited, the terminal holds what was typed, and a
// second Ctrl-C in a row (`annullataPrima`) stands for it.
void ScriviAnnullata(const Ingresso& ingresso, bool annullataPrima) {
  const bool comeFinire = ingresso.SenzaModifica() ? annullataPrima : ingresso.AnnullataVuota();
  std::cerr << '\n';
#ifndef _WIN32
  // A paste cut short: how many of its lines did not run.
  if (const std::size_t scartate = ingresso.RigheScartate(); scartate > 0) {
    std::cerr << (scartate == 1 ? "Ctrl-C: annullata 1 riga incollata, non eseguita"
                                : "Ctrl-C: annullate " + std::to_string(scartate) +
                                      " righe incollate, non eseguite")
              << "; l'auto resta com'era\n";
    return;
  }
#endif
  if (comeFinire) {
    std::cerr << "per finire scrivi esci, o premi " << automobile::kTastoDiFine << '\n';
  } else {
    std::cerr << "riga annullata (Ctrl-C); l'auto resta com'era\n";
  }
}

// Before each prompt: the car's text shown, and on Windows the prompt, which on a POSIX
// system the terminal's reader writes.
void PrimaDellInvito() {
  std::cout.flush();
#ifdef _WIN32
  Scrivi(std::cerr, automobile::kInvito);
#endif
}

// At the end of the input, or at a failed read of line `numeroRiga` + 1: the exit status,
// after the message for a failed read, or the line end that puts the shell's prompt on
// a line of its own after ours.
int FineDellIngresso(automobile::Lettura lettura, bool terminale, unsigned long long numeroRiga,
                     bool errori) {
  if (lettura == automobile::Lettura::kErrore) {
    std::cout.flush();
    std::cerr << kNome << ": errore di lettura alla riga " << numeroRiga + 1 << '\n';
    return EXIT_FAILURE;
  }
  if (terminale) {
    std::cerr << '\n';
  }
  return errori ? EXIT_FAILURE : EXIT_SUCCESS;
}

// Runs each line of `ingresso` on one car, writing what it gives, and returns the exit
// status: 1 after a bad line of a script, or at once after one with --bail. On a
// terminal the banner and each prompt go to standard error, so that standard output is
// the car's alone; Ctrl-C cancels the line being typed and keeps the car.
int Guida(Ingresso& ingresso, bool terminale, bool fermatiAlPrimoErrore) {
  if (terminale) {
    Scrivi(std::cerr, automobile::TestoBenvenuto(automobile::kTastoDiFine));
  }
  automobile::Sessione sessione;
  std::string riga;
  unsigned long long numeroRiga = 0;
  bool errori = false;
  bool annullataPrima = false;  // the last read was cancelled too
  while (true) {
    if (terminale) {
      PrimaDellInvito();
    }
    const automobile::Lettura lettura = ingresso.Leggi(riga);
    if (lettura == automobile::Lettura::kAnnullata) {
      ScriviAnnullata(ingresso, annullataPrima);
      annullataPrima = true;
      continue;
    }
    annullataPrima = false;
    if (lettura == automobile::Lettura::kErrore || lettura == automobile::Lettura::kFine) {
      return FineDellIngresso(lettura, terminale, numeroRiga, errori);
    }
    ++numeroRiga;
    automobile::Esito esito;
    if (lettura == automobile::Lettura::kTroppoLunga) {
      esito.errore = automobile::ErroreRigaTroppoLunga();
    } else {
      esito = automobile::Esegui(riga, sessione);
    }
    if (terminale && ingresso.SenzaModifica()) {
      SuggerisciLeFrecce(riga, esito);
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
#ifndef _WIN32
  // A reader that goes away (| head -1) is a failed write, which ends the program with
  // its message and exit 1, as --help says, rather than SIGPIPE's end.
  // SIG_IGN is the C library's macro, a C-style cast that no C++ form of it avoids.
  std::signal(SIGPIPE, SIG_IGN);  // NOLINT(cppcoreguidelines-pro-type-cstyle-cast)
#endif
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
    Ingresso ingresso{&daFile};
    return Fine(Guida(ingresso, false, opzioni.fermatiAlPrimoErrore));
  }
  const bool terminale = ETerminale(stdin);
#ifdef _WIN32
  if (terminale) {
    // As on a POSIX terminal, Ctrl-C cancels the line being typed and keeps the car.
    ctrlC = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(AllaCtrlC, TRUE);
  }
#else
  if (terminale) {
    // Lines are edited where the editing shows: on the terminal, on standard error.
    automobile::Terminale tastiera{ETerminale(stderr), automobile::FileCronologia()};
    Ingresso ingresso{&std::cin, &tastiera};
    return Fine(Guida(ingresso, true, opzioni.fermatiAlPrimoErrore));
  }
#endif
  Ingresso ingresso{&std::cin};
  return Fine(Guida(ingresso, terminale, opzioni.fermatiAlPrimoErrore));
}
