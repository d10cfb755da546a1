// The effect library's tables on Linux: the defined global symbols of the
// ELF dynamic symbol table and the DT_NEEDED entries of the dynamic section.
#include "effects/LibraryTables.h"

#include <elf.h>

#include <cstring>

namespace effects_test {

namespace {

// A copy of the record at offset, when the file holds all of it.
template <typename T>
bool At(const std::vector<unsigned char>& file, uint64_t offset, T& out)
{
    // Testing offset against the size first keeps the subtraction from wrapping. For example, a
    // 64-byte file with offset 60 leaves 4 bytes, so an 8-byte record is refused.
    if (offset > file.size() || file.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// The NUL-terminated string at offset inside [begin, begin + size).
bool StringAt(const std::vector<unsigned char>& file, uint64_t begin, uint64_t size, uint64_t offset,
              std::string& out)
{
    // The string must start inside its table, and the table must lie inside the file. This check
    // comes before any pointer is formed.
    if (begin > file.size() || size > file.size() - begin || offset >= size) {
        return false;
    }
    const char* first = reinterpret_cast<const char*>(file.data() + begin + offset);
    // The search stops at the table's end, so a name with no NUL before that end fails rather than
    // running into the next section.
    const void* end = std::memchr(first, '\0', size - offset);
    if (end == nullptr) {
        return false;
    }
    out.assign(first, static_cast<const char*>(end));
    return true;
}

// A header is read at e_shoff plus index times e_shentsize. The 64-bit product cannot wrap for any
// 32-bit index.
bool Section(const std::vector<unsigned char>& file, const Elf64_Ehdr& header, uint32_t index,
             Elf64_Shdr& out)
{
    return index < header.e_shnum && At(file, header.e_shoff + uint64_t(index) * header.e_shentsize, out);
}

}  // namespace

bool ParseLibraryTables(const std::vector<unsigned char>& file, _tagLibraryTables& tables,
                        std::string& reason)
{
    Elf64_Ehdr header{};
    // Requiring e_shentsize to equal sizeof(Elf64_Shdr) makes Section's stride match the record
    // that At copies.
    if (!At(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN ||
        header.e_shentsize != sizeof(Elf64_Shdr)) {
        reason = "not a 64-bit ELF shared library";
        return false;
    }
    // The parse succeeds only if at least one SHT_DYNSYM and one SHT_DYNAMIC section appear,
    // checked after the loop.
    bool sawSymbols = false;
    bool sawDynamic = false;
    for (uint32_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        Elf64_Shdr strings{};
        if (!Section(file, header, i, section)) {
            reason = "section header out of the file";
            return false;
        }
        if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_DYNAMIC) {
            continue;
        }
        // sh_link gives the index of the section holding the names. A zero sh_entsize is refused
        // because it divides the size below.
        if (!Section(file, header, section.sh_link, strings) || section.sh_entsize == 0) {
            reason = "dynamic table without its strings";
            return false;
        }
        // A trailing partial entry is dropped; for example, a size of 100 with 24-byte entries
        // gives 4 entries.
        const uint64_t count = section.sh_size / section.sh_entsize;
        for (uint64_t n = 0; n < count; ++n) {
            const uint64_t offset = section.sh_offset + n * section.sh_entsize;
            std::string name;
            if (section.sh_type == SHT_DYNSYM) {
                Elf64_Sym symbol{};
                if (!At(file, offset, symbol)) {
                    reason = "symbol out of the file";
                    return false;
                }
                const unsigned binding = ELF64_ST_BIND(symbol.st_info);
                // Only defined symbols with global or weak binding reach exports.
                if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL) {
                    continue;  // an import, or the null symbol
                }
                if (!StringAt(file, strings.sh_offset, strings.sh_size, symbol.st_name, name)) {
                    reason = "symbol name out of its table";
                    return false;
                }
                tables.exports.push_back(name);
            } else {
                Elf64_Dyn entry{};
                if (!At(file, offset, entry)) {
                    reason = "dynamic entry out of the file";
                    return false;
                }
                // Every entry counted by the section size is read, even past DT_NULL. Only
                // DT_NEEDED names go to imports.
                if (entry.d_tag != DT_NEEDED) {
                    continue;
                }
                if (!StringAt(file, strings.sh_offset, strings.sh_size, entry.d_un.d_val, name)) {
                    reason = "needed library name out of its table";
                    return false;
                }
                tables.imports.push_back(name);
            }
        }
        (section.sh_type == SHT_DYNSYM ? sawSymbols : sawDynamic) = true;
    }
    if (!sawSymbols || !sawDynamic) {
        reason = "no dynamic symbol table";
        return false;
    }
    return true;
}

}  // namespace effects_test
