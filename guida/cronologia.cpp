#include "guida/cronologia.hpp"

#include "interprete/interprete.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace automobile {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kIntestazione = "_HiStOrY_V2_\n";
constexpr unsigned kBitsOttali = 3;
constexpr unsigned kCifraOttale = 7;

// A file descriptor, closed (and so unlocked) at the end of its scope.
class Descrittore {
public:
  explicit Descrittore(int numero) noexcept : fd_{numero} {}
  ~Descrittore() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Descrittore(const Descrittore&) = delete;
  Descrittore& operator=(const Descrittore&) = delete;
  Descrittore(Descrittore&&) = delete;
  Descrittore& operator=(Descrittore&&) = delete;
  [[nodiscard]] int Fd() const noexcept { return fd_; }
  [[nodiscard]] bool Aperto() const noexcept { return fd_ >= 0; }

private:
  int fd_;
};

bool ScriviTutto(int canale, std::string_view testo) {
  while (!testo.empty()) {
    const ssize_t scritti = write(canale, testo.data(), testo.size());
    if (scritti < 0 && errno == EINTR) {
      continue;
    }
    if (scritti <= 0) {
      return false;
    }
    testo.remove_prefix(static_cast<std::size_t>(scritti));
  }
  return true;
}

bool LeggiTutto(int canale, std::string& testo) {
  testo.clear();
  constexpr std::size_t kBlocco = 65536;
  std::array<char, kBlocco> blocco{};
  while (true) {
    const ssize_t letti = read(canale, blocco.data(), blocco.size());
    if (letti < 0 && errno == EINTR) {
      continue;
    }
    if (letti < 0) {
      return false;
    }
    if (letti == 0) {
      return true;
    }
    testo.append(blocco.data(), static_cast<std::size_t>(letti));
  }
}

void Blocca(int canale, int modo) {
  while (flock(canale, modo) != 0 && errno == EINTR) {
  }
}

// The file's text read as a history: its lines, or why it is none.
struct Lettura {
  std::vector<std::string> righe;
  std::string problema;  // "" for a history
};

Lettura Interpreta(std::string_view testo) {
  Lettura lettura;
  if (testo.empty()) {
    return lettura;
  }
  if (testo.substr(0, kIntestazione.size()) != kIntestazione) {
    lettura.problema =
        "non comincia con " + std::string{kIntestazione.substr(0, kIntestazione.size() - 1)};
    return lettura;
  }
  testo.remove_prefix(kIntestazione.size());
  std::size_t numero = 1;
  while (!testo.empty()) {
    ++numero;
    const std::size_t fine = testo.find('\n');
    if (fine == std::string_view::npos) {
      break;  // the end of a write that was cut short: the line is not whole
    }
    const std::string_view codificata = testo.substr(0, fine);
    testo.remove_prefix(fine + 1);
    std::optional<std::string> riga = DecodificaRiga(codificata);
    if (!riga) {
      lettura.righe.clear();
      lettura.problema = "la riga " + std::to_string(numero) + " non è di una cronologia";
      return lettura;
    }
    if (riga->size() <= kLunghezzaMassimaRiga) {
      lettura.righe.push_back(std::move(*riga));
    }
  }
  return lettura;
}

// Keeps the newest `massimo` of `righe`.
void Accorcia(std::vector<std::string>& righe, std::size_t massimo) {
  if (righe.size() > massimo) {
    righe.erase(righe.begin(), righe.end() - static_cast<std::ptrdiff_t>(massimo));
  }
}

