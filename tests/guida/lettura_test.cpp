// How automobile-guida reads a line from a stream, and the end-of-input key that its
// banner names.

#include "guida/lettura.hpp"

#include "interprete/interprete.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(TestoBenvenuto, NamesThisPlatformsEndOfInputKey) {
#ifdef _WIN32
  EXPECT_NE(automobile::TestoBenvenuto(automobile::kTastoDiFine).find("Ctrl-Z e poi Invio"),
            std::string_view::npos);
  EXPECT_EQ(automobile::TestoBenvenuto(automobile::kTastoDiFine).find("Ctrl-D"),
            std::string_view::npos);
#else
  EXPECT_NE(automobile::TestoBenvenuto(automobile::kTastoDiFine).find("Ctrl-D"),
            std::string_view::npos);
  EXPECT_EQ(automobile::TestoBenvenuto(automobile::kTastoDiFine).find("Ctrl-Z"),
            std::string_view::npos);
#endif
}

TEST(LeggiRiga, ReadsLinesWithoutTheirLineEndAndTheLastWithoutOne) {
  std::istringstream ingresso{"uno\n\ndue\r\ntre"};
  std::string riga;
  for (const std::string_view attesa : {"uno"sv, ""sv, "due\r"sv, "tre"sv}) {
    ASSERT_EQ(automobile::LeggiRiga(ingresso, riga), automobile::Lettura::kRiga);
    EXPECT_EQ(riga, attesa);
  }
  EXPECT_EQ(automobile::LeggiRiga(ingresso, riga), automobile::Lettura::kFine);
}

TEST(LeggiRiga, DropsATooLongLineAndReadsTheNext) {
  const std::string lunga(automobile::kLunghezzaMassimaRiga + 1, 'x');
  const std::string giusta(automobile::kLunghezzaMassimaRiga, 'y');
  std::istringstream ingresso{lunga + "\n" + giusta + "\nSaliMarcia()\n"};
  std::string riga;
  EXPECT_EQ(automobile::LeggiRiga(ingresso, riga), automobile::Lettura::kTroppoLunga);
  EXPECT_LE(riga.capacity(), 2 * automobile::kLunghezzaMassimaRiga);
  EXPECT_EQ(automobile::LeggiRiga(ingresso, riga), automobile::Lettura::kRiga);
  EXPECT_EQ(riga, giusta);
  EXPECT_EQ(automobile::LeggiRiga(ingresso, riga), automobile::Lettura::kRiga);
  EXPECT_EQ(riga, "SaliMarcia()");
}

TEST(LeggiRiga, ReportsAStreamThatCannotBeRead) {
  std::istringstream ingresso{"SaliMarcia()\n"};
  ingresso.setstate(std::ios_base::badbit);  // as after a failed read
  std::string riga = "prima";
  EXPECT_EQ(automobile::LeggiRiga(ingresso, riga), automobile::Lettura::kErrore);
  EXPECT_EQ(riga, "");
}

}  // namespace
