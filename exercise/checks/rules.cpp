// The checks of the car's rules, one GoogleTest test per rule of regole.tsv (Regole.R01
// checks R01). Compiled against the learner's own header: every member the checks call
// is detected at compile time, so that a missing member, or one declared another way,
// fails only the rules that need it while the others build and run.

#include "learner_header.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "harness.hpp"

// The car may be global or in namespace automobile: with both names visible,
// `Automobile` finds whichever the learner declared.
namespace automobile {}
using namespace automobile;  // NOLINT(google-build-using-namespace)
using Car = Automobile;

namespace {

using kit::Calls;

// Whether `A` has each member the rules call, called as the rules call it. A macro, since
// the member's name must be spelled in the expression, and no template takes a name.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define KIT_DETECT(Trait, call)          \
  template <typename A, typename = void> \
  struct Trait : std::false_type {};     \
  template <typename A>                  \
  struct Trait<A, std::void_t<decltype(std::declval<A&>().call)>> : std::true_type {};
KIT_DETECT(HasMostraStato, MostraStato())
KIT_DETECT(HasAvviaMotore, AvviaMotore())
KIT_DETECT(HasSaliMarcia, SaliMarcia())
KIT_DETECT(HasScalaMarcia, ScalaMarcia())
KIT_DETECT(HasSetSerbatoio, SetSerbatoio(1))
KIT_DETECT(HasGetSerbatoio, GetSerbatoio())
#undef KIT_DETECT

enum class Member {
  kCostruttore,
  kMostraStato,
  kAvviaMotore,
  kSaliMarcia,
  kScalaMarcia,
  kSetSerbatoio,
  kGetSerbatoio
};

// A brand and colour that live for the whole run, for a car that keeps a reference to
// them; a car that takes only C strings gets the literals themselves.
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
constexpr bool Has(Member member) {
  switch (member) {
    case Member::kCostruttore:
      return FromStrings<A>() || FromMutableStrings<A>() || FromLiterals<A>();
    case Member::kMostraStato:
      return HasMostraStato<A>::value;
    case Member::kAvviaMotore:
      return HasAvviaMotore<A>::value;
    case Member::kSaliMarcia:
      return HasSaliMarcia<A>::value;
    case Member::kScalaMarcia:
      return HasScalaMarcia<A>::value;
    case Member::kSetSerbatoio:
      return HasSetSerbatoio<A>::value;
    case Member::kGetSerbatoio:
      return HasGetSerbatoio<A>::value;
  }
  return false;
}

template <typename A, Member... members>
constexpr bool Ready() {
  return (Has<A>(Member::kCostruttore) && ... && Has<A>(members));
}

[[maybe_unused]] std::string Missing(Member member) {
  const char* const also = ", o ha un'altra forma, o non è public";
  switch (member) {
    case Member::kCostruttore:
      return std::string("manca il costruttore Automobile(marca, colore, numero)") + also +
             ": i controlli creano l'auto come Automobile macchina(\"Marca1\", \"giallo\", 1200);"
             "\nSuggerimento: dichiaralo nella classe, public, come Automobile(const std::string& "
             "unaMarca, const std::string& unColore, int unNumero);";
    case Member::kMostraStato:
      return std::string("manca la funzione membro MostraStato()") + also +
             ": i controlli la chiamano come macchina.MostraStato(), e dal suo resoconto "
             "leggono marcia, carburante e motore.\nSuggerimento: dichiarala nella classe, "
             "public, come void MostraStato() const;";
    case Member::kAvviaMotore:
      return std::string("manca la funzione membro AvviaMotore()") + also +
             ": i controlli la chiamano come macchina.AvviaMotore().\nSuggerimento: dichiarala "
             "nella classe, public, come void AvviaMotore();";
    case Member::kSaliMarcia:
      return std::string("manca la funzione membro SaliMarcia()") + also +
             ": i controlli la chiamano come macchina.SaliMarcia().\nSuggerimento: dichiarala "
             "nella classe, public, come void SaliMarcia();";
    case Member::kScalaMarcia:
      return std::string("manca la funzione membro ScalaMarcia()") + also +
             ": i controlli la chiamano come macchina.ScalaMarcia().\nSuggerimento: dichiarala "
             "nella classe, public, come void ScalaMarcia();";
    case Member::kSetSerbatoio:
      return std::string("manca la funzione membro SetSerbatoio(int)") + also +
             ": i controlli la chiamano come int r = macchina.SetSerbatoio(5);\nSuggerimento: "
             "dichiarala nella classe, public, come int SetSerbatoio(int litri);";
    case Member::kGetSerbatoio:
      return std::string("manca la funzione membro GetSerbatoio()") + also +
             ": i controlli la chiamano come double litri = macchina.GetSerbatoio();\n"
             "Suggerimento: dichiarala nella classe, public, come double GetSerbatoio() const;";
  }
  return "";
}

// Fails with every member of `members` that the car lacks.
template <typename A>
[[noreturn]] void FailMissing(std::initializer_list<Member> members) {
  std::string text;
  if (!Has<A>(Member::kCostruttore)) {
    text += Missing(Member::kCostruttore) + "\n";
  }
  for (const Member member : members) {
    if (!Has<A>(member)) {
      text += Missing(member) + "\n";
    }
  }
  text.pop_back();
  throw kit::Failure{text};
}

// Runs the block that follows only where the car has every member named; elsewhere the
// rule fails with what is missing, and the block is never compiled for this car. A
// macro, since the block must be the rule's own `if constexpr` branch to be discarded.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define KIT_NEEDS(...)                      \
  if constexpr (!Ready<A, __VA_ARGS__>()) { \
    FailMissing<A>({__VA_ARGS__});          \
  } else

// A string that lives to the end of the run, one for each text: a deque never moves
// what it holds. Not const, for a constructor that takes std::string& (the car may not
// change it, and none of the checks' texts is read back from it).
std::string& Lasting(const char* text) {
  static std::deque<std::string> texts;
  const auto kept = std::find_if(texts.begin(), texts.end(),
                                 [text](const std::string& each) { return each == text; });
  return kept != texts.end() ? *kept : texts.emplace_back(text);
}

// One car of a check and the calls made on it.
template <typename A>
class Trial {
public:
  explicit Trial(const char* marca = "Marca1", const char* colore = "giallo", int numero = 1200) {
    calls_.Add(std::string("Automobile macchina(\"") + marca + "\", \"" + colore + "\", " +
               std::to_string(numero) + ");");
    const std::string written = kit::Captured([&] {
      if constexpr (FromStrings<A>()) {
        car_.emplace(std::as_const(Lasting(marca)), std::as_const(Lasting(colore)), numero);
      } else if constexpr (FromMutableStrings<A>()) {
        car_.emplace(Lasting(marca), Lasting(colore), numero);
      } else {
        car_.emplace(marca, colore, numero);
      }
    });
    if (!written.empty()) {
      kit::Fail(calls_, {"Il costruttore non deve scrivere niente, ma scrive:", "", written, ""});
    }
  }