// Writes the newest `massimo` of `righe` to a new file beside `file`, which then
// replaces it in one rename: an end at any moment leaves the old file or the new.
bool Riscrivi(const std::string& file, std::vector<std::string> righe, std::size_t massimo) {
  Accorcia(righe, massimo);
  std::string testo{kIntestazione};
  for (const std::string& riga : righe) {
    testo += CodificaRiga(riga);
    testo += '\n';
  }
  std::string nuovo = file + ".XXXXXX";
  const Descrittore canale{mkstemp(nuovo.data())};
  if (!canale.Aperto()) {
    return false;
  }
  if (!ScriviTutto(canale.Fd(), testo) || fsync(canale.Fd()) != 0 ||
      std::rename(nuovo.c_str(), file.c_str()) != 0) {
    unlink(nuovo.c_str());
    return false;
  }
  return true;
}

// Opens `file` to append to it, locked, and the same file that the name stands for
// (another session may have replaced it while this one waited for the lock).
int ApriPerAggiungere(const std::string& file) {
  constexpr int kTentativi = 10;
  for (int tentativo = 0; tentativo < kTentativi; ++tentativo) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's own open, its mode a vararg
    const int canale = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (canale < 0) {
      return -1;
    }
    Blocca(canale, LOCK_EX);
    struct stat aperto {};
    struct stat nome {};
    if (fstat(canale, &aperto) == 0 && stat(file.c_str(), &nome) == 0 &&
        aperto.st_dev == nome.st_dev && aperto.st_ino == nome.st_ino) {
      return canale;
    }
    close(canale);
  }
  return -1;
}

// A free name beside `file` for the file moved aside.
std::string NomeDaParte(const std::string& file) {
  std::string nome = file + ".corrotta";
  constexpr int kNomi = 100;
  for (int numero = 2; numero <= kNomi && access(nome.c_str(), F_OK) == 0; ++numero) {
    nome = file + ".corrotta-" + std::to_string(numero);
  }
  return nome;
}

}  // namespace

std::string CodificaRiga(std::string_view riga) {
  std::string codificata;
  codificata.reserve(riga.size());
  constexpr unsigned char kPrimoStampabile = 0x21;  // after the space
  constexpr unsigned char kCancella = 0x7F;
  for (const char segno : riga) {
    const auto byte = static_cast<unsigned char>(segno);
    if (byte < kPrimoStampabile || byte == kCancella || segno == '\\') {
      codificata += '\\';
      codificata += static_cast<char>('0' + ((byte >> (2 * kBitsOttali)) & kCifraOttale));
      codificata += static_cast<char>('0' + ((byte >> kBitsOttali) & kCifraOttale));
      codificata += static_cast<char>('0' + (byte & kCifraOttale));
    } else {
      codificata += segno;
    }
  }
  return codificata;
}

namespace {

// \^X after the caret: X's control character, ? for DEL.
char Controllo(char lettera) {
  constexpr unsigned char kControllo = 0x1F;
  constexpr unsigned char kCancella = 0x7F;
  return lettera == '?' ? static_cast<char>(kCancella)
                        : static_cast<char>(static_cast<unsigned char>(lettera) & kControllo);
}

bool Ottale(char segno) { return segno >= '0' && segno <= '7'; }

// The character of the escape that starts after the backslash at `dove`, which it moves
// past the escape; nullopt for one that strvis() never writes.
std::optional<char> Sequenza(std::string_view codificata, std::size_t& dove) {
  constexpr unsigned char kBitAlto = 0x80;
  constexpr unsigned kByteMassimo = 0xFF;
  if (dove >= codificata.size()) {
    return std::nullopt;
  }
  const char dopo = codificata[dove++];
  if (Ottale(dopo)) {
    auto valore = static_cast<unsigned>(dopo - '0');
    for (int cifre = 1; cifre < 3 && dove < codificata.size() && Ottale(codificata[dove]);
         ++cifre) {
      valore = (valore << kBitsOttali) | static_cast<unsigned>(codificata[dove++] - '0');
    }
    return valore > kByteMassimo ? std::nullopt : std::optional<char>{static_cast<char>(valore)};
  }
  if (dopo == '^' && dove < codificata.size()) {
    return Controllo(codificata[dove++]);
  }
  if (dopo == 'M' && dove + 1 < codificata.size() &&
      (codificata[dove] == '-' || codificata[dove] == '^')) {
    const char forma = codificata[dove];
    const char lettera = codificata[dove + 1];
    dove += 2;
    const char base = forma == '-' ? lettera : Controllo(lettera);
    return static_cast<char>(static_cast<unsigned char>(base) | kBitAlto);
  }
  constexpr std::string_view kLettere = "\\ntrsabvfE";
  constexpr std::string_view kSegni = "\\\n\t\r \a\b\v\f\x1b";
  const std::size_t quale = kLettere.find(dopo);
  return quale == std::string_view::npos ? std::nullopt : std::optional<char>{kSegni[quale]};
}

}  // namespace

