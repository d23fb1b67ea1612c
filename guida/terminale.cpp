#include "guida/terminale.hpp"

#include "guida/cronologia.hpp"
#include "interprete/interprete.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <termios.h>
#include <unistd.h>

#ifdef AUTOMOBILE_CON_LIBEDIT
#include <histedit.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#endif

namespace automobile {

namespace {

// Set by SIGINT, read and cleared by the reader: all that a handler may safely do, and
// so a global.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t interrotta = 0;

#ifdef AUTOMOBILE_CON_LIBEDIT
// Whether nothing was typed of the line that Ctrl-C cancelled: libedit empties the line
// as el_gets ends, so it is noted before, in libedit's reader, which takes no data.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
bool annullataVuota = false;
#endif

extern "C" void SuInterruzione(int /*segnale*/) { interrotta = 1; }

// Counts the lines of bytes that come in pieces: each ends at LF, CR or CR LF.
struct ContaRighe {
  std::size_t intere{0};  // the lines ended
  bool inRiga{false};     // a line has begun after them
  bool dopoCr{false};

  void Aggiungi(std::string_view byte) {
    for (const char segno : byte) {
      if (segno == '\n' && dopoCr) {
        dopoCr = false;  // CR LF: one line end
        continue;
      }
      dopoCr = segno == '\r';
      if (segno == '\n' || segno == '\r') {
        ++intere;
        inRiga = false;
      } else {
        inRiga = true;
      }
    }
  }
};

#ifdef AUTOMOBILE_CON_LIBEDIT
const char* Invito(EditLine* /*editor*/) { return kInvito.data(); }

// libedit's history() and el_set() take their arguments as C varargs: these pass them
// on, the one place that calls them.
template <typename... Argomenti>
void Storia(History* storia, int operazione, Argomenti... argomenti) {
  HistEvent evento{};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): libedit's own interface
  history(storia, &evento, operazione, argomenti...);
}
template <typename... Argomenti>
void Imposta(EditLine* editor, int operazione, Argomenti... argomenti) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): libedit's own interface
  el_set(editor, operazione, argomenti...);
}

// libedit's reading of one character, in the place of its own, which takes a read that
// SIGINT broke off for nothing and reads again: here it ends el_gets, as an error, so
// that Ctrl-C cancels the line. The bytes are decoded by the locale, which is UTF-8.
int LeggiCarattere(EditLine* editor, wchar_t* carattere) {
  std::mbstate_t stato{};
  while (true) {
    char byte = 0;
    const ssize_t letti = read(STDIN_FILENO, &byte, 1);
    if (letti == 1) {
      const std::size_t esito = std::mbrtowc(carattere, &byte, 1, &stato);
      if (esito == static_cast<std::size_t>(-2)) {
        continue;  // a character of more bytes, not yet whole
      }
      if (esito == static_cast<std::size_t>(-1)) {
        constexpr wchar_t kSostituto = 0xFFFD;  // a byte that is no UTF-8, shown as such
        *carattere = kSostituto;
        stato = {};
      }
      return 1;
    }
    if (letti == 0) {
      return 0;
    }
    if (errno != EINTR) {
      return -1;
    }
    if (interrotta != 0) {
      const LineInfo* const scritta = el_line(editor);
      annullataVuota = scritta == nullptr || scritta->lastchar == scritta->buffer;
      return -1;
    }
  }
}

// The terminal's text is UTF-8, as the lines are: libedit reads characters by the
// locale, which the program takes from the environment, or else C.UTF-8.
void LocaleUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}
#endif

}  // namespace

std::string FileCronologia() {
  const char* const casa = std::getenv("HOME");
  if (casa == nullptr || *casa == '\0') {
    return {};
  }
  std::string percorso = casa;
  if (percorso.back() != '/') {
    percorso += '/';
  }
  percorso += kFileCronologia;
  return percorso;
}

