// The checks of the car's rules, one function per rule of regole.tsv. Each runs twice
// in the judge: once to plan its calls (on a model car that keeps every rule), once to
// judge what the driver observed of the same calls on the learner's car. The values of
// the calls (litres, shifts, a car's brand) come from the grading's draw, so that a rule
// passes only for a car that follows it, whatever was known of the kit beforehand.

#include "rules.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "protocol.hpp"

namespace kit {
namespace {

namespace protocol = kit::protocol;

constexpr std::string_view kReturns =
    "SetSerbatoio() restituisce 0 quando aggiunge il carburante, -1 quando lo rifiuta.";

constexpr std::string_view kInitHint =
    "inizializza marcia, serbatoio e motoreAcceso nel costruttore: un campo che il "
    "costruttore non inizializza vale quello che c'era in memoria, e cambia da un'auto "
    "all'altra.";

enum class Member {
  kCostruttore,
  kMostraStato,
  kAvviaMotore,
  kSaliMarcia,
  kScalaMarcia,
  kSetSerbatoio,
  kGetSerbatoio
};

std::string_view Word(Member member) {
  switch (member) {
    case Member::kCostruttore:
      return protocol::kConstructor;
    case Member::kMostraStato:
      return protocol::kMostraStato;
    case Member::kAvviaMotore:
      return protocol::kAvviaMotore;
    case Member::kSaliMarcia:
      return protocol::kSaliMarcia;
    case Member::kScalaMarcia:
      return protocol::kScalaMarcia;
    case Member::kSetSerbatoio:
      return protocol::kSetSerbatoio;
    case Member::kGetSerbatoio:
      return protocol::kGetSerbatoio;
  }
  return "";
}

std::string Missing(Member member) {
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

// What a car whose constructor takes char* is told: a text in quotes is a const char*.
constexpr std::string_view kCharPointer =
    "il costruttore prende marca e colore come char*, e i controlli creano l'auto come "
    "Automobile macchina(\"Marca1\", \"giallo\", 1200): un testo tra virgolette è un "
    "const char*, che in C++ non diventa un char* (il compilatore lo segnala con un "
    "avvertimento).\n"
    "Suggerimento: dichiaralo come Automobile(const char* unaMarca, const char* unColore, "
    "int unNumero); (e i campi const char*), o con const std::string&.";

// Fails with every member of `members` (and the constructor) that the car lacks.
void Needs(const Check& check, std::initializer_list<Member> members) {
  std::string text;
  if (!check.session.Has(Word(Member::kCostruttore))) {
    text += check.session.Has(protocol::kConstructorCharPointer)
                ? std::string(kCharPointer) + "\n"
                : Missing(Member::kCostruttore) + "\n";
  }
  for (const Member member : members) {
    if (!check.session.Has(Word(member))) {
      text += Missing(member) + "\n";
    }
  }
  if (!text.empty()) {
    text.pop_back();
    Failure failure(text, Cause::kMissingMember);
    // Each missing member's hint, as the text gives them, one after the other.
    constexpr std::string_view kHint = "\nSuggerimento: ";
    for (std::size_t at = text.find(kHint); at != std::string::npos; at = text.find(kHint, at)) {
      at += kHint.size();
      const std::size_t end = text.find('\n', at);
      failure.hint =
          (failure.hint ? *failure.hint + " " : std::string()) + text.substr(at, end - at);
    }
    throw failure;
  }
}

// One car of a check and the calls made on it.
class Trial {
public:
  explicit Trial(Check& check, const std::string& marca = "Marca1",
                 const std::string& colore = "giallo", long long numero = 1200)
      : check_(check) {
    const Observation built =
        Do("Automobile macchina(\"" + marca + "\", \"" + colore + "\", " + std::to_string(numero) +
               ");",
           std::string(protocol::kNew) + " " + marca + " " + colore + " " + std::to_string(numero));
    if (!built.written.empty()) {
      Fail(calls_, {"Il costruttore non deve scrivere niente, ma scrive:", "", built.written, ""});
    }
    // A new car that reports a gear, a level or an engine no new car has: a field the
    // constructor left as the storage held it.
    const State state = ReadReport(built.report);
    const bool impossible =
        (state.marcia && (*state.marcia < 0 || *state.marcia > kQuintaMarcia)) ||
        (state.serbatoio && (*state.serbatoio < 0 || *state.serbatoio > kMassimo)) ||
        ((state.marcia || state.serbatoio) && !state.motoreAcceso);
    if (impossible) {
      calls_.SetHint(std::string(kInitHint));
    }
  }

  Calls& calls() { return calls_; }

  // Makes the call `line` of the plan, shown as `shown`, and returns what it did.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the call as shown, then as planned
  Observation Do(const std::string& shown, const std::string& line) {
    calls_.Add(shown);
    try {
      return check_.session.Call(line, shown);
    } catch (const Stopped&) {
      std::string text = "Chiamate fino a quel punto:\n";
      for (const std::string& call : calls_.List()) {
        text += "    " + call + "\n";
      }
      const Session::Why why = check_.session.WhyStopped(check_.ending, check_.seconds);
      text += why.text;
      Failure failure(text, why.cause);
      if (!why.hint.empty()) {
        failure.message += "\nSuggerimento: " + why.hint;
        failure.hint = why.hint;
      }
      failure.calls = calls_.List();
      throw failure;
    } catch (const Thrown& thrown) {
      FailWith(calls_, {"Una chiamata all'auto ha lanciato un'eccezione" +
                            (thrown.what.empty() ? std::string(".") : ": " + thrown.what),
                        "l'auto non lancia eccezioni, scrive un messaggio."});
    }
  }

  // Runs the member `op` of the car, shown as `shown`, and returns what it wrote.
  std::string Run(const std::string& shown, std::string_view op) {
    return Do(shown, std::string(op)).written;
  }

  // Runs `op`, which must write nothing.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the member, then the hint
  void Silent(const std::string& shown, std::string_view op, std::string_view hint = "") {
    const std::string written = Run(shown, op);
    if (!written.empty()) {
      const std::string call_shown = shown.substr(0, shown.find(';'));
      Fail(calls_, {call_shown + " non deve scrivere niente:", "", written, hint});
    }
  }

  // The car's report and the state read from it.
  std::string Report() {
    return Run("macchina.MostraStato();  // il kit legge lo stato", protocol::kMostraStato);
  }
  long long Marcia() { return Read(&State::marcia, R"(la marcia ("marcia = N"))"); }
  long long Serbatoio() {
    return Read(&State::serbatoio, "il carburante (\"serbatoio = N litri di carburante\")");
  }
  bool MotoreAcceso() {
    return Read(&State::motoreAcceso, R"(lo stato del motore ("Motore acceso" o "Motore spento"))");
  }

  void ExpectMarcia(long long wanted, std::string_view hint = "") {
    Expect("marcia", Marcia(), wanted, hint);
  }
  void ExpectSerbatoio(long long wanted, std::string_view hint = "") {
    Expect("serbatoio", Serbatoio(), wanted, hint);
  }

  // Fails unless `got`, the value of `what` that the report showed, is `wanted`.
  void Expect(std::string_view what, long long got, long long wanted, std::string_view hint) {
    if (got != wanted) {
      Fail(calls_, {std::string("Che cosa dice MostraStato() di ") + std::string(what) + ":",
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
    if (!check_.session.Has(protocol::kSetSerbatoioNumber)) {
      FailWith(calls_, {"SetSerbatoio() deve restituire un numero: 0 se aggiunge il "
                        "carburante, -1 se lo rifiuta.",
                        "dichiarala come int SetSerbatoio(int litri).", Cause::kMissingMember});
    }
    const Observation observed =
        Do("macchina.SetSerbatoio(" + std::to_string(litri) + ");",
           std::string(protocol::kSetSerbatoio) + " " + std::to_string(litri));
    return {observed.written, observed.result.value_or(0)};
  }

  // Fails unless SetSerbatoio(litri) wrote `message` and returned `result`.
  void ExpectRefuel(long long litri, std::string_view message, int result,
                    std::string_view hint = "") {
    const Refuel refuel = SetSerbatoio(litri);
    const std::string shown = "macchina.SetSerbatoio(" + std::to_string(litri) + ")";
    // The rule's hint names the bug of a wrong decision (refused where it accepts, the
    // other way, the other refusal); a slip in the text's bytes, or a number returned
    // that is neither 0 nor -1, has its own.
    if (refuel.written != message) {
      std::string hints = TextHint(message, refuel.written);
      if ((refuel.written.empty() || hints.empty()) && !hint.empty()) {
        hints = hint;
      }
      Fail(calls_, {"Che cosa scrive " + shown + ":", message, refuel.written, hints});
    }
    const bool decided_wrong =
        (refuel.result == 0 && result == -1) || (refuel.result == -1 && result == 0);
    if (refuel.result != result) {
      Fail(calls_, {"Che cosa restituisce " + shown + ":", Number(result), Number(refuel.result),
                    decided_wrong ? hint : kReturns});
    }
  }

  // SetSerbatoio(litri) where the rule only needs the fuel in: what it writes and
  // returns is R03's to check, and the level, which the rule reads next, is its own.
  void Fill(long long litri) { (void)SetSerbatoio(litri); }

  static std::string Number(long double value) {
    if (value == static_cast<long double>(static_cast<long long>(value))) {
      return std::to_string(static_cast<long long>(value));
    }
    return std::to_string(static_cast<double>(value));
  }

private:
  template <typename Value>
  Value Read(std::optional<Value> State::*field, const char* what) {
    const std::string report = Report();
    const std::optional<Value> value = ReadReport(report).*field;
    if (!value) {
      Fail(calls_, {std::string("Nel resoconto di MostraStato() non trovo ") + what + ":",
                    "Automobile:  Marca1 1200 giallo\nserbatoio = 0 litri di carburante\n"
                    "marcia = 0\nMotore spento\n",
                    report,
                    "i controlli leggono la marcia, il carburante e il motore dalle righe "
                    "che MostraStato() scrive: scrivile come nella dimostrazione.",
                    "come lo scrive, per esempio, un'auto nuova"});
    }
    return *value;
  }

  Check& check_;
  Calls calls_;
};

bool Progetto(const Check& check) { return check.rules == Rules::kProgetto; }

// A rule of two forms: passes on this project's form; on the plain form, passes under
// esercizio with a note of the form and why this project prefers the other, and fails
// under progetto saying the same. A car of neither form fails under both.
void TwoForms(Check& check, const Calls& calls, std::string_view rule, bool project_form,
              bool plain_form, const Failure& failure) {
  const PlainForm plain = PlainFormOf(check.rules_file, rule);
  if (project_form) {
    if (!Progetto(check)) {
      check.notes += "La tua auto segue la forma di questo progetto.\n";
    }
    return;
  }
  if (plain_form) {
    const std::string form = "La tua auto segue la forma semplice dell'esercizio: " + plain.form;
    if (!Progetto(check)) {
      check.notes += form +
                     "\nCon le regole esercizio va bene. Questo progetto preferisce "
                     "l'altra forma, perché " +
                     plain.why + "\n";
      return;
    }
    FailWith(calls,
             {form +
                  "\nLe regole progetto chiedono la forma della regola qui sopra, "
                  "perché " +
                  plain.why,
              "con -DAUTOMOBILE_RULES=esercizio il kit accetta anche la forma semplice, se è "
              "quella che ti è stata chiesta."});
  }
  throw failure;
}

// What SetSerbatoio(litri) did: what it wrote, what it returned, the level after it.
struct Outcome {
  std::string written;
  long double result = 0;
  long long level = 0;

  [[nodiscard]] std::string Text() const {
    std::string text = "scrive ";
    for (const std::string& line : Shown(written)) {
      text += line;
    }
    return text + ", restituisce " + std::to_string(static_cast<long long>(result)) +
           ", poi serbatoio = " + std::to_string(level);
  }
  bool operator==(const Outcome& other) const {
    return written == other.written && result == other.result && level == other.level;
  }
};

// The failure of a two-form check: its calls, what came, and what each form expects.
Failure Neither(const Check& check, const Calls& calls, const std::string& what, const Outcome& got,
                const Outcome& project, const Outcome& plain) {
  std::string text = "Chiamate:\n";
  for (const std::string& call : calls.List()) {
    text += "    " + call + "\n";
  }
  text += what + "\n  ottenuto:\n    " + got.Text() + "\n";
  text += "  atteso, nella forma di questo progetto:\n    " + project.Text() + "\n";
  std::string expected = project.Text();
  if (!Progetto(check)) {
    text += "  oppure, nella forma semplice dell'esercizio:\n    " + plain.Text() + "\n";
    expected += "\n" + plain.Text();
  }
  Failure failure(text + "(· è uno spazio, ⏎ un a capo)");
  failure.calls = calls.List();
  failure.expected = expected;
  failure.got = got.Text();
  return failure;
}

// Runs SetSerbatoio(litri) and reads the level after it.
Outcome Refuelled(Trial& trial, long long litri) {
  const auto refuel = trial.SetSerbatoio(litri);
  return {refuel.written, refuel.result, trial.Serbatoio()};
}

constexpr std::string_view kLeftAsItWas =
    "un rifiuto lascia il serbatoio com'era: controlla il nuovo livello prima di cambiarlo.";

// A report's layout: its text with each number, and the engine's word, as "#", so that
// two reports of the same layout and other values compare equal.
std::string Layout(std::string_view report) {
  std::string layout;
  for (std::size_t i = 0; i < report.size();) {
    const bool minus =
        report[i] == '-' && i + 1 < report.size() && report[i + 1] >= '0' && report[i + 1] <= '9';
    if (minus || (report[i] >= '0' && report[i] <= '9')) {
      layout += '#';
      i += minus ? 1 : 0;
      while (i < report.size() && report[i] >= '0' && report[i] <= '9') {
        ++i;
      }
    } else if (report.substr(i, 6) == "acceso" || report.substr(i, 6) == "spento") {
      layout += '#';
      i += 6;
    } else {
      layout += report[i++];
    }
  }
  return layout;
}

// R01: the report of a new car, for two cars: the demonstration's, and one of the draw's,
// so that no text is written as a constant.
void R01(Check& check) {
  const std::vector<std::string> brands{"Fiat", "Lancia", "Alfa", "Ferrari", "Maserati", "Abarth"};
  const std::vector<std::string> colours{"rosso", "blu", "verde", "nero", "bianco", "grigio"};
  const std::string& brand = brands[static_cast<std::size_t>(check.draw.Between(0, 5))];
  const std::string& colour = colours[static_cast<std::size_t>(check.draw.Between(0, 5))];
  const long long number = check.draw.Between(-9999, 9999);
  Needs(check, {Member::kMostraStato});
  for (const auto& [marca, colore, numero] :
       {std::tuple<std::string, std::string, long long>{"Marca1", "giallo", 1200},
        std::tuple<std::string, std::string, long long>{brand, colour, number}}) {
    Trial trial(check, marca, colore, numero);
    std::string wanted = "Automobile:  " + marca;
    wanted += " " + std::to_string(numero) + " " + colore;
    wanted += "\nserbatoio = 0 litri di carburante\nmarcia = 0\nMotore spento\n";
    const std::string report = trial.Run("macchina.MostraStato();", protocol::kMostraStato);
    if (report != wanted) {
      std::string hint = TextHint(wanted, report);
      if (hint.empty() && Layout(wanted) != Layout(report)) {
        hint =
            "la prima riga ha due spazi dopo \"Automobile:\", poi marca, numero e colore "
            "separati da uno spazio, e ogni riga finisce con un a capo.";
      }
      Fail(trial.calls(), {"Che cosa scrive MostraStato():", wanted, report, hint});
    }
  }
}

// R02: the engine starts, silently, on an empty tank, and starting again changes nothing.
void R02(Check& check) {
  const long long times = check.draw.Between(2, 3);
  Needs(check, {Member::kAvviaMotore, Member::kMostraStato});
  Trial trial(check);
  for (long long time = 0; time < times; ++time) {
    trial.Silent("macchina.AvviaMotore();", protocol::kAvviaMotore);
    if (!trial.MotoreAcceso()) {
      FailWith(trial.calls(), {"Dopo AvviaMotore() MostraStato() dice \"Motore spento\", "
                               "non \"Motore acceso\".",
                               "AvviaMotore() non controlla niente: avvia il "
                               "motore anche con il serbatoio vuoto e in folle."});
    }
  }
  trial.ExpectMarcia(0, "AvviaMotore() non cambia la marcia.");
  trial.ExpectSerbatoio(0, "AvviaMotore() non cambia il carburante.");
}

// R03: fuel is added, not set: a litres and b litres make a + b.
void R03(Check& check) {
  const long long first = check.draw.Between(1, 20);
  long long second = check.draw.Between(1, 19);
  if (second >= first) {
    ++second;  // never the same amount twice, so that a level set, not added, shows
  }
  Needs(check, {Member::kSetSerbatoio, Member::kMostraStato});
  Trial trial(check);
  trial.ExpectRefuel(first, "", 0);
  trial.ExpectSerbatoio(first);
  trial.ExpectRefuel(second, "", 0);
  const long long level = trial.Serbatoio();
  trial.Expect("serbatoio", level, first + second,
               level == second
                   ? "SetSerbatoio() aggiunge i litri a quelli che ci sono (serbatoio += litri), "
                     "non li sostituisce (serbatoio = litri)."
                   : "");
}

// R04: above the maximum, refused with its message, and the tank keeps its level: 46
// litres on an empty tank, the first amount too many, then a sum past the maximum.
void R04(Check& check) {
  const long long filled = check.draw.Between(20, 40);
  const long long more = check.draw.Between(kMassimo + 1 - filled, 60 - filled);
  Needs(check, {Member::kSetSerbatoio, Member::kMostraStato});
  Trial trial(check);
  trial.ExpectRefuel(kMassimo + 1, kEccede, -1);
  trial.ExpectSerbatoio(0, kLeftAsItWas);
  trial.Fill(filled);
  const std::string sum = std::to_string(filled) + " + " + std::to_string(more) + " = " +
                          std::to_string(filled + more) + " litri supera il massimo di 45.";
  trial.ExpectRefuel(more, kEccede, -1, sum);
  trial.ExpectSerbatoio(filled, kLeftAsItWas);
}

// R05: 44 litres always fit; 45, a full tank, in this project's form.
void R05(Check& check) {
  Needs(check, {Member::kSetSerbatoio, Member::kMostraStato});
  {
    Trial trial(check);
    trial.ExpectRefuel(44, "", 0, "il massimo è 45 litri: 44 ci stanno sempre.");
    trial.ExpectSerbatoio(44);
  }
  Trial trial(check);
  const Outcome got = Refuelled(trial, kMassimo);
  const Outcome project{"", 0, kMassimo};
  const Outcome plain{std::string(kEccede), -1, 0};
  TwoForms(check, trial.calls(), "R05", got == project, got == plain,
           Neither(check, trial.calls(), "Che cosa fa SetSerbatoio(45) su un serbatoio vuoto:", got,
                   project, plain));
}

// R06: draining to 0 always works; below 0, refused in this project's form.
void R06(Check& check) {
  const long long filled = check.draw.Between(1, 20);
  const long long below = check.draw.Between(1, 9);
  Needs(check, {Member::kSetSerbatoio, Member::kMostraStato});
  Trial trial(check);
  trial.Fill(filled);
  const std::string drained = "una quantità negativa toglie carburante: " + std::to_string(filled) +
                              " - " + std::to_string(filled) + " = 0 litri.";
  const auto drain = trial.SetSerbatoio(-filled);
  if (!drain.written.empty()) {
    Fail(trial.calls(), {"Che cosa scrive macchina.SetSerbatoio(" + std::to_string(-filled) + "):",
                         "", drain.written, drained});
  }
  trial.ExpectSerbatoio(0, drained);
  const Outcome got = Refuelled(trial, -below);
  const Outcome project{std::string(kSottoMinimo), -1, 0};
  const Outcome plain{"", 0, -below};
  TwoForms(
      check, trial.calls(), "R06", got == project, got == plain,
      Neither(check, trial.calls(),
              "Che cosa fa SetSerbatoio(" + std::to_string(-below) + ") su un serbatoio vuoto:",
              got, project, plain));
}

// R07: the largest amounts are refused and leave the tank: the sum does not overflow.
void R07(Check& check) {
  const long long filled = check.draw.Between(1, 20);
  Needs(check, {Member::kSetSerbatoio, Member::kMostraStato});
  const char* const hint =
      "la somma serbatoio + litri in int trabocca con queste quantità: "
      "falla in 64 bit, std::int64_t{serbatoio} + litri (da <cstdint>), "
      "e confronta il risultato con il massimo e con 0.";
  Trial trial(check);
  trial.Fill(filled);
  trial.ExpectRefuel(INT_MAX, kEccede, -1, hint);
  trial.ExpectSerbatoio(filled, hint);
  trial.ExpectRefuel(INT_MIN, kSottoMinimo, -1, hint);
  trial.ExpectSerbatoio(filled, hint);
}

// R08: GetSerbatoio returns the litres, and writes nothing.
void R08(Check& check) {
  const long long filled = check.draw.Between(1, 40);
  Needs(check, {Member::kGetSerbatoio, Member::kSetSerbatoio});
  if (!check.session.Has(protocol::kGetSerbatoioNumber)) {
    Failure failure(
        "GetSerbatoio() deve restituire un numero: i litri nel serbatoio, "
        "come double.\nSuggerimento: dichiarala come double GetSerbatoio() const.",
        Cause::kMissingMember);
    failure.hint = "dichiarala come double GetSerbatoio() const.";
    throw failure;
  }
  Trial trial(check);
  for (const long long litri : {0LL, filled}) {
    if (litri != 0) {
      trial.Fill(litri);
    }
    const Observation observed =
        trial.Do("double litri = macchina.GetSerbatoio();", std::string(protocol::kGetSerbatoio));
    if (!observed.written.empty()) {
      Fail(trial.calls(), {"GetSerbatoio() non deve scrivere niente:", "", observed.written, ""});
    }
    const long double got = observed.result.value_or(-1);
    if (got != static_cast<long double>(litri)) {
      Fail(trial.calls(),
           {"Che cosa restituisce GetSerbatoio():", std::to_string(litri), Trial::Number(got),
            "GetSerbatoio() restituisce il valore di serbatoio."});
    }
  }
}

// R09: up from neutral to fifth, one gear a call, silently.
void R09(Check& check) {
  Needs(check, {Member::kSaliMarcia, Member::kMostraStato});
  Trial trial(check);
  for (long long gear = 1; gear <= kQuintaMarcia; ++gear) {
    trial.Silent("macchina.SaliMarcia();", protocol::kSaliMarcia,
                 gear == kQuintaMarcia
                     ? "da quarta si sale in quinta senza messaggio: il messaggio "
                       "è solo per chi è già in quinta."
                     : "");
    trial.ExpectMarcia(gear, "SaliMarcia() sale di una marcia alla volta.");
  }
}

// R10: in fifth, a refusal without a line end, and the gear stays, however many times.
void R10(Check& check) {
  const long long times = check.draw.Between(1, 3);
  Needs(check, {Member::kSaliMarcia, Member::kMostraStato});
  Trial trial(check);
  for (long long gear = 1; gear <= kQuintaMarcia; ++gear) {
    (void)trial.Run("macchina.SaliMarcia();", protocol::kSaliMarcia);
  }
  trial.ExpectMarcia(kQuintaMarcia,
                     "SaliMarcia() sale di una marcia alla volta, fino alla quinta.");
  for (long long time = 0; time < times; ++time) {
    const std::string written = trial.Run("macchina.SaliMarcia();", protocol::kSaliMarcia);
    const long long gear = trial.Marcia();
    const char* const sixth =
        "SaliMarcia() è salita oltre la quinta: sali solo se marcia < 5, e in quinta scrivi "
        "il messaggio senza cambiare la marcia.";
    if (written != kQuinta) {
      Fail(trial.calls(), {"Che cosa scrive SaliMarcia() in quinta:", kQuinta, written,
                           gear > kQuintaMarcia ? sixth : TextHint(kQuinta, written)});
    }
    trial.Expect("marcia", gear, kQuintaMarcia,
                 gear > kQuintaMarcia
                     ? sixth
                     : "in quinta SaliMarcia() non cambia la marcia: la quinta è la più alta.");
  }
}

// R11: down from fifth to first, one gear a call, silently.
void R11(Check& check) {
  Needs(check, {Member::kSaliMarcia, Member::kScalaMarcia, Member::kMostraStato});
  Trial trial(check);
  for (long long gear = 1; gear <= kQuintaMarcia; ++gear) {
    (void)trial.Run("macchina.SaliMarcia();", protocol::kSaliMarcia);
  }
  trial.ExpectMarcia(kQuintaMarcia, "per questa regola SaliMarcia() deve arrivare in quinta.");
  for (long long gear = kQuintaMarcia - 1; gear >= 1; --gear) {
    trial.Silent("macchina.ScalaMarcia();", protocol::kScalaMarcia,
                 gear == 1 ? "da seconda si scala in prima senza messaggio: il messaggio è "
                             "solo per chi è già in prima."
                           : "");
    trial.ExpectMarcia(gear, "ScalaMarcia() scende di una marcia alla volta.");
  }
}

// R12: in first, a refusal without a line end, and the car stays in first.
void R12(Check& check) {
  const long long times = check.draw.Between(1, 3);
  Needs(check, {Member::kSaliMarcia, Member::kScalaMarcia, Member::kMostraStato});
  Trial trial(check);
  (void)trial.Run("macchina.SaliMarcia();", protocol::kSaliMarcia);
  trial.ExpectMarcia(1, "per questa regola SaliMarcia() deve portare l'auto in prima.");
  const char* const neutral =
      "ScalaMarcia() non arriva mai in folle (marcia 0): la marcia "
      "più bassa che raggiunge è la prima, quindi scala solo se "
      "marcia > 1.";
  for (long long time = 0; time < times; ++time) {
    const std::string written = trial.Run("macchina.ScalaMarcia();", protocol::kScalaMarcia);
    const long long gear = trial.Marcia();
    if (written != kPrima) {
      Fail(trial.calls(), {"Che cosa scrive ScalaMarcia() in prima:", kPrima, written,
                           gear == 0 ? neutral : TextHint(kPrima, written)});
    }
    trial.ExpectMarcia(1, neutral);
  }
}

// R13: in neutral, the same refusal, and the car stays in neutral.
void R13(Check& check) {
  const long long times = check.draw.Between(1, 3);
  Needs(check, {Member::kScalaMarcia, Member::kMostraStato});
  Trial trial(check);
  for (long long time = 0; time < times; ++time) {
    const std::string written = trial.Run("macchina.ScalaMarcia();", protocol::kScalaMarcia);
    const long long gear = trial.Marcia();
    if (written != kPrima) {
      Fail(trial.calls(), {"Che cosa scrive ScalaMarcia() in folle:", kPrima, written,
                           gear < 0 ? "in folle ScalaMarcia() rifiuta come in prima: la marcia non "
                                      "scende mai sotto 0."
                                    : TextHint(kPrima, written)});
    }
    trial.ExpectMarcia(0, "in folle ScalaMarcia() rifiuta e la marcia resta 0.");
  }
}

}  // namespace

namespace {

using Function = void (*)(Check&);
constexpr std::array<std::pair<std::string_view, Function>, 13> kChecks{{{"R01", R01},
                                                                         {"R02", R02},
                                                                         {"R03", R03},
                                                                         {"R04", R04},
                                                                         {"R05", R05},
                                                                         {"R06", R06},
                                                                         {"R07", R07},
                                                                         {"R08", R08},
                                                                         {"R09", R09},
                                                                         {"R10", R10},
                                                                         {"R11", R11},
                                                                         {"R12", R12},
                                                                         {"R13", R13}}};

}  // namespace

bool IsRule(std::string_view rule) {
  return rule == "R14" || std::any_of(kChecks.begin(), kChecks.end(),
                                      [rule](const auto& check) { return check.first == rule; });
}

void RunRule(std::string_view rule, Check& check) {
  for (const auto& [name, function] : kChecks) {
    if (name == rule) {
      function(check);
      return;
    }
  }
  throw std::logic_error("errore del kit: nessun controllo per la regola " + std::string(rule));
}

}  // namespace kit
