#pragma once

#include <iostream>
#include <streambuf>

// Sends std::cout to `buffer` for as long as it lives, so that a test reads what
// the car writes without the car knowing.
class CoutRedirect {
public:
  explicit CoutRedirect(std::streambuf& buffer) : previous_{std::cout.rdbuf(&buffer)} {}
  ~CoutRedirect() { std::cout.rdbuf(previous_); }
  CoutRedirect(const CoutRedirect&) = delete;
  CoutRedirect& operator=(const CoutRedirect&) = delete;
  CoutRedirect(CoutRedirect&&) = delete;
  CoutRedirect& operator=(CoutRedirect&&) = delete;

private:
  std::streambuf* previous_;
};