  Calls& calls() { return calls_; }

  // Runs `call` on the car, shown as `shown`, and returns what it wrote.
  template <typename Call>
  std::string Run(const std::string& shown, Call&& call) {
    calls_.Add(shown);
    return kit::Captured([&] { call(*car_); });
  }

  // Runs `call`, which must write nothing.
  template <typename Call>
  void Silent(const std::string& shown, Call&& call, std::string_view hint = "") {
    const std::string written = Run(shown, std::forward<Call>(call));
    if (!written.empty()) {
      const std::string call_shown = shown.substr(0, shown.find(';'));
      kit::Fail(calls_, {call_shown + " non deve scrivere niente:", "", written, hint});
    }
  }

  // The car's report and the state read from it.
  std::string Report() {
    return Run("macchina.MostraStato();  // il kit legge lo stato", [](A& a) { a.MostraStato(); });
  }
  long long Marcia() { return Read(&kit::State::marcia, R"(la marcia ("marcia = N"))"); }
  long long Serbatoio() {
    return Read(&kit::State::serbatoio, "il carburante (\"serbatoio = N litri di carburante\")");
  }
  bool MotoreAcceso() {
    return Read(&kit::State::motoreAcceso,
                R"(lo stato del motore ("Motore acceso" o "Motore spento"))");
  }

