// Must not build where warnings are errors, for each choice of PLANTED_CONVERSION,
// PLANTED_SIGN_CONVERSION, PLANTED_SHADOW and PLANTED_OLD_STYLE_CAST: each holds one
// warning that only the project's own warning options turn on. The test that builds it
// expects the compiler to report that warning as an error.

#include <cstdint>

int main(int argc, char** /*argv*/) {
#if defined(PLANTED_CONVERSION)
  const std::int8_t narrowed = argc;  // int to a narrower type
  return narrowed;
#elif defined(PLANTED_SIGN_CONVERSION)
  const unsigned count = argc;  // signed to unsigned
  return count == 1U ? 0 : 1;
#elif defined(PLANTED_SHADOW)
  const int result = argc;
  {
    // cppcheck-suppress shadowArgument
    const int argc = result + 1;  // hides main's argc
    return argc;
  }
#elif defined(PLANTED_OLD_STYLE_CAST)
  return (int)static_cast<long>(argc);
#else
#error "define one of the PLANTED_ macros listed above"
#endif
}
