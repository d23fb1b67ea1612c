#include "tests/cout_redirect.hpp"

#include <iostream>

CoutRedirect::CoutRedirect(std::streambuf& buffer) : previous_{std::cout.rdbuf(&buffer)} {}

CoutRedirect::~CoutRedirect() { std::cout.rdbuf(previous_); }
