// How automobile-guida reads a line from a stream, and the end-of-input key that its
// banner names.

#include "guida/lettura.hpp"

#include "interprete/interprete.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

TEST(LettoreDiRighe, EndsALineAtLfCrOrCrLfAndTakesTheLastWithoutOne) {
  struct Caso {
    std::string_view testo;
    std::vector<std::string_view> righe;
  };
  const std::vector<Caso> casi = {
      {"uno\n\ndue\ntre"sv, {"uno"sv, ""sv, "due"sv, "tre"sv}},
      {"uno\r\n\r\ndue\r\n"sv, {"uno"sv, ""sv, "due"sv}},
      {"uno\rdue\r\rtre\r"sv, {"uno"sv, "due"sv, ""sv, "tre"sv}},
      {"uno\r\ndue\rtre\n\r"sv, {"uno"sv, "due"sv, "tre"sv, ""sv}},
      {"\n"sv, {""sv}},
      {""sv, {}},
  };
  for (const Caso& caso : casi) {
    std::istringstream ingresso{std::string{caso.testo}};
    automobile::LettoreDiRighe righe{ingresso};
    std::string riga;
    for (const std::string_view attesa : caso.righe) {
      ASSERT_EQ(righe.Leggi(riga), automobile::Lettura::kRiga) << caso.testo;
      EXPECT_EQ(riga, attesa) << caso.testo;
    }
    EXPECT_EQ(righe.Leggi(riga), automobile::Lettura::kFine) << caso.testo;
  }
}

// A CR at the end of one block of the stream and an LF at the start of the next are one
// line end: the stream is read through a buffer that hands out one byte at a time.
TEST(LettoreDiRighe, TakesACrLfSplitBetweenTwoReadsForOneLineEnd) {
  class UnoAllaVolta : public std::streambuf {
  public:
    explicit UnoAllaVolta(std::string testo) : testo_{std::move(testo)} {}

  protected:
    int_type underflow() override {
      if (dove_ >= testo_.size()) {
        return traits_type::eof();
      }
      char* const segno = &testo_[dove_++];
      // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): streambuf's own interface
      setg(segno, segno, segno + 1);
      return traits_type::to_int_type(*segno);
    }

  private:
    std::string testo_;
    std::size_t dove_{0};
  };
  UnoAllaVolta buffer{"uno\r\ndue\r"};
  std::istream ingresso{&buffer};
  automobile::LettoreDiRighe righe{ingresso};
  std::string riga;
  for (const std::string_view attesa : {"uno"sv, "due"sv}) {
    ASSERT_EQ(righe.Leggi(riga), automobile::Lettura::kRiga);
    EXPECT_EQ(riga, attesa);
  }
  EXPECT_EQ(righe.Leggi(riga), automobile::Lettura::kFine);
}

TEST(LettoreDiRighe, DropsATooLongLineAndReadsTheNext) {
  const std::string lunga(automobile::kLunghezzaMassimaRiga + 1, 'x');
  const std::string giusta(automobile::kLunghezzaMassimaRiga, 'y');
  // A line of a megabyte between CR line ends, which read as one long block.
  const std::string enorme(1 << 20, 'z');
  std::istringstream ingresso{lunga + "\n" + giusta + "\r" + enorme + "\rSaliMarcia()\n"};
  automobile::LettoreDiRighe righe{ingresso};
  std::string riga;
  EXPECT_EQ(righe.Leggi(riga), automobile::Lettura::kTroppoLunga);
  EXPECT_LE(riga.capacity(), 2 * automobile::kLunghezzaMassimaRiga);
  // What follows, read by read: each reading, and the line where it gives one.
  const std::vector<std::pair<automobile::Lettura, std::optional<std::string>>> seguito = {
      {automobile::Lettura::kRiga, giusta},
      {automobile::Lettura::kTroppoLunga, std::nullopt},
      {automobile::Lettura::kRiga, "SaliMarcia()"},
  };
  for (const auto& [lettura, attesa] : seguito) {
    EXPECT_EQ(righe.Leggi(riga), lettura);
    if (attesa) {
      EXPECT_EQ(riga, *attesa);
    }
  }
}

TEST(LettoreDiRighe, ReportsAStreamThatCannotBeRead) {
  std::istringstream ingresso{"SaliMarcia()\n"};
  ingresso.setstate(std::ios_base::badbit);  // as after a failed read
  automobile::LettoreDiRighe righe{ingresso};
  std::string riga = "prima";
  EXPECT_EQ(righe.Leggi(riga), automobile::Lettura::kErrore);
  EXPECT_EQ(riga, "");
}

}  // namespace
