#include "automobile/automobile.hpp"
#include "tests/cout_redirect.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using automobile::Automobile;

// A plain value: copied member by member, with no virtual table and no owned resource.
static_assert(std::is_trivially_copyable_v<Automobile>);
static_assert(!std::is_polymorphic_v<Automobile>);

// The car refers to its brand and colour text, so it is made from text that outlives
// the statement: literals, views and named strings. A temporary std::string, in either
// place, is refused (and the build's compile-fail test shows the compiler's reason).
static_assert(std::is_constructible_v<Automobile, decltype("Marca1"), decltype("giallo"), int>);
static_assert(std::is_constructible_v<Automobile, std::string_view, std::string_view, int>);
static_assert(std::is_constructible_v<Automobile, std::string&, const std::string&, int>);
static_assert(!std::is_constructible_v<Automobile, std::string, std::string_view, int>);
static_assert(!std::is_constructible_v<Automobile, std::string_view, std::string, int>);
static_assert(!std::is_constructible_v<Automobile, std::string, std::string, int>);

constexpr std::string_view kTroppoCarburante = "Il carburante eccede il livello massimo \n";
constexpr std::string_view kTroppoPocoCarburante = "Il carburante scende sotto il livello minimo\n";
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Collects what the car writes on std::cout.
class CoutCapture {
public:
  // Returns what was written since the last call.
  std::string Take() {
    std::string written = captured_.str();
    captured_.str({});
    return written;
  }

private:
  std::stringbuf captured_;
  CoutRedirect redirect_{captured_};
};

class AutomobileTest : public ::testing::Test {
protected:
  std::string Output() { return cout_.Take(); }

  // Returns what was written since the last look, the car's report last.
  std::string Report(const Automobile& car) {
    car.MostraStato();
    return Output();
  }

private:
  CoutCapture cout_;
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
  // Read only by the test-name generator below, which cppcheck does not follow.
  // cppcheck-suppress unusedStructMember
  const char* name;
  std::int32_t start;  // litres put in an empty tank first
  std::int32_t litri;  // the amount under test
  int result;
  std::int32_t after;  // litres left in the tank
  std::string_view message;
};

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

// Each start level is reached from an empty tank; the maximum is 45 litres.
constexpr std::array<FuelCase, 17> kFuelCases{{
    {"NothingToEmpty", 0, 0, 0, 0, ""},
    {"FortyFourToEmpty", 0, 44, 0, 44, ""},
    {"FillsToExactlyMaximum", 0, 45, 0, 45, ""},
    {"OneMoreToFortyFour", 44, 1, 0, 45, ""},
    {"NothingToFull", 45, 0, 0, 45, ""},
    {"AmountsAccumulate", 5, 5, 0, 10, ""},
    {"NegativeAmountDrains", 5, -3, 0, 2, ""},
    {"DrainsToExactlyEmpty", 10, -10, 0, 0, ""},
    {"FortySixToEmptyIsTooMuch", 0, 46, -1, 0, kTroppoCarburante},
    {"OneMoreToFullIsTooMuch", 45, 1, -1, 45, kTroppoCarburante},
    {"SumAboveMaximumIsTooMuch", 30, 16, -1, 30, kTroppoCarburante},
    {"BelowEmptyIsTooLittle", 0, -3, -1, 0, kTroppoPocoCarburante},
    {"DrainingPastEmptyIsTooLittle", 10, -11, -1, 10, kTroppoPocoCarburante},
    {"LargestAmountDoesNotOverflow", 45, kIntMax, -1, 45, kTroppoCarburante},
    {"LargestAmountToEmpty", 0, kIntMax, -1, 0, kTroppoCarburante},
    {"SmallestAmountDoesNotOverflow", 0, kIntMin, -1, 0, kTroppoPocoCarburante},
    {"SmallestAmountToFull", 45, kIntMin, -1, 45, kTroppoPocoCarburante},
}};

INSTANTIATE_TEST_SUITE_P(Automobile, SetSerbatoioTest, ::testing::ValuesIn(kFuelCases),
                         [](const ::testing::TestParamInfo<FuelCase>& fuel) {
                           return std::string{fuel.param.name};
                         });

template <typename Operation>
void Repeat(int times, Operation operation) {
  for (int i = 0; i < times; ++i) {
    operation();
  }
}

TEST_F(AutomobileTest, ShiftsUpToFifthThenRefusesWithoutLineEnd) {
  Automobile car{"Marca1", "giallo", 1200};
  Repeat(5, [&car] { car.SaliMarcia(); });
  EXPECT_EQ(Output(), "");

  car.SaliMarcia();
  car.MostraStato();
  EXPECT_EQ(Output(),
            "Sei in quinta marciaAutomobile:  Marca1 1200 giallo\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 5\n"
            "Motore spento\n");
}

TEST_F(AutomobileTest, ShiftsDownToFirstThenRefusesWithoutLineEnd) {
  Automobile car{"Marca1", "giallo", 1200};
  Repeat(5, [&car] { car.SaliMarcia(); });
  Repeat(4, [&car] { car.ScalaMarcia(); });
  EXPECT_EQ(Output(), "");

  car.ScalaMarcia();
  car.MostraStato();
  EXPECT_EQ(Output(),
            "Sei in prima marciaAutomobile:  Marca1 1200 giallo\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 1\n"
            "Motore spento\n");
}

TEST_F(AutomobileTest, ScalaMarciaInNeutralRefusesAndStaysInNeutral) {
  Automobile car{"Marca1", "giallo", 1200};

  car.ScalaMarcia();
  EXPECT_EQ(Output(), "Sei in prima marcia");
  EXPECT_EQ(Report(car),
            "Automobile:  Marca1 1200 giallo\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 0\n"
            "Motore spento\n");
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
  const std::array<FirstLineCase, 7> cases{{
      {"", "giallo", 1200, "Automobile:   1200 giallo\n"},
      {"Marca1", "", 1200, "Automobile:  Marca1 1200 \n"},
      {"", "", 0, "Automobile:   0 \n"},
      {"Marca1", "giallo", -7, "Automobile:  Marca1 -7 giallo\n"},
      {"Alfa Romeo", "blu notte", 1000000, "Automobile:  Alfa Romeo 1000000 blu notte\n"},
      {"M", "c", kIntMin, "Automobile:  M -2147483648 c\n"},
      {"M", "c", kIntMax, "Automobile:  M 2147483647 c\n"},
  }};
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
  Automobile copia = original;

  copia.SetSerbatoio(20);
  copia.SaliMarcia();
  copia.AvviaMotore();
  marca.front() = 'G';
  colore.front() = 'g';

  EXPECT_EQ(original.GetSerbatoio(), 0.0);
  EXPECT_EQ(Report(original),
            "Automobile:  Giat 7 gosso\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 0\n"
            "Motore spento\n");
  EXPECT_EQ(Report(copia),
            "Automobile:  Giat 7 gosso\n"
            "serbatoio = 20 litri di carburante\n"
            "marcia = 1\n"
            "Motore acceso\n");
}

}  // namespace
