#pragma once

#include <streambuf>

// Sends std::cout to `buffer` for as long as it lives, so that a test reads what
// the car writes without the car knowing.
class CoutRedirect {
public:
  explicit CoutRedirect(std::streambuf& buffer);
  ~CoutRedirect();
  CoutRedirect(const CoutRedirect&) = delete;
  CoutRedirect& operator=(const CoutRedirect&) = delete;
  CoutRedirect(CoutRedirect&&) = delete;
  CoutRedirect& operator=(CoutRedirect&&) = delete;

private:
  std::streambuf* previous_;
};
