// Stands in for the demonstration, wrong in the one way that its build chooses, so that
// the transcript test can be seen to fail on each fault:
//   STAND_IN_ONE_BYTE_OFF       the first letter of line 5 in the other case;
//   STAND_IN_LINE_END_MISSING   the last line without its line end;
//   STAND_IN_STANDARD_ERROR     a line on standard error as well;
//   STAND_IN_TWO_WRITES         the transcript in two writes, flushed after line 1;
//   STAND_IN_EXIT_0             only the fault that every build has: exit status 0
//                               whatever became of its output.

#include "expected_transcript.hpp"  // kTranscript, the demonstration's transcript

#include <cstdlib>
#include <iostream>
#include <string>

int main() {
  std::string transcript{kTranscript};
#if defined(STAND_IN_ONE_BYTE_OFF)
  std::string::size_type line_start = 0;
  for (int line = 1; line < 5; ++line) {
    line_start = transcript.find('\n', line_start) + 1;
  }
  transcript[line_start] = static_cast<char>(transcript[line_start] ^ 0x20);
#elif defined(STAND_IN_LINE_END_MISSING)
  transcript.pop_back();
#endif

#if defined(STAND_IN_TWO_WRITES)
  const std::string::size_type line_2 = transcript.find('\n') + 1;
  std::cout << transcript.substr(0, line_2) << std::flush << transcript.substr(line_2);
#else
  std::cout << transcript;
#endif

#if defined(STAND_IN_STANDARD_ERROR)
  std::cerr << "una riga di troppo\n";
#endif
  std::cout.flush();
  return EXIT_SUCCESS;
}