  // Fails unless the state read from the report has `value`.
  void ExpectMarcia(long long wanted, std::string_view hint = "") {
    Expect("marcia", Marcia(), wanted, hint);
  }
  void ExpectSerbatoio(long long wanted, std::string_view hint = "") {
    Expect("serbatoio", Serbatoio(), wanted, hint);
  }

  // Fails unless `got`, the value of `what` that the report showed, is `wanted`.
  void Expect(std::string_view what, long long got, long long wanted, std::string_view hint) {
    if (got != wanted) {
      kit::Fail(calls_, {std::string("Che cosa dice MostraStato() di ") + std::string(what) + ":",
                         std::string(what) + " = " + std::to_string(wanted),
                         std::string(what) + " = " + std::to_string(got), hint});
    }
  }

  // SetSerbatoio(litri): what it wrote and what it returned.
  struct Refuel {
    std::string written;
    long double result = 0;
  };
  Refuel SetSerbatoio(long long litri) {
    Refuel refuel;
    using Result = decltype(std::declval<A&>().SetSerbatoio(1));
    const std::string shown = "macchina.SetSerbatoio(" + std::to_string(litri) + ");";
    if constexpr (!std::is_arithmetic_v<std::remove_cv_t<std::remove_reference_t<Result>>>) {
      kit::FailWith(calls_, {"SetSerbatoio() deve restituire un numero: 0 se aggiunge il "
                             "carburante, -1 se lo rifiuta.",
                             "dichiarala come int SetSerbatoio(int litri)."});
    } else {
      refuel.written = Run(shown, [&](A& a) {
        refuel.result = static_cast<long double>(a.SetSerbatoio(static_cast<int>(litri)));
      });
    }
    return refuel;
  }

  // Fails unless SetSerbatoio(litri) wrote `message` and returned `result`.
  void ExpectRefuel(long long litri, std::string_view message, int result,
                    std::string_view hint = "") {
    const Refuel refuel = SetSerbatoio(litri);
    const std::string shown = "macchina.SetSerbatoio(" + std::to_string(litri) + ")";
    if (refuel.written != message) {
      // The rule's own hint says more than "nothing was written"; a slip in the text's
      // bytes comes first, as it is the one to mend.
      std::string hints = kit::TextHint(message, refuel.written);
      if (refuel.written.empty() && !hint.empty()) {
        hints = hint;
      } else if (!hint.empty()) {
        hints += (hints.empty() ? "" : "\nSuggerimento: ") + std::string(hint);
      }
      kit::Fail(calls_, {"Che cosa scrive " + shown + ":", message, refuel.written, hints});
    }
    if (refuel.result != result) {
      kit::Fail(calls_, {"Che cosa restituisce " + shown + ":", Number(result),
                         Number(refuel.result), hint});
    }
  }

  static std::string Number(long double value) {
    if (value == static_cast<long double>(static_cast<long long>(value))) {
      return std::to_string(static_cast<long long>(value));
    }
    return std::to_string(static_cast<double>(value));
  }

private:
  template <typename Value>
  Value Read(std::optional<Value> kit::State::*field, const char* what) {
    if constexpr (HasMostraStato<A>::value) {
      const std::string report = Report();
      const std::optional<Value> value = kit::ReadReport(report).*field;
      if (!value) {
        kit::Fail(calls_, {std::string("Nel resoconto di MostraStato() non trovo ") + what + ":",
                           "Automobile:  Marca1 1200 giallo\nserbatoio = 0 litri di carburante\n"
                           "marcia = 0\nMotore spento\n",
                           report,
                           "i controlli leggono la marcia, il carburante e il motore dalle righe "
                           "che MostraStato() scrive: scrivile come nella dimostrazione.",
                           "come lo scrive, per esempio, un'auto nuova"});
      }
      return *value;
    } else {
      throw kit::Failure{Missing(Member::kMostraStato)};
    }
  }

