# Fails, showing MESSAGE as it is: the test that stands in for tests that could not be built.
#   cmake -DMESSAGE=TEXT -P fail_with_message.cmake
message("${MESSAGE}")
message(FATAL_ERROR "FAIL: the tests above were not built")
