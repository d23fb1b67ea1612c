// The history file of the lines typed at a terminal: its form, which libedit reads too,
// appends from two processes at once, its bound, and a file that is no history.

#include "guida/cronologia.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_view_literals;
namespace fs = std::filesystem;

std::string Leggi(const fs::path& file) {
  std::ifstream ingresso{file, std::ios::binary};
  return {std::istreambuf_iterator<char>{ingresso}, std::istreambuf_iterator<char>{}};
}

void Scrivi(const fs::path& file, std::string_view testo) {
  std::ofstream{file, std::ios::binary}.write(testo.data(),
                                              static_cast<std::streamsize>(testo.size()));
}

// A folder of its own for each test, removed after it.
class CronologiaTest : public ::testing::Test {
protected:
  void SetUp() override {
    cartella_ = fs::temp_directory_path() /
                ("cronologia-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(cartella_);
    fs::create_directories(cartella_);
    file_ = (cartella_ / ".automobile_guida_history").string();
  }
  void TearDown() override { fs::remove_all(cartella_); }

  fs::path cartella_;
  std::string file_;
};

TEST(CodificaRiga, WritesWhatLibeditReadsAndReadsWhatItWrites) {
  struct Caso {
    std::string_view riga;
    std::string_view codificata;
  };
  const Caso casi[] = {
      {"SaliMarcia()"sv, "SaliMarcia()"sv},
      {"SetSerbatoio(5) // cinque"sv, "SetSerbatoio(5)\\040//\\040cinque"sv},
      {"a\\b\tc"sv, "a\\134b\\011c"sv},
      {"\x1b[A"sv, "\\033[A"sv},
      {"più è"sv, "più\\040è"sv},
      {""sv, ""sv},
  };
  for (const Caso& caso : casi) {
    EXPECT_EQ(automobile::CodificaRiga(caso.riga), caso.codificata) << caso.riga;
    EXPECT_EQ(automobile::DecodificaRiga(caso.codificata), std::string{caso.riga})
        << caso.codificata;
  }
}

TEST(DecodificaRiga, ReadsLibeditsOtherFormsAndRefusesBrokenOnes) {
  EXPECT_EQ(automobile::DecodificaRiga("a\\^Ib\\^?\\M-C\\M-(\\\\"sv), "a\tb\x7F\xC3\xA8\\"sv);
  EXPECT_EQ(automobile::DecodificaRiga("\\s\\n"sv), " \n"sv);
  for (const std::string_view rotta : {"fine\\"sv, "\\q"sv, "\\777"sv, "a\0b"sv}) {
    EXPECT_EQ(automobile::DecodificaRiga(rotta), std::nullopt) << rotta;
  }
}

TEST_F(CronologiaTest, KeepsEachLineAppendedAndReadsThemBack) {
  EXPECT_TRUE(automobile::LeggiCronologia(file_).righe.empty());  // none yet
  for (const std::string_view riga : {"SetSerbatoio(5)"sv, "a b"sv, "SaliMarcia()"sv}) {
    EXPECT_TRUE(automobile::AggiungiAllaCronologia(file_, riga));
  }
  EXPECT_EQ(Leggi(file_), "_HiStOrY_V2_\nSetSerbatoio(5)\na\\040b\nSaliMarcia()\n");
  const automobile::Cronologia letta = automobile::LeggiCronologia(file_);
  EXPECT_EQ(letta.righe, (std::vector<std::string>{"SetSerbatoio(5)", "a b", "SaliMarcia()"}));
  EXPECT_EQ(letta.nota, "");
}

TEST_F(CronologiaTest, DropsALastLineThatAWriteCutShort) {
  Scrivi(file_, "_HiStOrY_V2_\nSaliMarcia()\nScalaMar");
  EXPECT_EQ(automobile::LeggiCronologia(file_).righe, std::vector<std::string>{"SaliMarcia()"});
}

TEST_F(CronologiaTest, KeepsEveryLineOfTwoProcessesAppendingAtOnce) {
  constexpr int kRighe = 300;
  std::vector<pid_t> figli;
  for (const char* const chi : {"b", "c"}) {
    const pid_t figlio = fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
      for (int numero = 0; numero < kRighe; ++numero) {
        automobile::AggiungiAllaCronologia(file_, chi + std::to_string(numero));
      }
      std::_Exit(0);
    }
    figli.push_back(figlio);
  }
  for (const pid_t figlio : figli) {
    int stato = 0;
    waitpid(figlio, &stato, 0);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
  }
  const std::vector<std::string> righe = automobile::LeggiCronologia(file_).righe;
  ASSERT_EQ(righe.size(), 2U * kRighe);
  // Each process's lines all there, in the order it wrote them.
  for (const std::string_view chi : {"b"sv, "c"sv}) {
    int atteso = 0;
    for (const std::string& riga : righe) {
      if (riga.substr(0, 1) == chi) {
        EXPECT_EQ(riga, std::string{chi} + std::to_string(atteso++));
      }
    }
    EXPECT_EQ(atteso, kRighe) << chi;
  }
}

