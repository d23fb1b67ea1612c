#include "automobile/automobile.hpp"
#include "interprete/cattura.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using automobile::Automobile;

// A plain value: copied and assigned member by member, with no virtual table and no
// owned resource.
static_assert(std::is_trivially_copyable_v<Automobile>);
static_assert(std::is_copy_assignable_v<Automobile>);
static_assert(!std::is_polymorphic_v<Automobile>);
// The level is read as a floating-point number, whatever type the tank counts in.
static_assert(std::is_same_v<decltype(std::declval<const Automobile&>().GetSerbatoio()), double>);

// Making a car, reading its level and starting it write nothing, so they cannot throw.
// The operations that write may: a host can set std::cout to throw when a write fails.
static_assert(
    std::is_nothrow_constructible_v<Automobile, std::string_view, std::string_view, std::int32_t>);
static_assert(noexcept(std::declval<const Automobile&>().GetSerbatoio()));
static_assert(noexcept(std::declval<Automobile&>().AvviaMotore()));
static_assert(!noexcept(std::declval<Automobile&>().SetSerbatoio(0)));
static_assert(!noexcept(std::declval<Automobile&>().SaliMarcia()));
static_assert(!noexcept(std::declval<Automobile&>().ScalaMarcia()));
static_assert(!noexcept(std::declval<const Automobile&>().MostraStato()));

// The car refers to its brand and colour text, so it is made from text that outlives
// the statement: literals, views and named strings. A temporary std::string, in either
// place, is refused (and the build's compile-fail test shows the compiler's reason).
static_assert(std::is_constructible_v<Automobile, decltype("Marca1"), decltype("giallo"), int>);
static_assert(std::is_constructible_v<Automobile, std::string_view, std::string_view, int>);
static_assert(std::is_constructible_v<Automobile, std::string&, const std::string&, int>);
static_assert(!std::is_constructible_v<Automobile, std::string, std::string_view, int>);
static_assert(!std::is_constructible_v<Automobile, std::string_view, std::string, int>);
static_assert(!std::is_constructible_v<Automobile, std::string, std::string, int>);
static_assert(!std::is_constructible_v<Automobile, const std::string, std::string_view, int>);
static_assert(!std::is_constructible_v<Automobile, std::string_view, const std::string, int>);

constexpr std::string_view kTroppoCarburante = "Il carburante eccede il livello massimo \n";
constexpr std::string_view kTroppoPocoCarburante = "Il carburante scende sotto il livello minimo\n";
constexpr std::int32_t kMaximum = 45;  // litres: what the tank holds at most
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// The car's report read back field by field, so that a case fails on the field it is
// about. A refusal has no line end, so what it wrote comes first, on the report's line.
struct ReportFields {
  std::string before;      // what precedes "Automobile:" on the first line
  std::string car;         // the first line from "Automobile:" on: brand, number, colour
  std::string litri;       // N of "serbatoio = N litri di carburante"
  std::string marcia;      // N of "marcia = N"
  std::string motore;      // "Motore spento" or "Motore acceso"
  bool fourLines = false;  // the report is those four lines, each ended, and no more

  bool operator==(const ReportFields& other) const {
    return before == other.before && car == other.car && litri == other.litri &&
           marcia == other.marcia && motore == other.motore && fourLines == other.fourLines;
  }
};

// A failing comparison shows each field by its name. Called from googletest's printer
// templates, which clangd does not instantiate, hence maybe_unused.
[[maybe_unused]] void PrintTo(const ReportFields& fields, std::ostream* out) {
  *out << "{before \"" << fields.before << "\", car \"" << fields.car << "\", litri \""
       << fields.litri << "\", marcia \"" << fields.marcia << "\", motore \"" << fields.motore
       << "\", " << (fields.fourLines ? "four lines" : "not four lines") << "}";
}

