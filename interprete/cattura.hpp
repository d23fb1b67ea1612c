#pragma once

#include <iostream>
#include <streambuf>

namespace automobile {

// Sends std::cout to `buffer` for as long as it lives, and then gives it back as it was,
// its state included, so that what the car writes is read without the car knowing. The
// state matters to the console: std::cout would otherwise lose the error of a lost write.
// Capturing allocates nothing, so a test that counts allocations can use it too.
class Cattura {
public:
  explicit Cattura(std::streambuf& buffer)
      : stato_{std::cout.rdstate()}, prima_{std::cout.rdbuf(&buffer)} {}
  ~Cattura() {
    std::cout.rdbuf(prima_);
    std::cout.setstate(stato_);
  }
  Cattura(const Cattura&) = delete;
  Cattura& operator=(const Cattura&) = delete;
  Cattura(Cattura&&) = delete;
  Cattura& operator=(Cattura&&) = delete;

private:
  std::ios_base::iostate stato_;
  std::streambuf* prima_;
};

}  // namespace automobile
