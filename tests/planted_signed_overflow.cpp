// Adds past the largest int. Built with the project's options in a sanitizer build,
// UndefinedBehaviorSanitizer must stop it there; a run that goes on says so.

#include <iostream>
#include <limits>

int main(int argc, char** /*argv*/) {
  // From argc, so that the compiler cannot fold the sum or leave it out.
  const int sum = std::numeric_limits<int>::max() + argc;
  std::cout << sum << '\n';
  std::cout << "survived\n";
}
