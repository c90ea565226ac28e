# How long a test's Wine session may take, whole: ctest's TIMEOUT of each
# test that runs one (tests/e2e/tests.cmake reads it from here), and the
# parts of a session, derived from it so that each stops before ctest
# does and says why. Sourced.
PIGMENTO_SESSION_SECONDS=300
# A layout's prefix that another session is making is waited for this long.
PIGMENTO_PREFIX_WAIT=$((PIGMENTO_SESSION_SECONDS - 20))
# A case, once its session has started (E2E_TIMEOUT, when set, is its own).
PIGMENTO_CASE_SECONDS=$((PIGMENTO_SESSION_SECONDS - 60))