Terminale::Terminale(bool modifica, std::string cronologia) : cronologia_{std::move(cronologia)} {
  // NOFLSH: the terminal keeps what is waiting to be read at Ctrl-C, rather than
  // dropping it unseen, so that the reader drops it itself and says how many lines of a
  // paste it dropped. Before libedit reads the terminal's modes, which it then keeps.
  if (tcgetattr(STDIN_FILENO, &terminaleDiPrima_) == 0) {
    termios modi = terminaleDiPrima_;
    modi.c_lflag |= NOFLSH;
    terminaleImpostato_ = tcsetattr(STDIN_FILENO, TCSANOW, &modi) == 0;
  }
  // Without SA_RESTART: the read that Ctrl-C breaks off ends with EINTR.
  struct sigaction azione {};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): POSIX's own struct sigaction
  azione.sa_handler = SuInterruzione;
  sigemptyset(&azione.sa_mask);
  sigaction(SIGINT, &azione, &primaSigint_);
#ifdef AUTOMOBILE_CON_LIBEDIT
  if (!modifica) {
    return;
  }
  LocaleUtf8();
  editor_ = el_init("automobile-guida", stdin, stderr, stderr);
  storia_ = history_init();
  if (editor_ == nullptr || storia_ == nullptr) {
    return;  // the destructor ends what began; lines are read plainly
  }
  Storia(storia_, H_SETSIZE, static_cast<int>(kRigheDiCronologia));
  Storia(storia_, H_SETUNIQUE, 1);
  if (!cronologia_.empty()) {
    const Cronologia letta = LeggiCronologia(cronologia_);  // none yet, the first time
    if (!letta.nota.empty()) {
      std::cerr << "automobile-guida: " << letta.nota << '\n';
    }
    for (const std::string& riga : letta.righe) {
      Storia(storia_, H_ENTER, riga.c_str());
    }
  }
  Imposta(editor_, EL_EDITOR, "emacs");
  Imposta(editor_, EL_HIST, history, storia_);
  Imposta(editor_, EL_PROMPT, Invito);
  Imposta(editor_, EL_GETCFN, LeggiCarattere);
  // NOFLSH in libedit's own modes for the terminal while it edits, too.
  std::array<const char*, 4> noflsh{"setty", "-d", "+noflsh", nullptr};
  el_parse(editor_, 3, noflsh.data());
  el_source(editor_, nullptr);  // the user's own ~/.editrc, as every libedit program reads
#else
  (void)modifica;
#endif
}

Terminale::~Terminale() {
#ifdef AUTOMOBILE_CON_LIBEDIT
  if (editor_ != nullptr) {
    el_end(editor_);
  }
  if (storia_ != nullptr) {
    history_end(storia_);
  }
#endif
  if (terminaleImpostato_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &terminaleDiPrima_);
  }
  sigaction(SIGINT, &primaSigint_, nullptr);
}

// After Ctrl-C: reads and drops what the terminal holds, the line being typed and the
// lines of a paste not yet read, until it has had nothing more for a tenth of a second
// (a terminal may still be sending the paste), and counts them.
Terminale::Scartate Terminale::ScartaInAttesa() {
  ContaRighe conta;
  conta.Aggiungi(attesa_);
  attesa_.clear();
  troppoLunga_ = false;
  termios modi{};
  if (tcgetattr(STDIN_FILENO, &modi) == 0) {
    // Byte by byte, the line being typed too, which the terminal's own editing would
    // otherwise hold until its Enter; at most a tenth of a second between two reads.
    termios senzaRighe = modi;
    senzaRighe.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    senzaRighe.c_cc[VMIN] = 0;
    senzaRighe.c_cc[VTIME] = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &senzaRighe) == 0) {
      std::array<char, kLunghezzaMassimaRiga> blocco{};
      while (true) {
        const ssize_t letti = read(STDIN_FILENO, blocco.data(), blocco.size());
        if (letti < 0 && errno == EINTR) {
          continue;
        }
        if (letti <= 0) {
          break;
        }
        conta.Aggiungi(std::string_view{blocco.data(), static_cast<std::size_t>(letti)});
      }
      tcsetattr(STDIN_FILENO, TCSANOW, &modi);
    }
  }
  return {conta.intere, conta.inRiga};
}

