// The car allocates nothing: every operation, its messages and its report
// included, runs without a call of the global operator new.

#include "automobile/automobile.hpp"
#include "interprete/cattura.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <streambuf>
#include <string_view>

namespace {

// Counted by the replaced operator new below; the tests run on one thread.
int allocations = 0;

// Keeps what it receives in a fixed array, so that capturing allocates nothing.
class FixedBuffer : public std::streambuf {
public:
  FixedBuffer() { setp(text_.data(), text_.data() + text_.size()); }

  [[nodiscard]] std::string_view Text() const {
    return {pbase(), static_cast<std::size_t>(pptr() - pbase())};
  }

private:
  std::array<char, 4096> text_{};
};

using namespace std::string_view_literals;

TEST(AllocationTest, EveryOperationRunsWithoutOperatorNew) {
  FixedBuffer written;
  const automobile::Cattura redirect{written};
  const int before = allocations;

  automobile::Automobile car{"Marca1", "giallo", 1200};
  car.MostraStato();
  car.SetSerbatoio(45);
  car.SetSerbatoio(1);
  car.SetSerbatoio(-46);
  static_cast<void>(car.GetSerbatoio());
  car.ScalaMarcia();
  for (int shift = 0; shift < 6; ++shift) {
    car.SaliMarcia();
  }
  car.ScalaMarcia();
  car.AvviaMotore();
  const automobile::Automobile copy = car;
  copy.MostraStato();

  EXPECT_EQ(allocations - before, 0);
  // The refusals and both reports were written, so the calls above really ran.
  EXPECT_EQ(written.Text(),
            "Automobile:  Marca1 1200 giallo\n"
            "serbatoio = 0 litri di carburante\n"
            "marcia = 0\n"
            "Motore spento\n"
            "Il carburante eccede il livello massimo \n"
            "Il carburante scende sotto il livello minimo\n"
            "Sei in prima marciaSei in quinta marciaAutomobile:  Marca1 1200 giallo\n"
            "serbatoio = 45 litri di carburante\n"
            "marcia = 4\n"
            "Motore acceso\n"sv);
}

}  // namespace

// Every replaceable form that the test program may reach, so that new and delete stay
// paired. They sit beneath new and delete, so only malloc and free are left to them.
void* operator new(std::size_t size) {
  ++allocations;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the one allocator beneath operator new
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
#if defined(__cpp_exceptions)
  throw std::bad_alloc{};
#else
  std::abort();  // built without exceptions, as operator new then does itself
#endif
}
void* operator new[](std::size_t size) { return operator new(size); }

namespace {
// NOLINTNEXTLINE(cppcoreguidelines-no-malloc): pairs with the malloc in operator new
void Release(void* memory) noexcept { std::free(memory); }
}  // namespace

void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { Release(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { Release(memory); }