  Calls calls_;
  std::optional<A> car_;
};

constexpr const char* kEccede = "Il carburante eccede il livello massimo \n";
constexpr const char* kSottoMinimo = "Il carburante scende sotto il livello minimo\n";
constexpr const char* kQuinta = "Sei in quinta marcia";
constexpr const char* kPrima = "Sei in prima marcia";

bool Progetto() { return kit::RulesSet() == kit::Rules::kProgetto; }

// A rule of two forms: passes on this project's form; on the plain form, passes under
// esercizio with a note of the form and why this project prefers the other, and fails
// under progetto saying the same.
void TwoForms(const Calls& calls, std::string_view rule, bool project_form, bool plain_form,
              const std::string& failure) {
  const kit::PlainForm plain = kit::PlainFormOf(rule);
  if (project_form) {
    if (!Progetto()) {
      kit::Note("La tua auto segue la forma di questo progetto.");
    }
    return;
  }
  if (plain_form) {
    const std::string form = "La tua auto segue la forma semplice dell'esercizio: " + plain.form;
    if (!Progetto()) {
      kit::Note(form +
                "\nCon le regole esercizio va bene. Questo progetto preferisce "
                "l'altra forma, perché " +
                plain.why);
      return;
    }
    kit::FailWith(calls,
                  {form +
                       "\nLe regole progetto chiedono la forma della regola qui sopra, "
                       "perché " +
                       plain.why,
                   "con -DAUTOMOBILE_RULES=esercizio il kit accetta anche la forma semplice, se è "
                   "quella che ti è stata chiesta."});
  }
  throw kit::Failure{failure};
}

// Runs one rule's check and reports its failure, or a crash-free surprise, as the rule's.
template <typename Check>
void Checked(Check&& check) {
  try {
    check();
  } catch (const kit::Failure& failure) {
    ADD_FAILURE() << failure.message;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "Una chiamata all'auto ha lanciato un'eccezione: " << error.what()
                  << "\nSuggerimento: l'auto non lancia eccezioni, scrive un messaggio.";
  } catch (...) {
    ADD_FAILURE() << "Una chiamata all'auto ha lanciato un'eccezione."
                  << "\nSuggerimento: l'auto non lancia eccezioni, scrive un messaggio.";
  }
}

// What SetSerbatoio(litri) did: what it wrote, what it returned, the level after it.
struct Outcome {
  std::string written;
  long double result = 0;
  long long level = 0;