// Reads `written`, which ends with a report; a line that does not read as the report's
// leaves its field empty.
ReportFields ReadReport(std::string_view written) {
  std::vector<std::string_view> lines;
  while (!written.empty()) {
    const std::size_t end = written.find('\n');
    lines.push_back(written.substr(0, end));
    written = end == std::string_view::npos ? std::string_view{} : written.substr(end + 1);
    if (end == std::string_view::npos) {
      lines.emplace_back("(no line end)");
    }
  }
  ReportFields fields;
  // Sets `field` to what `line` holds between `prefix` and `suffix`.
  const auto between = [](std::string_view line, std::string_view prefix, std::string_view suffix,
                          std::string& field) {
    if (line.size() >= prefix.size() + suffix.size() && line.substr(0, prefix.size()) == prefix &&
        line.substr(line.size() - suffix.size()) == suffix) {
      field = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    }
  };
  if (lines.size() != 4) {
    return fields;
  }
  const std::size_t car = lines[0].find("Automobile:");
  if (car != std::string_view::npos) {
    fields.before = lines[0].substr(0, car);
    fields.car = lines[0].substr(car);
  }
  between(lines[1], "serbatoio = ", " litri di carburante", fields.litri);
  between(lines[2], "marcia = ", "", fields.marcia);
  if (lines[3] == "Motore spento" || lines[3] == "Motore acceso") {
    fields.motore = lines[3];
  }
  fields.fourLines = true;
  return fields;
}

// Collects what the car writes on std::cout. A test may change the stream's format,
// as a host program would; the next test gets it back as it was.
class AutomobileTest : public ::testing::Test {
protected:
  void SetUp() override { format_.copyfmt(std::cout); }
  void TearDown() override { std::cout.copyfmt(format_); }

  // Returns what was written since the last call.
  std::string Output() {
    std::string written = captured_.str();
    captured_.str({});
    return written;
  }

  // Returns what was written since the last look, the car's report last.
  std::string Report(const Automobile& car) {
    car.MostraStato();
    return Output();
  }

private:
  std::stringbuf captured_;
  automobile::Cattura redirect_{captured_};
  std::ios format_{nullptr};
};

TEST_F(AutomobileTest, NewCarIsInNeutralWithEmptyTankAndEngineOff) {
  const Automobile car{"Marca1", "giallo", 1200};

  EXPECT_EQ(car.GetSerbatoio(), 0.0);
  EXPECT_EQ(Report(car),
            "Automobile:  Marca1 1200 giallo\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 0\n"
            "Motore spento\n");
}

struct FuelCase {
  const char* name;
  std::int32_t start;  // litres put in an empty tank first
  std::int32_t litri;  // the amount under test
  int result;
  std::int32_t after;  // litres left in the tank
  std::string_view message;
};

// A failing case is shown by its name, not as the bytes of the struct. Called from
// googletest's printer templates, which clangd does not instantiate, hence maybe_unused.
[[maybe_unused]] void PrintTo(const FuelCase& fuel, std::ostream* out) { *out << fuel.name; }

class SetSerbatoioTest : public AutomobileTest, public ::testing::WithParamInterface<FuelCase> {};

// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): in googletest's TEST_P class
TEST_P(SetSerbatoioTest, AddsWithinTankOrRefusesLeavingLevel) {
  const FuelCase& fuel = GetParam();
  Automobile car{"Marca1", "giallo", 1200};
  ASSERT_EQ(car.SetSerbatoio(fuel.start), 0);
  ASSERT_EQ(Output(), "");

  EXPECT_EQ(car.SetSerbatoio(fuel.litri), fuel.result);
  EXPECT_EQ(car.GetSerbatoio(), static_cast<double>(fuel.after));
  EXPECT_EQ(Output(), fuel.message);
}

// The one table run as a test per case: docs/design.md cites its cases one by one, by name.
// Each start level is reached from an empty tank; the maximum is 45 litres.
const std::vector<FuelCase> kFuelCases{
    {"NothingToEmpty", 0, 0, 0, 0, ""},
    {"OneBelowMaximumToEmpty", 0, kMaximum - 1, 0, kMaximum - 1, ""},
    {"FillsToExactlyMaximum", 0, kMaximum, 0, kMaximum, ""},
    {"OneMoreToOneBelowMaximum", kMaximum - 1, 1, 0, kMaximum, ""},
    {"NothingToFull", kMaximum, 0, 0, kMaximum, ""},
    {"AmountsAccumulate", 5, 5, 0, 10, ""},
    {"NegativeAmountDrains", 5, -3, 0, 2, ""},
    {"DrainsToExactlyEmpty", 10, -10, 0, 0, ""},
    {"OneAboveMaximumToEmptyIsTooMuch", 0, kMaximum + 1, -1, 0, kTroppoCarburante},
    {"OneMoreToFullIsTooMuch", kMaximum, 1, -1, kMaximum, kTroppoCarburante},
    {"SumAboveMaximumIsTooMuch", 30, 16, -1, 30, kTroppoCarburante},
    {"BelowEmptyIsTooLittle", 0, -3, -1, 0, kTroppoPocoCarburante},
    {"DrainingPastEmptyIsTooLittle", 10, -11, -1, 10, kTroppoPocoCarburante},
    {"LargestAmountDoesNotOverflow", kMaximum, kIntMax, -1, kMaximum, kTroppoCarburante},
    {"LargestAmountToEmpty", 0, kIntMax, -1, 0, kTroppoCarburante},
    {"SmallestAmountToEmptyIsTooLittle", 0, kIntMin, -1, 0, kTroppoPocoCarburante},
    {"SmallestAmountToFullIsTooLittle", kMaximum, kIntMin, -1, kMaximum, kTroppoPocoCarburante},
};