// Undoes what libedit's strvis() writes: \ and octal digits, \\, \^X (a control
// character), \M-X and \M^X (the same with the top bit set), and C's escapes.
std::optional<std::string> DecodificaRiga(std::string_view codificata) {
  std::string riga;
  std::size_t dove = 0;
  while (dove < codificata.size()) {
    const char segno = codificata[dove++];
    if (segno == '\0') {
      return std::nullopt;
    }
    if (segno != '\\') {
      riga += segno;
      continue;
    }
    const std::optional<char> carattere = Sequenza(codificata, dove);
    if (!carattere) {
      return std::nullopt;
    }
    riga += *carattere;
  }
  return riga;
}

Cronologia LeggiCronologia(const std::string& file, std::size_t massimo) {
  Cronologia cronologia;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's own open
  const Descrittore canale{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (!canale.Aperto()) {
    if (errno != ENOENT) {
      cronologia.nota = "la cronologia " + file + " non si apre: " + std::strerror(errno);
    }
    return cronologia;
  }
  Blocca(canale.Fd(), LOCK_SH);
  std::string testo;
  if (!LeggiTutto(canale.Fd(), testo)) {
    cronologia.nota = "la cronologia " + file + " non si legge: " + std::strerror(errno);
    return cronologia;
  }
  Lettura lettura = Interpreta(testo);
  if (!lettura.problema.empty()) {
    const std::string daParte = NomeDaParte(file);
    if (std::rename(file.c_str(), daParte.c_str()) == 0) {
      cronologia.nota = "la cronologia " + file + " non si legge (" + lettura.problema +
                        "): messa da parte in " + daParte + ", ne comincia una nuova";
    } else {
      cronologia.nota = "la cronologia " + file + " non si legge (" + lettura.problema +
                        ") e non si può mettere da parte: per ora nessuna cronologia";
    }
    return cronologia;
  }
  cronologia.righeNelFile = lettura.righe.size();
  Accorcia(lettura.righe, massimo);
  cronologia.righe = std::move(lettura.righe);
  return cronologia;
}

bool AggiungiAllaCronologia(const std::string& file, std::string_view riga, std::size_t massimo) {
  const Descrittore canale{ApriPerAggiungere(file)};
  if (!canale.Aperto()) {
    return false;
  }
  struct stat stato {};
  if (fstat(canale.Fd(), &stato) != 0) {
    return false;
  }
  std::string testo = stato.st_size == 0 ? std::string{kIntestazione} : std::string{};
  testo += CodificaRiga(riga);
  testo += '\n';
  // One write, which no other session's can split, as every session appends under the
  // lock.
  if (!ScriviTutto(canale.Fd(), testo)) {
    return false;
  }
  // Still under the lock: the file read again, and rewritten where it has grown too long.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's own open
  const Descrittore lettura{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  std::string tutto;
  if (!lettura.Aperto() || !LeggiTutto(lettura.Fd(), tutto)) {
    return true;
  }
  Lettura righe = Interpreta(tutto);
  if (righe.problema.empty() && righe.righe.size() > 2 * massimo) {
    Riscrivi(file, std::move(righe.righe), massimo);
  }
  return true;
}

}  // namespace automobile
