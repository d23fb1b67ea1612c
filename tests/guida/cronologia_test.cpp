// The history file of the lines typed at a terminal: its form, which libedit reads too,
// appends from two processes at once, its bound, and a file that is no history.

#include "guida/cronologia.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// Reads the raw bytes, with no line-end translation, so that a test can compare the file exactly;
// a file that cannot be opened reads as empty.
std::string Leggi(const fs::path& file) {
  std::ifstream ingresso{file, std::ios::binary};
  return {std::istreambuf_iterator<char>{ingresso}, std::istreambuf_iterator<char>{}};
}

void Scrivi(const fs::path& file, std::string_view testo) {
  // Replaces any earlier content. The temporary stream closes at the end of the statement, so the
  // bytes are in the file before the next read, and the explicit size keeps any NUL in the text.
  std::ofstream{file, std::ios::binary}.write(testo.data(),
                                              static_cast<std::streamsize>(testo.size()));
}

// A folder of its own for each test, removed after it.
class CronologiaTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run in parallel out of each other's
    // folder.
    cartella_ = fs::temp_directory_path() /
                ("cronologia-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of this name.
    fs::remove_all(cartella_);
    fs::create_directories(cartella_);
    // Only the path is made: each test starts with no history file.
    file_ = (cartella_ / ".automobile_guida_history").string();
  }
  void TearDown() override { fs::remove_all(cartella_); }

  [[nodiscard]] const fs::path& Cartella() const { return cartella_; }
  [[nodiscard]] const std::string& File() const { return file_; }

private:
  fs::path cartella_;
  std::string file_;
};

TEST(CodificaRiga, WritesWhatLibeditReadsAndReadsWhatItWrites) {
  struct Caso {
    std::string_view riga;
    std::string_view codificata;
  };
  // Space, tab, backslash and ESC become a backslash and three octal digits (a space is 32, so
  // \040), while the two bytes of è pass unchanged.
  const std::vector<Caso> casi = {
      {"SaliMarcia()"sv, "SaliMarcia()"sv},
      {"SetSerbatoio(5) // cinque"sv, R"(SetSerbatoio(5)\040//\040cinque)"sv},
      {"a\\b\tc"sv, R"(a\134b\011c)"sv},
      {"\x1b[A"sv, R"(\033[A)"sv},
      {"più è"sv, R"(più\040è)"sv},
      {""sv, ""sv},
  };
  for (const Caso& caso : casi) {
    EXPECT_EQ(automobile::CodificaRiga(caso.riga), caso.codificata) << caso.riga;
    // The result is an optional, so the empty row must decode to an empty string and not to a
    // refusal.
    EXPECT_EQ(automobile::DecodificaRiga(caso.codificata), std::string{caso.riga})
        << caso.codificata;
  }
}

TEST(DecodificaRiga, ReadsLibeditsOtherFormsAndRefusesBrokenOnes) {
  EXPECT_EQ(automobile::DecodificaRiga(R"(a\^Ib\^?\M-C\M-(\\)"sv), "a\tb\x7F\xC3\xA8\\"sv);
  EXPECT_EQ(automobile::DecodificaRiga(R"(\s\n)"sv), " \n"sv);
  // In turn: a backslash with nothing after it, an unknown escape, an octal value of 511 that no
  // byte can hold, and a raw NUL, which the sv suffix keeps in the view.
  for (const std::string_view rotta : {R"(fine\)"sv, R"(\q)"sv, R"(\777)"sv, "a\0b"sv}) {
    EXPECT_EQ(automobile::DecodificaRiga(rotta), std::nullopt) << rotta;
  }
}

TEST_F(CronologiaTest, KeepsEachLineAppendedAndReadsThemBack) {
  EXPECT_TRUE(automobile::LeggiCronologia(File()).righe.empty());  // none yet
  for (const std::string_view riga : {"SetSerbatoio(5)"sv, "a b"sv, "SaliMarcia()"sv}) {
    EXPECT_TRUE(automobile::AggiungiAllaCronologia(File(), riga));
  }
  // Checks the bytes on disk: the header stands once, before the first line, and the space is
  // stored escaped. Reading back must undo that.
  EXPECT_EQ(Leggi(File()),
            "_HiStOrY_V2_\nSetSerbatoio(5)\n"
            R"(a\040b)"
            "\nSaliMarcia()\n");
  const automobile::Cronologia letta = automobile::LeggiCronologia(File());
  EXPECT_EQ(letta.righe, (std::vector<std::string>{"SetSerbatoio(5)", "a b", "SaliMarcia()"}));
  EXPECT_EQ(letta.nota, "");
}

TEST_F(CronologiaTest, DropsALastLineThatAWriteCutShort) {
  // With no line end after it, "ScalaMar" counts as an unfinished write; the complete line before
  // it survives.
  Scrivi(File(), "_HiStOrY_V2_\nSaliMarcia()\nScalaMar");
  EXPECT_EQ(automobile::LeggiCronologia(File()).righe, std::vector<std::string>{"SaliMarcia()"});
}

// A process that appends `righe` lines, `chi` and a number, to `file`; its id.
pid_t Aggiunge(const std::string& file, std::string_view chi, int righe) {
  // A failed fork returns -1 to the caller, which checks for it before waiting.
  const pid_t figlio = fork();
  if (figlio == 0) {
    for (int numero = 0; numero < righe; ++numero) {
      automobile::AggiungiAllaCronologia(file, std::string{chi} + std::to_string(numero));
    }
    // Ends the child here, without returning into the test body or running the exit handlers and
    // destructors it inherited from the parent.
    std::_Exit(0);
  }
  return figlio;
}

