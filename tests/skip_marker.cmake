# What a test script prints, followed by the reason, when a case cannot run here. The
# tests take it as a skip (SKIP_REGULAR_EXPRESSION), and CI lists the skips it allows.
set(AUTOMOBILE_SKIP_MARKER "skipped: ")