INSTANTIATE_TEST_SUITE_P(Automobile, SetSerbatoioTest, ::testing::ValuesIn(kFuelCases),
                         [](const ::testing::TestParamInfo<FuelCase>& fuel) {
                           return std::string{fuel.param.name};
                         });

struct GearCase {
  const char* name;          // for the shift that the case ends with
  int ups;                   // SaliMarcia calls from neutral first
  int downs;                 // then ScalaMarcia calls
  std::string_view message;  // all that the shifts write, with no line end
  std::int32_t marcia;       // the gear after them
};

// A new car after the case's SaliMarcia calls, then its ScalaMarcia calls.
Automobile Shifted(const GearCase& gear) {
  Automobile car{"Marca1", "giallo", 1200};
  for (int up = 0; up < gear.ups; ++up) {
    car.SaliMarcia();
  }
  for (int down = 0; down < gear.downs; ++down) {
    car.ScalaMarcia();
  }
  return car;
}

TEST_F(AutomobileTest, ShiftsWithinFirstToFifthAndRefusesBeyondWithoutLineEnd) {
  constexpr std::string_view kQuinta = "Sei in quinta marcia";
  constexpr std::string_view kPrima = "Sei in prima marcia";
  const std::vector<GearCase> cases{
      {"SaliMarciaFromNeutral", 1, 0, "", 1},
      {"SaliMarciaToFifth", 5, 0, "", 5},
      {"SaliMarciaInFifthRefuses", 6, 0, kQuinta, 5},
      {"ScalaMarciaFromFifth", 5, 1, "", 4},
      {"ScalaMarciaToFirst", 5, 4, "", 1},
      {"ScalaMarciaInFirstRefuses", 5, 5, kPrima, 1},
      {"ScalaMarciaInNeutralRefuses", 0, 1, kPrima, 0},
  };
  for (const GearCase& gear : cases) {
    SCOPED_TRACE(gear.name);
    const ReportFields report = ReadReport(Report(Shifted(gear)));

    EXPECT_EQ(report.marcia, std::to_string(gear.marcia));
    // With no line end after a refusal, the report goes on on the same line.
    EXPECT_EQ(report, (ReportFields{std::string{gear.message}, "Automobile:  Marca1 1200 giallo",
                                    "0", std::to_string(gear.marcia), "Motore spento", true}));
  }
}

TEST_F(AutomobileTest, AvviaMotoreStartsEngineOnEmptyTankAndAgainChangesNothing) {
  Automobile car{"Marca1", "giallo", 1200};

  car.AvviaMotore();
  const std::string started = Report(car);
  car.AvviaMotore();

  EXPECT_EQ(Output(), "");
  EXPECT_EQ(started,
            "Automobile:  Marca1 1200 giallo\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 0\n"
            "Motore acceso\n");
  EXPECT_EQ(Report(car), started);
}

TEST_F(AutomobileTest, MostraStatoShowsWholeStateAndChangesNothing) {
  Automobile car{"Fiat", "rosso", 7};
  car.SetSerbatoio(45);
  car.SaliMarcia();
  car.SaliMarcia();
  car.AvviaMotore();
  const std::string expected =
      "Automobile:  Fiat 7 rosso\n"
      "serbatoio = 45 litri di carburante\n"
      "marcia = 2\n"
      "Motore acceso\n";
  ASSERT_EQ(Output(), "");

  car.MostraStato();
  car.MostraStato();
  EXPECT_EQ(Output(), expected + expected);
}