// The lines of `righe` that begin with `chi`, which should be chi0, chi1, ...
std::vector<std::string> Di(const std::vector<std::string>& righe, std::string_view chi) {
  std::vector<std::string> sue;
  // substr stops at the end of a line shorter than the prefix, so such a line simply does not
  // match.
  std::copy_if(righe.begin(), righe.end(), std::back_inserter(sue),
               [chi](const std::string& riga) { return riga.substr(0, chi.size()) == chi; });
  return sue;
}

// chi0, chi1, ... up to `righe` of them.
std::vector<std::string> Numerate(std::string_view chi, int righe) {
  std::vector<std::string> numerate;
  numerate.reserve(static_cast<std::size_t>(righe));
  // For "b" and 3 this gives b0, b1, b2, the same names that Aggiunge writes.
  for (int numero = 0; numero < righe; ++numero) {
    numerate.push_back(std::string{chi} + std::to_string(numero));
  }
  return numerate;
}

TEST_F(CronologiaTest, KeepsEveryLineOfTwoProcessesAppendingAtOnce) {
  constexpr int kRighe = 300;
  // Both children are started before either is waited for, so that their appends can overlap.
  const std::vector<pid_t> figli = {Aggiunge(File(), "b", kRighe), Aggiunge(File(), "c", kRighe)};
  for (const pid_t figlio : figli) {
    // Must precede waitpid, for which -1 would mean any child.
    ASSERT_GT(figlio, 0);
    int stato = 0;
    waitpid(figlio, &stato, 0);
    // A child killed by a signal fails the first half, and its exit status is then not read.
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
  }
  const std::vector<std::string> righe = automobile::LeggiCronologia(File()).righe;
  // 600 in all; a line lost or doubled by the two writers would change the count.
  EXPECT_EQ(righe.size(), 2U * kRighe);
  // Each process's lines all there, in the order it wrote them.
  for (const std::string_view chi : {"b"sv, "c"sv}) {
    EXPECT_EQ(Di(righe, chi), Numerate(chi, kRighe)) << chi;
  }
}

TEST_F(CronologiaTest, KeepsTheNewestLinesOnceTheFileHoldsTwiceAsMany) {
  constexpr std::size_t kMassimo = 10;
  for (std::size_t numero = 1; numero <= 2 * kMassimo; ++numero) {
    // Appended to a string of its own: g++ 12 at -O3 warns, wrongly, of an overlapping
    // copy in "r" + std::to_string(numero).
    std::string riga = "r";
    riga += std::to_string(numero);
    automobile::AggiungiAllaCronologia(File(), riga, kMassimo);
  }
  // Exactly twice the bound, 20 lines here, is still left untrimmed.
  EXPECT_EQ(automobile::LeggiCronologia(File(), kMassimo).righeNelFile, 2 * kMassimo);
  // The 21st line crosses the limit: the file is cut to the newest 10, r12 to r21, with the line
  // just added among them.
  automobile::AggiungiAllaCronologia(File(), "r21", kMassimo);
  const automobile::Cronologia letta = automobile::LeggiCronologia(File(), kMassimo);
  EXPECT_EQ(letta.righeNelFile, kMassimo);
  EXPECT_EQ(letta.righe.front(), "r12");
  EXPECT_EQ(letta.righe.back(), "r21");
  // Nothing left beside it: the new file took the old one's name.
  EXPECT_EQ(std::distance(fs::directory_iterator{Cartella()}, fs::directory_iterator{}), 1);
}

TEST_F(CronologiaTest, MovesAFileThatIsNoHistoryAsideAndSaysSo) {
  struct Caso {
    std::string_view testo;
    std::string_view problema;
  };
  const std::vector<Caso> casi = {
      {"\x7F"
       "ELF\x02\x01"sv,
       "non comincia con _HiStOrY_V2_"sv},
      {"_HiStOrY_V2_\nSaliMarcia()\n"
       R"(rotta\q)"
       "\n"sv,
       "la riga 3 non è di una cronologia"sv},
  };
  for (const Caso& caso : casi) {
    Scrivi(File(), caso.testo);
    const automobile::Cronologia letta = automobile::LeggiCronologia(File());
    // One broken line rejects the whole file, so the good line before it is not returned either.
    EXPECT_TRUE(letta.righe.empty());
    const std::string daParte = File() + ".corrotta";
    EXPECT_EQ(letta.nota, "la cronologia " + File() + " non si legge (" +
                              std::string{caso.problema} + "): messa da parte in " + daParte +
                              ", ne comincia una nuova");
    EXPECT_EQ(Leggi(daParte), caso.testo);  // kept byte for byte
    EXPECT_FALSE(fs::exists(File()));
    // Frees the name, so that the next case is moved to the same plain .corrotta.
    fs::remove(daParte);
  }
}

TEST_F(CronologiaTest, NeverMovesAsideASecondFileOverTheFirst) {
  Scrivi(File(), "rotta");
  // The first name is already taken, so the unreadable file must go to the one ending in -2, with
  // both contents kept.
  Scrivi(File() + ".corrotta", "la prima");
  EXPECT_NE(automobile::LeggiCronologia(File()).nota.find(File() + ".corrotta-2"),
            std::string::npos);
  EXPECT_EQ(Leggi(File() + ".corrotta"), "la prima");
  EXPECT_EQ(Leggi(File() + ".corrotta-2"), "rotta");
}

}  // namespace
