/*
 * Parses PE32 images and compiled .res files from bytes already in memory. ReadPe goes from the
 * DOS header through the file and optional headers to the section table, and only then to the
 * directories, because these hold memory addresses (RVAs) that Mapper can turn into file offsets
 * only once the sections are known. Header fields are read through U16 and U32, so a header cut
 * short ends in std::runtime_error. The results own copies of their bytes, while Find and
 * SectionAt return pointers into the caller's object.
 */
#include "pe.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

// The low byte comes first: the bytes 4D 5A give 0x5A4D, the value ReadPe tests for.
unsigned U16(const Bytes &b, std::size_t at)
{
    if (at + 2 > b.size()) throw std::runtime_error("read past the end");
    return b[at] | (b[at + 1] << 8);
}

std::uint32_t U32(const Bytes &b, std::size_t at)
{
    return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

namespace {

struct Section {
    std::uint32_t rva, size, fileOffset;
};

struct Mapper {
    std::vector<Section> sections;
    // With a section at rva 0x2000 and fileOffset 0x600, address 0x2010 gives 0x610. The first
    // section that matches wins.
    std::size_t Offset(std::uint32_t rva) const
    {
        for (const auto &s : sections)
            if (rva >= s.rva && rva < s.rva + s.size) return s.fileOffset + (rva - s.rva);
        throw std::runtime_error("address outside every section");
    }
};

// Walks type -> name -> language of the resource directory at base.
void WalkResources(const Bytes &b, const Mapper &m, std::size_t base, std::vector<Resource> &out)
{
    // A directory is a 16-byte header, with the counts of named and numbered entries at 12 and 14,
    // then 8-byte entries.
    auto entries = [&](std::size_t dir, auto &&fn) {
        unsigned count = U16(b, dir + 12) + U16(b, dir + 14);
        for (unsigned i = 0; i < count; ++i) {
            std::size_t e = dir + 16 + 8 * i;
            std::uint32_t name = U32(b, e), target = U32(b, e + 4);
            // The high bit means the entry has a string for a name, which Resource's numeric
            // fields cannot hold.
            if (name & 0x80000000u) throw std::runtime_error("named resource");
            fn(name, target);
        }
    };
    entries(base, [&](std::uint32_t type, std::uint32_t t1) {
        // The high bit of a target marks a subdirectory. The rest is an offset from base, not from
        // the parent directory, so each level adds it to base.
        entries(base + (t1 & 0x7FFFFFFF), [&](std::uint32_t id, std::uint32_t t2) {
            entries(base + (t2 & 0x7FFFFFFF), [&](std::uint32_t lang, std::uint32_t t3) {
                std::size_t leaf = base + t3;
                // Unlike the offsets above, the leaf's first field is an RVA and has to go through
                // the mapper.
                std::size_t at = m.Offset(U32(b, leaf));
                std::uint32_t size = U32(b, leaf + 4);
                if (at + size > b.size()) throw std::runtime_error("resource data past the end");
                out.push_back({type, id, lang, Bytes(b.begin() + at, b.begin() + at + size)});
            });
        });
    });
}

} // namespace

Bytes ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

PeImage ReadPe(const Bytes &b)
{
    if (U16(b, 0) != 0x5A4D) throw std::runtime_error("no MZ header");
    std::size_t pe = U32(b, 0x3C);
    if (U32(b, pe) != 0x00004550) throw std::runtime_error("no PE signature");
    PeImage img;
    img.machine = U16(b, pe + 4);
    unsigned nSections = U16(b, pe + 6);
    img.timestamp = U32(b, pe + 8);
    img.symbolTable = U32(b, pe + 12);
    img.symbolCount = U32(b, pe + 16);
    unsigned cbOptional = U16(b, pe + 20);
    img.characteristics = U16(b, pe + 22);
    std::size_t opt = pe + 24;
    img.magic = U16(b, opt);
    // The offsets below hold for PE32 only. Any other magic returns with just the file header
    // fields and magic set, so callers must check magic before trusting the rest.
    if (img.magic != 0x10B) return img;
    img.imageBase = U32(b, opt + 28);
    img.subsystem = U16(b, opt + 68);
    img.dllCharacteristics = U16(b, opt + 70);
    // Each directory is 8 bytes, RVA then size: dirs + 8 is entry 1 (imports), + 16 entry 2
    // (resources), + 48 entry 6 (debug).
    std::size_t dirs = opt + 96;
    img.relocationsSize = U32(b, dirs + 5 * 8 + 4);

    Mapper m;
    // The section table follows the optional header, whose length the file header gives.
    std::size_t sec = opt + cbOptional;
    for (unsigned i = 0; i < nSections; ++i, sec += 40) {
        std::uint32_t vsize = U32(b, sec + 8), rva = U32(b, sec + 12), raw = U32(b, sec + 16);
        std::uint32_t rawAt = U32(b, sec + 20);
        // Either size can be the larger: raw data is padded for file alignment, and zero-filled
        // data takes no room in the file.
        m.sections.push_back({rva, vsize > raw ? vsize : raw, rawAt});
        if (rawAt + raw > b.size()) throw std::runtime_error("section data past the end");
        std::string name;
        // A name of exactly 8 letters has no terminating zero, hence the bound.
        for (std::size_t c = 0; c < 8 && b[sec + c]; ++c) name += static_cast<char>(b[sec + c]);
        img.sections.push_back({name, rva, vsize, U32(b, sec + 36),
                                Bytes(b.begin() + rawAt, b.begin() + rawAt + raw)});
    }

    if (std::uint32_t importRva = U32(b, dirs + 8)) {
        // Descriptors are 20 bytes each, and one without a name ends the list.
        for (std::size_t d = m.Offset(importRva);; d += 20) {
            std::uint32_t nameRva = U32(b, d + 12);
            if (!nameRva) break;
            std::string name;
            for (std::size_t at = m.Offset(nameRva); b.at(at); ++at) name += static_cast<char>(b[at]);
            img.imports.push_back(name);
        }
    }
    if (std::uint32_t debugRva = U32(b, dirs + 48)) {
        std::uint32_t cb = U32(b, dirs + 52);
        for (std::size_t d = m.Offset(debugRva), end = d + cb; d + 28 <= end; d += 28) {
            // The field at 24 is already a file offset, so it skips the mapper.
            std::uint32_t cbData = U32(b, d + 16), dataAt = U32(b, d + 24);
            if (dataAt + cbData > b.size()) throw std::runtime_error("debug data past the end");
            img.debug.push_back({U32(b, d + 12), U32(b, d + 4),
                                 Bytes(b.begin() + dataAt, b.begin() + dataAt + cbData)});
        }
    }
    // The directory's size field is the fixed 64 of old linkers; the
    // structure's own first field says how much of it there is.
    if (std::uint32_t configRva = U32(b, dirs + 10 * 8)) {
        std::size_t at = m.Offset(configRva);
        std::uint32_t cb = U32(b, at);
        if (at + cb > b.size()) throw std::runtime_error("load configuration past the end");
        img.loadConfig.assign(b.begin() + at, b.begin() + at + cb);
    }
    if (std::uint32_t resRva = U32(b, dirs + 16))
        WalkResources(b, m, m.Offset(resRva), img.resources);
    return img;
}

std::vector<Resource> ReadRes(const Bytes &b)
{
    std::vector<Resource> out;
    std::size_t at = 0;
    auto nameOrId = [&](std::size_t &p) -> unsigned {
        if (U16(b, p) != 0xFFFF) throw std::runtime_error("named resource in .res");
        unsigned v = U16(b, p + 2);
        p += 4;
        return v;
    };
    while (at + 32 <= b.size()) {
        std::uint32_t cbData = U32(b, at), cbHeader = U32(b, at + 4);
        std::size_t p = at + 8;
        unsigned type = nameOrId(p);
        unsigned id = nameOrId(p);
        // Both ids take 4 bytes, so p is at + 16 here and the language is read from at + 22.
        p = (p + 3) & ~std::size_t(3);
        p += 4 + 2;                          // DataVersion, MemoryFlags
        unsigned lang = U16(b, p);
        std::size_t data = at + cbHeader;
        if (data + cbData > b.size()) throw std::runtime_error(".res data past the end");
        if (type != 0)                       // the leading empty entry marks the format
            out.push_back({type, id, lang, Bytes(b.begin() + data, b.begin() + data + cbData)});
        // Entries start on 4-byte boundaries: data ending at 70 puts the next one at 72.
        at = (data + cbData + 3) & ~std::size_t(3);
    }
    return out;
}

// Ignores the language, so the first match in file order wins. The pointer lasts only as long as
// rs is left unchanged.
const Resource *Find(const std::vector<Resource> &rs, unsigned type, unsigned id)
{
    for (const auto &r : rs)
        if (r.type == type && r.id == id) return &r;
    return nullptr;
}

const SectionHeader *SectionAt(const PeImage &img, std::uint32_t rva)
{
    for (const auto &s : img.sections)
        if (rva >= s.rva && rva < s.rva + std::max<std::uint32_t>(s.virtualSize, s.data.size())) return &s;
    return nullptr;
}
