// Reads one element past the end of a heap array. Built with the project's options in a
// sanitizer build, AddressSanitizer must stop it there; a run that goes on says so.

#include <cstddef>
#include <iostream>
#include <vector>

int main(int argc, char** /*argv*/) {
  const std::vector<int> values(4);
  // From argc, so that the compiler cannot see the index and leave the read out.
  const std::size_t past_end = values.size() - 1 + static_cast<std::size_t>(argc);
  std::cout << values[past_end] << '\n';
  std::cout << "survived\n";
}