TEST_F(CronologiaTest, KeepsTheNewestLinesOnceTheFileHoldsTwiceAsMany) {
  constexpr std::size_t kMassimo = 10;
  for (std::size_t numero = 1; numero <= 2 * kMassimo; ++numero) {
    automobile::AggiungiAllaCronologia(file_, "r" + std::to_string(numero), kMassimo);
  }
  EXPECT_EQ(automobile::LeggiCronologia(file_, kMassimo).righeNelFile, 2 * kMassimo);
  automobile::AggiungiAllaCronologia(file_, "r21", kMassimo);
  const automobile::Cronologia letta = automobile::LeggiCronologia(file_, kMassimo);
  EXPECT_EQ(letta.righeNelFile, kMassimo);
  EXPECT_EQ(letta.righe.front(), "r12");
  EXPECT_EQ(letta.righe.back(), "r21");
  // Nothing left beside it: the new file took the old one's name.
  EXPECT_EQ(std::distance(fs::directory_iterator{cartella_}, fs::directory_iterator{}), 1);
}

TEST_F(CronologiaTest, MovesAFileThatIsNoHistoryAsideAndSaysSo) {
  struct Caso {
    std::string_view testo;
    std::string_view problema;
  };
  const Caso casi[] = {
      {"\x7F"
       "ELF\x02\x01"sv,
       "non comincia con _HiStOrY_V2_"sv},
      {"_HiStOrY_V2_\nSaliMarcia()\nrotta\\q\n"sv, "la riga 3 non è di una cronologia"sv},
  };
  for (const Caso& caso : casi) {
    Scrivi(file_, caso.testo);
    const automobile::Cronologia letta = automobile::LeggiCronologia(file_);
    EXPECT_TRUE(letta.righe.empty());
    const std::string daParte = file_ + ".corrotta";
    EXPECT_EQ(letta.nota, "la cronologia " + file_ + " non si legge (" +
                              std::string{caso.problema} + "): messa da parte in " + daParte +
                              ", ne comincia una nuova");
    EXPECT_EQ(Leggi(daParte), caso.testo);  // kept byte for byte
    EXPECT_FALSE(fs::exists(file_));
    fs::remove(daParte);
  }
}

TEST_F(CronologiaTest, NeverMovesAsideASecondFileOverTheFirst) {
  Scrivi(file_, "rotta");
  Scrivi(file_ + ".corrotta", "la prima");
  EXPECT_NE(automobile::LeggiCronologia(file_).nota.find(file_ + ".corrotta-2"), std::string::npos);
  EXPECT_EQ(Leggi(file_ + ".corrotta"), "la prima");
  EXPECT_EQ(Leggi(file_ + ".corrotta-2"), "rotta");
}

}  // namespace
