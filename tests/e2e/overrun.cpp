// A program built as Pigmento is, with its stack guard, whose one guarded
// function overruns a local buffer. The guard must end it at once with
// STATUS_STACK_BUFFER_OVERRUN; it must never return from WinMain.
#include <windows.h>

#include <cstddef>
#include <cstring>

namespace {

// More than the buffer holds, and unknown to the compiler, so that the
// copy is neither refused at compile time nor cut short.
volatile std::size_t cbCopy = 64;
// Where the copy's result goes, so that the compiler keeps the copy.
volatile int sink;

__attribute__((noinline)) int Overrun(const char *pszFrom)
{
    char buf[16];
    std::memcpy(buf, pszFrom, cbCopy);
    return buf[0] + buf[15];
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char from[64];
    std::memset(from, 'x', sizeof from);
    sink = Overrun(from);
    // Reached only if the overrun went unseen.
    return 0;
}
