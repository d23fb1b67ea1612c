# What the test scripts' own tests share: a verdict of their own. It does not go through
# fail(), whose faults they are there to catch: a fail() that no longer ended its script
# would pass every case. A skip marker in what it shows is written in other words, so
# that the test is not taken as skipped.
function(self_test_fails reason)
  list(JOIN ARGN "\n" details)
  string(REPLACE "${AUTOMOBILE_SKIP_MARKER}" "(the skip marker) " details "${details}")
  message(FATAL_ERROR "FAIL ${TEST} (case ${CASE}): ${reason}\n${details}")
endfunction()