struct FirstLineCase {
  std::string_view marca;
  std::string_view colore;
  std::int32_t numero;
  std::string_view firstLine;
};

TEST_F(AutomobileTest, MostraStatoWritesTextsAsStoredAndNumberInPlainDecimal) {
  const std::vector<FirstLineCase> cases{
      {"", "giallo", 1200, "Automobile:   1200 giallo\n"},
      {"Marca1", "", 1200, "Automobile:  Marca1 1200 \n"},
      {"", "", 0, "Automobile:   0 \n"},
      {"Marca1", "giallo", -7, "Automobile:  Marca1 -7 giallo\n"},
      {"Alfa Romeo", "blu notte", 1000000, "Automobile:  Alfa Romeo 1000000 blu notte\n"},
      {"M", "c", kIntMin, "Automobile:  M -2147483648 c\n"},
      {"M", "c", kIntMax, "Automobile:  M 2147483647 c\n"},
  };
  for (const FirstLineCase& line : cases) {
    SCOPED_TRACE(line.firstLine);
    const std::string report = Report(Automobile{line.marca, line.colore, line.numero});
    EXPECT_EQ(report.substr(0, report.find('\n') + 1), line.firstLine);
  }
}

TEST_F(AutomobileTest, CopySharesTextsButNotGearOrFuel) {
  std::array marca{'F', 'i', 'a', 't'};
  std::array colore{'r', 'o', 's', 's', 'o'};
  Automobile original{{marca.data(), marca.size()}, {colore.data(), colore.size()}, 7};
  Automobile copy = original;

  copy.SetSerbatoio(20);
  copy.SaliMarcia();
  copy.AvviaMotore();
  marca.front() = 'G';
  colore.front() = 'g';

  EXPECT_EQ(original.GetSerbatoio(), 0.0);
  EXPECT_EQ(Report(original),
            "Automobile:  Giat 7 gosso\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 0\n"
            "Motore spento\n");
  EXPECT_EQ(Report(copy),
            "Automobile:  Giat 7 gosso\n"
            "serbatoio = 20 litri di carburante\n"
            "marcia = 1\n"
            "Motore acceso\n");
}

// Groups thousands with a dot, as an Italian locale would, with no locale installed.
class Grouping : public std::numpunct<char> {
protected:
  [[nodiscard]] char do_thousands_sep() const override { return '.'; }
  [[nodiscard]] std::string do_grouping() const override { return "\3"; }
};

TEST_F(AutomobileTest, WritesItsOwnTextWhateverTheHostSetOnCout) {
  std::cout << std::hex << std::showbase << std::showpos << std::uppercase << std::boolalpha;
  std::cout.fill('*');
  const std::locale grouping{std::cout.getloc(), new Grouping};
  std::cout.imbue(grouping);
  const std::ios::fmtflags flags = std::cout.flags();
  // Wider than any of the car's texts, so that a text written with << would be padded.
  const auto widen = [] { std::cout.width(60); };
  Automobile car{"Marca", "rosso", 1200};
  car.SetSerbatoio(40);
  car.AvviaMotore();

  widen();
  car.MostraStato();
  widen();
  EXPECT_EQ(car.SetSerbatoio(10), -1);
  widen();
  EXPECT_EQ(car.SetSerbatoio(-41), -1);
  widen();
  car.ScalaMarcia();
  for (int up = 0; up < 5; ++up) {
    car.SaliMarcia();
  }
  widen();
  car.SaliMarcia();
  widen();
  car.MostraStato();

  EXPECT_EQ(Output(),
            "Automobile:  Marca 1200 rosso\n"
            "serbatoio = 40 litri di carburante\n"
            "marcia = 0\n"
            "Motore acceso\n"
            "Il carburante eccede il livello massimo \n"
            "Il carburante scende sotto il livello minimo\n"
            "Sei in prima marciaSei in quinta marciaAutomobile:  Marca 1200 rosso\n"
            "serbatoio = 40 litri di carburante\n"
            "marcia = 5\n"
            "Motore acceso\n");
  EXPECT_EQ(std::cout.flags(), flags);
  EXPECT_EQ(std::cout.fill(), '*');
  EXPECT_EQ(std::cout.getloc(), grouping);
}

}  // namespace
