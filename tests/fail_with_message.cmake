# Fails, showing MESSAGE as it is: the test that stands in for tests that could not be built.
#   cmake -DMESSAGE=TEXT -P fail_with_message.cmake
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
require(MESSAGE)
fail("the tests below were not built" "${MESSAGE}")