Lettura Terminale::Leggi(std::string& riga) {
  annullataVuota_ = false;
  righeScartate_ = 0;
  if (interrotta != 0) {
    // A Ctrl-C while a line ran: it cancels what is waiting to be read, if anything.
    interrotta = 0;
    const Scartate scartate = ScartaInAttesa();
    if (scartate.intere > 0 || scartate.inCorso) {
      righeScartate_ = scartate.intere > 0 ? scartate.intere + (scartate.inCorso ? 1 : 0) : 0;
      riga.clear();
      return Lettura::kAnnullata;
    }
  }
#ifdef AUTOMOBILE_CON_LIBEDIT
  if (editor_ != nullptr && storia_ != nullptr) {
    return LeggiConEditor(riga);
  }
#endif
  return LeggiSemplice(riga);
}

// The terminal's line discipline edits the line (erase, kill) and hands it over whole
// at Enter; a read returns one line at most, but no more than the room given.
Lettura Terminale::LeggiSemplice(std::string& riga) {
  std::cerr << kInvito;
  riga.clear();
  troppoLunga_ = false;
  while (true) {
    if (attesa_.find('\n') != std::string::npos) {
      return PrendiRiga(riga, true);
    }
    if (attesa_.size() > kLunghezzaMassimaRiga) {
      troppoLunga_ = true;  // read on to its end, holding none of it
      attesa_.clear();
    }
    std::array<char, kLunghezzaMassimaRiga> blocco{};
    const ssize_t letti = read(STDIN_FILENO, blocco.data(), blocco.size());
    const int errore = errno;
    if (letti > 0) {
      attesa_.append(blocco.data(), static_cast<std::size_t>(letti));
    } else if (letti < 0 && errore == EINTR && interrotta != 0) {
      interrotta = 0;
      const Scartate scartate = ScartaInAttesa();
      righeScartate_ = scartate.intere > 0 ? scartate.intere + (scartate.inCorso ? 1 : 0) : 0;
      return Lettura::kAnnullata;
    } else if (letti < 0 && errore != EINTR) {
      attesa_.clear();
      return Lettura::kErrore;
    } else if (letti == 0) {
      // Ctrl-D: the end of the input, after the last line if it had no line end.
      if (attesa_.empty() && !troppoLunga_) {
        return Lettura::kFine;
      }
      return PrendiRiga(riga, false);
    }
  }
}

// The bytes waiting up to the first line end (`conFineRiga`), or all of them, as the
// line, unless it is too long; the line end is used up too.
Lettura Terminale::PrendiRiga(std::string& riga, bool conFineRiga) {
  const std::size_t fine = conFineRiga ? attesa_.find('\n') : attesa_.size();
  const bool lunga = troppoLunga_ || fine > kLunghezzaMassimaRiga;
  if (!lunga) {
    riga.assign(attesa_, 0, fine);
  }
  attesa_.erase(0, conFineRiga ? fine + 1 : fine);
  return lunga ? Lettura::kTroppoLunga : Lettura::kRiga;
}

Lettura Terminale::LeggiConEditor(std::string& riga) {
#ifdef AUTOMOBILE_CON_LIBEDIT
  int lunghezza = 0;
  const char* const letta = el_gets(editor_, &lunghezza);
  riga.clear();
  if (letta == nullptr || lunghezza <= 0) {
    if (interrotta != 0) {
      interrotta = 0;
      annullataVuota_ = annullataVuota;
      const Scartate scartate = ScartaInAttesa();
      if (scartate.intere > 0) {
        righeScartate_ = scartate.intere + (scartate.inCorso ? 1 : 0) + (annullataVuota ? 0 : 1);
      }
      return Lettura::kAnnullata;
    }
    return lunghezza < 0 ? Lettura::kErrore : Lettura::kFine;
  }
  std::string_view testo{letta, static_cast<std::size_t>(lunghezza)};
  if (!testo.empty() && testo.back() == '\n') {
    testo.remove_suffix(1);
  }
  if (testo.size() > kLunghezzaMassimaRiga) {
    return Lettura::kTroppoLunga;
  }
  riga.assign(testo);
  if (riga.find_first_not_of(" \t") != std::string::npos) {
    Storia(storia_, H_ENTER, riga.c_str());
    if (!cronologia_.empty()) {
      AggiungiAllaCronologia(cronologia_, riga);
    }
  }
  return Lettura::kRiga;
#else
  return LeggiSemplice(riga);
#endif
}

}  // namespace automobile
