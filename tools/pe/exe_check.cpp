// Whether a file is a whole 32-bit Windows program, checked before Wine is
// given it: Wine takes a file without the PE headers for a DOS program, and
// fails one cut short after them with error 193, both far from the cause.
//   pigmento-exe-check FILE gui|console
// Whole: MZ, the PE signature, the i386 machine, PE32's optional header, the
// subsystem asked for, and every section's data inside the file, as the
// project's PE reader finds them. Says what is wrong and exits 1, or 0.
#include "pe.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr unsigned kI386 = 0x14C, kPe32 = 0x10B, kGui = 2, kConsole = 3;

bool Whole(const char *path, unsigned subsystem)
{
    try {
        const PeImage img = ReadPe(ReadFileBytes(path));
        return img.machine == kI386 && img.magic == kPe32 && img.subsystem == subsystem;
    } catch (const std::runtime_error &) {
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool gui = argc == 3 && !std::strcmp(argv[2], "gui");
    if (argc != 3 || (!gui && std::strcmp(argv[2], "console"))) {
        std::fprintf(stderr, "usage: pigmento-exe-check FILE gui|console\n");
        return 2;
    }
    const char *path = argv[1];
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "missing %s: cmake --build --preset host builds it; if it did not, that build's output says why\n",
                     path);
        return 1;
    }
    if (!Whole(path, gui ? kGui : kConsole)) {
        std::fprintf(stderr,
                     "%s is not a whole 32-bit program for the Windows %s (a build cut short?). Make does not link it again "
                     "while it is newer than its objects: delete it, then build again with cmake --build --preset host\n",
                     path, gui ? "GUI" : "console");
        return 1;
    }
    return 0;
}
