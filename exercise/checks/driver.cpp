// The driver: the only program of the kit's checks that holds the learner's car. It
// makes the calls of a plan that the judge wrote and writes down what each call wrote
// and returned (protocol.hpp); it decides nothing, and nothing it writes can pass a
// rule by itself: the judge compares it with the values it chose.
//   controlli --piano=FILE --osservazioni=FILE
// Compiled against the learner's own header: every member the plan calls is detected at
// compile time, so that a missing member, or one declared another way, is named in the
// observations and fails only the rules that need it.

// What a learner's own .cpp files usually include before their header, so that a header
// that compiles in the learner's program compiles here too (R00 notes a header that does
// not compile by itself).
#include <cstdint>
#include <iostream>
#include <string>

#include "learner_header.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <locale>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "protocol.hpp"

// The car may be global or in namespace automobile: with both names visible,
// `Automobile` finds whichever the learner declared.
namespace automobile {}
using namespace automobile;  // NOLINT(google-build-using-namespace)
using Car = Automobile;

namespace {

namespace protocol = kit::protocol;

using protocol::kCaptureLimit;                          // bytes of a call's output kept
constexpr rlim_t kFileLimit = rlim_t{8} * 1024 * 1024;  // no file the checks write grows past it

// Whether `A` has each member the rules call, called as the rules call it, and where it
// has, Call(car) makes that call. A macro, since the member's name must be spelled in the
// expression, and no template takes a name.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define KIT_DETECT(Trait, call)                                                      \
  template <typename A, typename = void>                                             \
  struct Trait : std::false_type {};                                                 \
  template <typename A>                                                              \
  struct Trait<A, std::void_t<decltype(std::declval<A&>().call)>> : std::true_type { \
    static decltype(auto) Call(A& car) { return car.call; }                          \
  };
KIT_DETECT(HasMostraStato, MostraStato())
KIT_DETECT(HasAvviaMotore, AvviaMotore())
KIT_DETECT(HasSaliMarcia, SaliMarcia())
KIT_DETECT(HasScalaMarcia, ScalaMarcia())
KIT_DETECT(HasSetSerbatoio, SetSerbatoio(1))
KIT_DETECT(HasGetSerbatoio, GetSerbatoio())
#undef KIT_DETECT

template <typename A>
constexpr bool FromStrings() {
  return std::is_constructible_v<A, const std::string&, const std::string&, int>;
}
template <typename A>
constexpr bool FromMutableStrings() {
  return std::is_constructible_v<A, std::string&, std::string&, int>;
}
template <typename A>
constexpr bool FromLiterals() {
  return std::is_constructible_v<A, const char*, const char*, int>;
}
template <typename A>
constexpr bool FromCharPointers() {
  return std::is_constructible_v<A, char*, char*, int>;
}
template <typename A>
constexpr bool Constructible() {
  return FromStrings<A>() || FromMutableStrings<A>() || FromLiterals<A>();
}

template <typename Result>
constexpr bool IsNumber() {
  return std::is_arithmetic_v<std::remove_cv_t<std::remove_reference_t<Result>>>;
}

template <typename A>
constexpr bool SetsNumber() {
  if constexpr (HasSetSerbatoio<A>::value) {
    return IsNumber<decltype(std::declval<A&>().SetSerbatoio(1))>();
  } else {
    return false;
  }
}
template <typename A>
constexpr bool GetsNumber() {
  if constexpr (HasGetSerbatoio<A>::value) {
    return IsNumber<decltype(std::declval<A&>().GetSerbatoio())>();
  } else {
    return false;
  }
}

std::string Members() {
  std::string words(protocol::kMembers);
  const auto add = [&words](bool has, std::string_view word) {
    if (has) {
      words += ' ';
      words += word;
    }
  };
  add(Constructible<Car>(), protocol::kConstructor);
  add(!Constructible<Car>() && FromCharPointers<Car>(), protocol::kConstructorCharPointer);
  add(HasMostraStato<Car>::value, protocol::kMostraStato);
  add(HasAvviaMotore<Car>::value, protocol::kAvviaMotore);
  add(HasSaliMarcia<Car>::value, protocol::kSaliMarcia);
  add(HasScalaMarcia<Car>::value, protocol::kScalaMarcia);
  add(HasSetSerbatoio<Car>::value, protocol::kSetSerbatoio);
  add(HasGetSerbatoio<Car>::value, protocol::kGetSerbatoio);
  add(SetsNumber<Car>(), protocol::kSetSerbatoioNumber);
  add(GetsNumber<Car>(), protocol::kGetSerbatoioNumber);
  return words;
}

// A handler that does nothing: a signal caught so, unlike one left to its default, does
// not end the process. (SIG_IGN would do as well, but is a C-style cast.)
void IgnoreSignal(int /*signal*/) {}

// Writes every byte of `bytes` to `fd`, however the writes are split.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) {
      return;  // the judge finds the record cut short
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Runs `call` with standard output (file descriptor 1, so std::cout, printf and puts
// alike) sent to a temporary file, and returns the bytes written, at most 64 KiB.
template <typename Call>
std::string Captured(Call&& call) {
  std::cout.flush();
  std::fflush(stdout);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  // Puts standard output back however the call ends.
  class Redirect {
  public:
    explicit Redirect(std::FILE* to) : saved_(dup(STDOUT_FILENO)) {
      if (to == nullptr || saved_ < 0 || dup2(fileno(to), STDOUT_FILENO) < 0) {
        throw std::runtime_error("errore del kit: non riesco a catturare lo standard output");
      }
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    Redirect(Redirect&&) = delete;
    Redirect& operator=(Redirect&&) = delete;
    ~Redirect() {
      std::cout.flush();
      std::fflush(stdout);
      if (saved_ >= 0) {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
      }
      std::cout.clear();  // a write past the file limit leaves the stream failed
      std::clearerr(stdout);
    }

  private:
    int saved_;
  };
  {
    const Redirect redirect(file.get());
    call();
  }
  std::rewind(file.get());
  std::string bytes(kCaptureLimit, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  return bytes;
}

// A string that lives to the end of the run, one for each text: a deque never moves
// what it holds. Not const, for a constructor that takes std::string& (none of the
// plan's texts is read back from it).
std::string& Lasting(const std::string& text) {
  static std::deque<std::string> texts;
  const auto kept = std::find(texts.begin(), texts.end(), text);
  return kept != texts.end() ? *kept : texts.emplace_back(text);
}

// The car under test, built in storage that holds a known pattern before the
// constructor runs, so that a field it leaves uninitialised reads the same every run.
template <typename A>
class Garage {
public:
  Garage() = default;
  Garage(const Garage&) = delete;
  Garage& operator=(const Garage&) = delete;
  Garage(Garage&&) = delete;
  Garage& operator=(Garage&&) = delete;
  ~Garage() { Destroy(); }

  void Build(const std::string& marca, const std::string& colore, int numero) {
    Destroy();
    std::fill(storage_.begin(), storage_.end(), protocol::kStoragePattern);
    if constexpr (FromStrings<A>()) {
      car_ = new (storage_.data())
          A(std::as_const(Lasting(marca)), std::as_const(Lasting(colore)), numero);
    } else if constexpr (FromMutableStrings<A>()) {
      car_ = new (storage_.data()) A(Lasting(marca), Lasting(colore), numero);
    } else if constexpr (FromLiterals<A>()) {
      car_ = new (storage_.data()) A(Lasting(marca).c_str(), Lasting(colore).c_str(), numero);
    }
  }
  void Destroy() {
    if (car_ != nullptr) {
      A* const car = car_;
      car_ = nullptr;
      car->~A();
    }
  }
  A* Get() { return car_; }

private:
  alignas(A) std::array<unsigned char, sizeof(A)> storage_{};
  A* car_ = nullptr;
};

// A returned number as text, every digit of a long double kept.
std::string Number(long double value) {
  constexpr int kDigits = 21;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(kDigits);
  text << value;
  return text.str();
}

// The whole number `text` holds, or 0.
template <typename Value>
Value Parsed(std::string_view text) {
  Value value{};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): from_chars takes a range
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Makes one call of the plan, `op` with its argument, and returns its record; an empty
// optional for a call the car cannot make.
struct Observed {
  std::string written;
  std::string result = "-";
  std::string extra;
};

// A new car, from the plan's "MARCA COLORE NUMERO", and its first report.
template <typename A>
std::optional<Observed> Built(Garage<A>& garage, std::string_view argument) {
  if constexpr (Constructible<A>()) {
    Observed observed;
    const std::string text(argument);
    const std::size_t first = text.find(' ');
    const std::size_t second = text.find(' ', first + 1);
    const std::string marca = text.substr(0, first);
    const std::string colore = text.substr(first + 1, second - first - 1);
    const int numero = Parsed<int>(std::string_view(text).substr(second + 1));
    observed.written = Captured([&] { garage.Build(marca, colore, numero); });
    if constexpr (HasMostraStato<A>::value) {
      observed.extra = Captured([&] { garage.Get()->MostraStato(); });
    }
    return observed;
  } else {
    return std::nullopt;
  }
}

// What the member that `Member` detects writes, called on `car`; an empty optional where
// the car lacks it.
template <typename Member, typename A>
std::optional<Observed> Written(A& car) {
  if constexpr (Member::value) {
    Observed observed;
    observed.written = Captured([&] { Member::Call(car); });
    return observed;
  } else {
    return std::nullopt;
  }
}

template <typename A>
std::optional<Observed> Perform(Garage<A>& garage, std::string_view line) {
  const std::size_t space = line.find(' ');
  const std::string_view op = line.substr(0, space);
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
  Observed observed;
  if (op == protocol::kNew) {
    return Built(garage, argument);
  }
  A* const car = garage.Get();
  if (car == nullptr) {
    return std::nullopt;
  }
  // The calls that take nothing, whose output is all the rules read of them.
  using Call = std::optional<Observed> (*)(A&);
  constexpr std::array<std::pair<std::string_view, Call>, 4> kPlainCalls{{
      {protocol::kMostraStato, &Written<HasMostraStato<A>>},
      {protocol::kAvviaMotore, &Written<HasAvviaMotore<A>>},
      {protocol::kSaliMarcia, &Written<HasSaliMarcia<A>>},
      {protocol::kScalaMarcia, &Written<HasScalaMarcia<A>>},
  }};
  for (const auto& [name, call] : kPlainCalls) {
    if (op == name) {
      return call(*car);
    }
  }
  if (op == protocol::kSetSerbatoio) {
    if constexpr (SetsNumber<A>()) {
      const auto litri = Parsed<long long>(argument);
      long double result = 0;
      observed.written = Captured(
          [&] { result = static_cast<long double>(car->SetSerbatoio(static_cast<int>(litri))); });
      observed.result = Number(result);
      return observed;
    }
  } else if (op == protocol::kGetSerbatoio) {
    if constexpr (GetsNumber<A>()) {
      long double result = 0;
      observed.written = Captured([&] { result = static_cast<long double>(car->GetSerbatoio()); });
      observed.result = Number(result);
      return observed;
    }
  }
  return std::nullopt;
}

// The value of `--name=value` in `argument`, or nothing.
std::optional<std::string> Option(std::string_view argument, const char* name) {
  const std::string prefix = "--" + std::string(name) + "=";
  if (argument.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  return std::string(argument.substr(prefix.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's own C array
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::string plan_file;
  std::string observations_file;
  for (const std::string_view argument : arguments) {
    if (auto plan = Option(argument, "piano")) {
      plan_file = *plan;
    } else if (auto observations = Option(argument, "osservazioni")) {
      observations_file = *observations;
    }
  }
  std::ifstream plan(plan_file);
  std::string line;
  if (!std::getline(plan, line) || line != protocol::kPlanHeader) {
    std::cerr << "controlli: " << plan_file << " non è un piano del kit\n";
    return 2;
  }
  constexpr mode_t kMode = 0644;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's open, the one way to a descriptor
  const int out = open(observations_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kMode);
  if (out < 0) {
    std::cerr << "controlli: non posso scrivere " << observations_file << ": "
              << std::strerror(errno) << '\n';
    return 2;
  }
  // A car that writes without end fills no disk: writes past the limit fail (EFBIG)
  // once SIGXFSZ is caught, instead of ending the check. Only the soft limit is lowered:
  // the hard one is the box's, where the grader sets one.
  std::signal(SIGXFSZ, IgnoreSignal);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min(limit.rlim_max, kFileLimit);
  setrlimit(RLIMIT_FSIZE, &limit);

  WriteAll(out, std::string(protocol::kObservationsHeader) + "\n");
  if (std::getline(plan, line) && line.rfind(protocol::kNonce, 0) == 0) {
    WriteAll(out, line + "\n");
  }
  WriteAll(out, Members() + "\n");
  Garage<Car> garage;
  for (std::size_t index = 0; std::getline(plan, line); ++index) {
    const std::string number = std::to_string(index);
    try {
      const std::optional<Observed> observed = Perform(garage, line);
      if (!observed) {
        WriteAll(out, "n " + number + "\n");
        continue;
      }
      std::string record = "c " + number + " ";
      record += std::to_string(observed->written.size()) + " " + observed->result + " ";
      record += std::to_string(observed->extra.size()) + "\n";
      record += observed->written;
      record += observed->extra;
      record += "\n";
      WriteAll(out, record);
    } catch (const std::exception& error) {
      const std::string what = std::string(error.what()).substr(0, kCaptureLimit);
      std::string record = "e " + number + " " + std::to_string(what.size()) + "\n";
      record += what;
      record += "\n";
      WriteAll(out, record);
      break;
    } catch (...) {
      WriteAll(out, "e " + number + " 0\n\n");
      break;
    }
  }
  garage.Destroy();
  WriteAll(out, std::string(protocol::kEnd) + "\n");
  close(out);
  return 0;
}
