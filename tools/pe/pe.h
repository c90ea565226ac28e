// Reads a built PE32 exe, or a compiled .res file: the few header fields
// the checks look at, its sections, imports and debug entries, and its
// resources.
#ifndef PIGMENTO_PE_H
#define PIGMENTO_PE_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct Resource {
    unsigned type;      // numeric types only: the program has no named ones
    unsigned id;
    unsigned language;
    Bytes data;
};

// One entry of the debug directory: its type (16 for a reproducible build's
// marker, IMAGE_DEBUG_TYPE_REPRO; 20 for the extended DLL characteristics),
// its time stamp and the data it points to.
struct DebugEntry {
    std::uint32_t type;
    std::uint32_t timestamp;
    Bytes data;
};

struct SectionHeader {
    std::string name;
    std::uint32_t rva, virtualSize;
    std::uint32_t characteristics;   // IMAGE_SCN_*
    Bytes data;                      // its raw bytes in the file
};

struct PeImage {
    unsigned machine = 0;
    unsigned magic = 0;              // 0x10B for PE32
    unsigned subsystem = 0;
    unsigned characteristics = 0;    // the file header's IMAGE_FILE_*
    unsigned dllCharacteristics = 0; // IMAGE_DLLCHARACTERISTICS_*
    std::uint32_t imageBase = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t symbolTable = 0;   // the file header's PointerToSymbolTable: COFF symbols
    std::uint32_t symbolCount = 0;   // and NumberOfSymbols; both zero once stripped
    std::uint32_t relocationsSize = 0;   // the base relocation directory's
    std::vector<SectionHeader> sections;
    Bytes loadConfig;                // the load configuration directory, as stored
    std::vector<std::string> imports;
    std::vector<DebugEntry> debug;
    std::vector<Resource> resources;
};

// Resource types and the one language the program's resources are in.
constexpr unsigned kIcon = 3, kDialog = 5, kGroupIcon = 14, kVersion = 16, kManifest = 24;
constexpr unsigned kEnglishUs = 1033;

// Little-endian fields; both throw std::runtime_error past the end.
unsigned U16(const Bytes &b, std::size_t at);
std::uint32_t U32(const Bytes &b, std::size_t at);

Bytes ReadFileBytes(const std::string &path);
// Both throw std::runtime_error on a malformed file.
PeImage ReadPe(const Bytes &file);
std::vector<Resource> ReadRes(const Bytes &file);

const Resource *Find(const std::vector<Resource> &rs, unsigned type, unsigned id);
// The section that holds the address rva, or null.
const SectionHeader *SectionAt(const PeImage &img, std::uint32_t rva);

#endif
