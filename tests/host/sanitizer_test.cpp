// The program's own sources and the stand-in run under AddressSanitizer, as
// the tests do: a global of an instrumented file has a poisoned red zone
// right after it, and one of a file built without it has none.
#include <gtest/gtest.h>

#include <sanitizer/asan_interface.h>

#include "probe.h"
#include "winstub.h"

namespace {

template <class T> bool RedZoneAfter(const T &global)
{
    return __asan_address_is_poisoned(reinterpret_cast<const char *>(&global) + sizeof global);
}

} // namespace

TEST(Sanitizers, ProgramSourcesAndStandInAreInstrumented)
{
    EXPECT_TRUE(RedZoneAfter(fPaused)) << "app/state.cpp was built without AddressSanitizer";
    EXPECT_TRUE(RedZoneAfter(stub::world)) << "the stand-in (winstub.cpp) was built without AddressSanitizer";
}
