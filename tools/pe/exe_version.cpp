// pigmento-exe-version EXE: prints the file version of the exe's version
// block (its VS_FIXEDFILEINFO), as MAJOR.MINOR.PATCH.BUILD: what Windows
// shows in the file's properties, read back from the built exe.
#include <cstdio>
#include <exception>

#include "pe.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pigmento-exe-version EXE\n");
        return 2;
    }
    try {
        const PeImage img = ReadPe(ReadFileBytes(argv[1]));
        const Resource *version = Find(img.resources, kVersion, 1);
        if (!version) {
            std::fprintf(stderr, "%s has no version block\n", argv[1]);
            return 1;
        }
        // The fixed part follows the block's header and its key, at the
        // first 32-bit boundary that holds its signature.
        constexpr std::uint32_t kSignature = 0xFEEF04BD;
        for (std::size_t at = 0; at + 16 <= version->data.size(); at += 4) {
            if (U32(version->data, at) != kSignature) continue;
            const std::uint32_t ms = U32(version->data, at + 8), ls = U32(version->data, at + 12);
            std::printf("%u.%u.%u.%u\n", unsigned(ms >> 16), unsigned(ms & 0xFFFF), unsigned(ls >> 16),
                        unsigned(ls & 0xFFFF));
            return 0;
        }
        std::fprintf(stderr, "%s: its version block has no fixed file version\n", argv[1]);
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}