  [[nodiscard]] std::string Text() const {
    std::string text = "scrive ";
    for (const std::string& line : kit::Shown(written)) {
      text += line;
    }
    return text + ", restituisce " + std::to_string(static_cast<long long>(result)) +
           ", poi serbatoio = " + std::to_string(level);
  }
  bool operator==(const Outcome& other) const {
    return written == other.written && result == other.result && level == other.level;
  }
};

// The failure text of a two-form check: its calls, what came, and what each form expects.
std::string Neither(const Calls& calls, const std::string& what, const Outcome& got,
                    const Outcome& project, const Outcome& plain) {
  std::string text = "Chiamate:\n";
  for (const std::string& call : calls.List()) {
    text += "    " + call + "\n";
  }
  text += what + "\n  ottenuto:\n    " + got.Text() + "\n";
  text += "  atteso, nella forma di questo progetto:\n    " + project.Text() + "\n";
  if (!Progetto()) {
    text += "  oppure, nella forma semplice dell'esercizio:\n    " + plain.Text() + "\n";
  }
  return text + "(· è uno spazio, ⏎ un a capo)";
}

// Runs SetSerbatoio(litri) and reads the level after it.
template <typename A>
Outcome Refuelled(Trial<A>& trial, long long litri) {
  const auto refuel = trial.SetSerbatoio(litri);
  return {refuel.written, refuel.result, trial.Serbatoio()};
}

// R01: the report of a new car, for two cars, so that no text is written as a constant.
template <typename A>
void R01() {
  KIT_NEEDS(Member::kMostraStato) {
    for (const auto& [marca, colore, numero] :
         {std::tuple{"Marca1", "giallo", 1200}, std::tuple{"Fiat", "rosso", -7}}) {
      Trial<A> trial(marca, colore, numero);
      const std::string wanted = std::string("Automobile:  ") + marca + " " +
                                 std::to_string(numero) + " " + colore +
                                 "\nserbatoio = 0 litri di carburante\nmarcia = 0\n"
                                 "Motore spento\n";
      const std::string report =
          trial.Run("macchina.MostraStato();", [](A& a) { a.MostraStato(); });
      if (report != wanted) {
        std::string hint = kit::TextHint(wanted, report);
        if (hint.empty()) {
          hint =
              "la prima riga ha due spazi dopo \"Automobile:\", poi marca, numero e colore "
              "separati da uno spazio, e ogni riga finisce con un a capo.";
        }
        kit::Fail(trial.calls(), {"Che cosa scrive MostraStato():", wanted, report, hint});
      }
    }
  }
}

// R02: the engine starts, silently, on an empty tank, and a second start changes nothing.
template <typename A>
void R02() {
  KIT_NEEDS(Member::kAvviaMotore, Member::kMostraStato) {
    Trial<A> trial;
    for (int time = 0; time < 2; ++time) {
      trial.Silent("macchina.AvviaMotore();", [](A& a) { a.AvviaMotore(); });
      if (!trial.MotoreAcceso()) {
        kit::FailWith(trial.calls(), {"Dopo AvviaMotore() MostraStato() dice \"Motore spento\", "
                                      "non \"Motore acceso\".",
                                      "AvviaMotore() non controlla niente: avvia il "
                                      "motore anche con il serbatoio vuoto e in folle."});
      }
    }
    trial.ExpectMarcia(0, "AvviaMotore() non cambia la marcia.");
    trial.ExpectSerbatoio(0, "AvviaMotore() non cambia il carburante.");
  }
}

// R03: fuel is added, not set: 5 and 5 make 10.
template <typename A>
void R03() {
  KIT_NEEDS(Member::kSetSerbatoio, Member::kMostraStato) {
    Trial<A> trial;
    trial.ExpectRefuel(5, "", 0);
    trial.ExpectSerbatoio(5);
    trial.ExpectRefuel(5, "", 0);
    const long long level = trial.Serbatoio();
    trial.Expect("serbatoio", level, 10,
                 level == 5
                     ? "SetSerbatoio() aggiunge i litri a quelli che ci sono (serbatoio += litri), "
                       "non li sostituisce (serbatoio = litri)."
                     : "");
  }
}

// R04: above the maximum, refused with its message, and the tank keeps its level.
template <typename A>
void R04() {
  KIT_NEEDS(Member::kSetSerbatoio, Member::kMostraStato) {
    Trial<A> trial;
    trial.ExpectRefuel(46, kEccede, -1);
    trial.ExpectSerbatoio(0,
                          "un rifiuto lascia il serbatoio com'era: controlla il nuovo "
                          "livello prima di cambiarlo.");
    trial.ExpectRefuel(40, "", 0);
    trial.ExpectRefuel(10, kEccede, -1, "40 + 10 = 50 litri supera il massimo di 45.");
    trial.ExpectSerbatoio(40,
                          "un rifiuto lascia il serbatoio com'era: controlla il nuovo "
                          "livello prima di cambiarlo.");
  }
}

// R05: 44 litres always fit; 45, a full tank, in this project's form.
template <typename A>
void R05() {
  KIT_NEEDS(Member::kSetSerbatoio, Member::kMostraStato) {
    {
      Trial<A> trial;
      trial.ExpectRefuel(44, "", 0, "il massimo è 45 litri: 44 ci stanno sempre.");
      trial.ExpectSerbatoio(44);
    }
    Trial<A> trial;
    const Outcome got = Refuelled(trial, 45);
    const Outcome project{"", 0, 45};
    const Outcome plain{kEccede, -1, 0};
    TwoForms(trial.calls(), "R05", got == project, got == plain,
             Neither(trial.calls(), "Che cosa fa SetSerbatoio(45) su un serbatoio vuoto:", got,
                     project, plain));
  }
}

// R06: draining to 0 always works; below 0, refused in this project's form.
template <typename A>
void R06() {
  KIT_NEEDS(Member::kSetSerbatoio, Member::kMostraStato) {
    Trial<A> trial;
    trial.ExpectRefuel(5, "", 0);
    trial.ExpectRefuel(-5, "", 0, "una quantità negativa toglie carburante: 5 - 5 = 0 litri.");
    trial.ExpectSerbatoio(0);
    const Outcome got = Refuelled(trial, -3);
    const Outcome project{kSottoMinimo, -1, 0};
    const Outcome plain{"", 0, -3};
    TwoForms(trial.calls(), "R06", got == project, got == plain,
             Neither(trial.calls(), "Che cosa fa SetSerbatoio(-3) su un serbatoio vuoto:", got,
                     project, plain));
  }
}

// R07: the largest amounts are refused and leave the tank: the sum does not overflow.
template <typename A>
void R07() {
  KIT_NEEDS(Member::kSetSerbatoio, Member::kMostraStato) {
    const char* const hint =
        "la somma serbatoio + litri in int trabocca con queste quantità: "
        "falla in 64 bit, std::int64_t{serbatoio} + litri (da <cstdint>), "
        "e confronta il risultato con il massimo e con 0.";
    Trial<A> trial;
    trial.ExpectRefuel(10, "", 0);
    trial.ExpectRefuel(INT_MAX, kEccede, -1, hint);
    trial.ExpectSerbatoio(10, hint);
    trial.ExpectRefuel(INT_MIN, kSottoMinimo, -1, hint);
    trial.ExpectSerbatoio(10, hint);
  }
}

// R08: GetSerbatoio returns the litres, and writes nothing.
template <typename A>
void R08() {
  KIT_NEEDS(Member::kGetSerbatoio, Member::kSetSerbatoio) {
    using Result = decltype(std::declval<A&>().GetSerbatoio());
    if constexpr (!std::is_arithmetic_v<std::remove_cv_t<std::remove_reference_t<Result>>>) {
      throw kit::Failure{
          "GetSerbatoio() deve restituire un numero: i litri nel serbatoio, "
          "come double.\nSuggerimento: dichiarala come double GetSerbatoio() const."};
    } else {
      Trial<A> trial;
      for (const int litri : {0, 5}) {
        if (litri != 0) {
          trial.ExpectRefuel(litri, "", 0);
        }
        long double got = -1;
        const std::string written = trial.Run("double litri = macchina.GetSerbatoio();", [&](A& a) {
          got = static_cast<long double>(a.GetSerbatoio());
        });
        if (!written.empty()) {
          kit::Fail(trial.calls(), {"GetSerbatoio() non deve scrivere niente:", "", written, ""});
        }
        if (got != litri) {
          kit::Fail(trial.calls(),
                    {"Che cosa restituisce GetSerbatoio():", std::to_string(litri),
                     Trial<A>::Number(got), "GetSerbatoio() restituisce il valore di serbatoio."});
        }
      }
    }
  }
}

// R09: up from neutral to fifth, one gear a call, silently.
template <typename A>
void R09() {
  KIT_NEEDS(Member::kSaliMarcia, Member::kMostraStato) {
    Trial<A> trial;
    for (int gear = 1; gear <= 5; ++gear) {
      trial.Silent(
          "macchina.SaliMarcia();", [](A& a) { a.SaliMarcia(); },
          gear == 5 ? "da quarta si sale in quinta senza messaggio: il messaggio è "
                      "solo per chi è già in quinta."
                    : "");
      trial.ExpectMarcia(gear, "SaliMarcia() sale di una marcia alla volta.");
    }
  }
}

// R10: in fifth, a refusal without a line end, and the gear stays.
template <typename A>
void R10() {
  KIT_NEEDS(Member::kSaliMarcia, Member::kMostraStato) {
    Trial<A> trial;
    for (int gear = 1; gear <= 5; ++gear) {
      (void)trial.Run("macchina.SaliMarcia();", [](A& a) { a.SaliMarcia(); });
    }
    trial.ExpectMarcia(5, "SaliMarcia() sale di una marcia alla volta, fino alla quinta.");
    const std::string written = trial.Run("macchina.SaliMarcia();", [](A& a) { a.SaliMarcia(); });
    if (written != kQuinta) {
      kit::Fail(trial.calls(), {"Che cosa scrive SaliMarcia() in quinta:", kQuinta, written,
                                kit::TextHint(kQuinta, written)});
    }
    trial.ExpectMarcia(5, "in quinta SaliMarcia() non cambia la marcia: la quinta è la più alta.");
  }
}

// R11: down from fifth to first, one gear a call, silently.
template <typename A>
void R11() {
  KIT_NEEDS(Member::kSaliMarcia, Member::kScalaMarcia, Member::kMostraStato) {
    Trial<A> trial;
    for (int gear = 1; gear <= 5; ++gear) {
      (void)trial.Run("macchina.SaliMarcia();", [](A& a) { a.SaliMarcia(); });
    }
    trial.ExpectMarcia(5, "per questa regola SaliMarcia() deve arrivare in quinta.");
    for (int gear = 4; gear >= 1; --gear) {
      trial.Silent(
          "macchina.ScalaMarcia();", [](A& a) { a.ScalaMarcia(); },
          gear == 1 ? "da seconda si scala in prima senza messaggio: il messaggio è "
                      "solo per chi è già in prima."
                    : "");
      trial.ExpectMarcia(gear, "ScalaMarcia() scende di una marcia alla volta.");
    }
  }
}

// R12: in first, a refusal without a line end, and the car stays in first.
template <typename A>
void R12() {
  KIT_NEEDS(Member::kSaliMarcia, Member::kScalaMarcia, Member::kMostraStato) {
    Trial<A> trial;
    (void)trial.Run("macchina.SaliMarcia();", [](A& a) { a.SaliMarcia(); });
    trial.ExpectMarcia(1, "per questa regola SaliMarcia() deve portare l'auto in prima.");
    const std::string written = trial.Run("macchina.ScalaMarcia();", [](A& a) { a.ScalaMarcia(); });
    const long long gear = trial.Marcia();
    const char* const neutral =
        "ScalaMarcia() non arriva mai in folle (marcia 0): la marcia "
        "più bassa che raggiunge è la prima, quindi scala solo se "
        "marcia > 1.";
    if (written != kPrima) {
      std::string hint = kit::TextHint(kPrima, written);
      kit::Fail(trial.calls(), {"Che cosa scrive ScalaMarcia() in prima:", kPrima, written,
                                gear == 0 ? neutral : hint});
    }
    trial.ExpectMarcia(1, neutral);
  }
}

// R13: in neutral, the same refusal, and the car stays in neutral.
template <typename A>
void R13() {
  KIT_NEEDS(Member::kScalaMarcia, Member::kMostraStato) {
    Trial<A> trial;
    const std::string written = trial.Run("macchina.ScalaMarcia();", [](A& a) { a.ScalaMarcia(); });
    const long long gear = trial.Marcia();
    if (written != kPrima) {
      kit::Fail(trial.calls(),
                {"Che cosa scrive ScalaMarcia() in folle:", kPrima, written,
                 gear < 0 ? "in folle ScalaMarcia() rifiuta come in prima: la marcia non "
                            "scende mai sotto 0."
                          : kit::TextHint(kPrima, written)});
    }
    trial.ExpectMarcia(0, "in folle ScalaMarcia() rifiuta e la marcia resta 0.");
  }
}

// R14: the learner's program writes the demonstration, byte for byte.
void R14() {
  constexpr int kSeconds = 3;
  Calls calls;
  calls.Add("./programma < /dev/null   (il tuo main.cpp, senza input)");
  const kit::Run run = kit::RunProgram(kit::ProgramPath(), kSeconds);
  if (!run.error.empty()) {
    throw kit::Failure{"errore del kit: non riesco ad avviare il programma " + kit::ProgramPath() +
                       ": " + run.error};
  }
  std::ifstream file(kit::TranscriptPath(), std::ios::binary);
  if (!file) {
    throw kit::Failure{"errore del kit: manca la trascrizione " + kit::TranscriptPath()};
  }
  const std::string expected{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
  if (run.timedOut) {
    kit::FailWith(calls,
                  {"Il programma non è finito entro " + std::to_string(kSeconds) +
                       " secondi, e il kit l'ha fermato.",
                   "forse un ciclo non finisce mai, o uno legge lo standard input (std::cin, "
                   "scanf) senza fermarsi alla sua fine: il kit non dà input, e la "
                   "dimostrazione non legge niente."});
  }
  if (run.signal != 0) {
    kit::FailWith(calls,
                  {"Il programma si è interrotto: " + kit::SignalName(run.signal) + ".", ""});
  }
  if (run.output == expected) {
    return;
  }
  // The first line that differs, each with its line end.
  std::size_t start = 0;
  int line = 1;
  while (true) {
    const std::size_t end_wanted = expected.find('\n', start);
    const std::size_t end_got = run.output.find('\n', start);
    const std::string wanted = expected.substr(
        start, end_wanted == std::string::npos ? std::string::npos : end_wanted + 1 - start);
    const std::string got =
        start >= run.output.size()
            ? std::string{}
            : run.output.substr(
                  start, end_got == std::string::npos ? std::string::npos : end_got + 1 - start);
    if (wanted != got) {
      std::string hint = kit::TextHint(wanted, got);
      if (got.empty()) {
        hint = "qui il programma non ha scritto più niente.";
      }
      if (wanted.empty()) {
        hint = "dopo le 17 righe della dimostrazione non si scrive altro.";
      }
      if (run.truncated) {
        hint += " (il programma ha scritto più di 1 MiB: il kit ha smesso di leggere)";
      }
      kit::Fail(calls,
                {"La riga " + std::to_string(line) + " della dimostrazione:", wanted, got, hint});
    }
    start += wanted.size();
    ++line;
  }
}

}  // namespace

// One test per rule; the name after "Regole." is the rule's number in regole.tsv.
TEST(Regole, R01) {
  Checked([] { R01<Car>(); });
}
TEST(Regole, R02) {
  Checked([] { R02<Car>(); });
}
TEST(Regole, R03) {
  Checked([] { R03<Car>(); });
}
TEST(Regole, R04) {
  Checked([] { R04<Car>(); });
}
TEST(Regole, R05) {
  Checked([] { R05<Car>(); });
}
TEST(Regole, R06) {
  Checked([] { R06<Car>(); });
}
TEST(Regole, R07) {
  Checked([] { R07<Car>(); });
}
TEST(Regole, R08) {
  Checked([] { R08<Car>(); });
}
TEST(Regole, R09) {
  Checked([] { R09<Car>(); });
}
TEST(Regole, R10) {
  Checked([] { R10<Car>(); });
}
TEST(Regole, R11) {
  Checked([] { R11<Car>(); });
}
TEST(Regole, R12) {
  Checked([] { R12<Car>(); });
}
TEST(Regole, R13) {
  Checked([] { R13<Car>(); });
}
TEST(Regole, R14) {
  Checked([] { R14(); });
}
