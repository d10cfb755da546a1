// The effect library's tables on Windows, read from the PE file on disk (not
// from a loaded image, so that nothing of it runs): the names of the export
// directory and the DLLs of the import and delay-load directories.
#include "effects/LibraryTables.h"

#include <cstring>

#include "platform/SystemHeaders.h"

namespace effects_test {

namespace {

// The file and its sections, to turn addresses of the loaded image (RVAs)
// into offsets in the file.
class CPeFile {
public:
    // Reads bytes, which must outlive the object.
    explicit CPeFile(const std::vector<unsigned char>& bytes) : m_vecBytes(bytes) {}

    // A copy of the record at offset, when the file holds all of it.
    template <typename T>
    bool At(uint64_t offset, T& out) const
    {
        if (offset > m_vecBytes.size() || m_vecBytes.size() - offset < sizeof(T)) {
            return false;
        }
        std::memcpy(&out, m_vecBytes.data() + offset, sizeof(T));
        return true;
    }

    // The file offset of an RVA that a section's raw data holds.
    bool Offset(uint32_t rva, uint64_t& offset) const
    {
        for (const IMAGE_SECTION_HEADER& section : m_vecSections) {
            const uint64_t start = section.VirtualAddress;
            if (rva >= start && rva - start < section.SizeOfRawData) {
                offset = uint64_t(section.PointerToRawData) + (rva - start);
                return offset < m_vecBytes.size();
            }
        }
        return false;
    }

    template <typename T>
    bool AtRva(uint32_t rva, T& out) const
    {
        uint64_t offset = 0;
        return Offset(rva, offset) && At(offset, out);
    }

    // The NUL-terminated string at an RVA, within the file.
    bool StringAt(uint32_t rva, std::string& out) const
    {
        uint64_t offset = 0;
        if (!Offset(rva, offset)) {
            return false;
        }
        const char* first = reinterpret_cast<const char*>(m_vecBytes.data() + offset);
        const void* end = std::memchr(first, '\0', m_vecBytes.size() - offset);
        if (end == nullptr) {
            return false;
        }
        out.assign(first, static_cast<const char*>(end));
        return true;
    }

    // The headers of a 64-bit image and its section table.
    bool ReadHeaders(std::string& error)
    {
        IMAGE_DOS_HEADER dos{};
        IMAGE_NT_HEADERS64 nt{};
        if (!At(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
            !At(uint64_t(dos.e_lfanew), nt) || nt.Signature != IMAGE_NT_SIGNATURE ||
            nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
            (nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0) {
            error = "not a 64-bit PE DLL";
            return false;
        }
        m_ntHeaders = nt;
        const uint64_t table = uint64_t(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                               nt.FileHeader.SizeOfOptionalHeader;
        for (uint32_t i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section{};
            if (!At(table + uint64_t(i) * sizeof(section), section)) {
                error = "section table out of the file";
                return false;
            }
            m_vecSections.push_back(section);
        }
        return true;
    }

    // A data directory of the image; an empty one when the image has none.
    IMAGE_DATA_DIRECTORY Directory(uint32_t index) const
    {
        if (index >= m_ntHeaders.OptionalHeader.NumberOfRvaAndSizes) {
            return {};
        }
        return m_ntHeaders.OptionalHeader.DataDirectory[index];
    }

private:
    const std::vector<unsigned char>& m_vecBytes;
    IMAGE_NT_HEADERS64 m_ntHeaders{};
    std::vector<IMAGE_SECTION_HEADER> m_vecSections;
};

// Named exports, then every function of the address table that no name
// points at (an export by ordinal only).
bool ReadExports(const CPeFile& file, std::vector<std::string>& exports, std::string& error)
{
    const IMAGE_DATA_DIRECTORY entry = file.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (entry.VirtualAddress == 0) {
        return true;
    }
    IMAGE_EXPORT_DIRECTORY directory{};
    if (!file.AtRva(entry.VirtualAddress, directory) ||
        directory.NumberOfNames > directory.NumberOfFunctions || directory.NumberOfFunctions > 65536) {
        error = "export directory malformed or out of the file";
        return false;
    }
    std::vector<bool> named(directory.NumberOfFunctions, false);
    for (uint32_t i = 0; i < directory.NumberOfNames; ++i) {
        uint32_t nameRva = 0;
        uint16_t index = 0;
        std::string name;
        if (!file.AtRva(directory.AddressOfNames + i * 4, nameRva) ||
            !file.AtRva(directory.AddressOfNameOrdinals + i * 2, index) || index >= named.size() ||
            !file.StringAt(nameRva, name)) {
            error = "export name out of the file";
            return false;
        }
        named[index] = true;
        exports.push_back(name);
    }
    for (uint32_t i = 0; i < directory.NumberOfFunctions; ++i) {
        uint32_t address = 0;
        if (!file.AtRva(directory.AddressOfFunctions + i * 4, address)) {
            error = "export address out of the file";
            return false;
        }
        if (!named[i] && address != 0) {
            exports.push_back("#" + std::to_string(directory.Base + i));
        }
    }
    return true;
}

// The DLL names of a table of descriptors (ending in an all-zero one) whose
// name RVA sits at nameField.
template <typename Descriptor>
bool ReadDllNames(const CPeFile& file, uint32_t index, DWORD Descriptor::*nameField,
                  std::vector<std::string>& imports, std::string& error)
{
    const IMAGE_DATA_DIRECTORY entry = file.Directory(index);
    if (entry.VirtualAddress == 0) {
        return true;
    }
    for (uint32_t rva = entry.VirtualAddress;; rva += sizeof(Descriptor)) {
        Descriptor descriptor{};
        if (!file.AtRva(rva, descriptor)) {
            error = "import descriptor out of the file";
            return false;
        }
        const Descriptor empty{};
        if (std::memcmp(&descriptor, &empty, sizeof(Descriptor)) == 0) {
            return true;
        }
        std::string name;
        if (!file.StringAt(descriptor.*nameField, name)) {
            error = "imported DLL name out of the file";
            return false;
        }
        imports.push_back(name);
    }
}

}  // namespace

bool ParseLibraryTables(const std::vector<unsigned char>& bytes, _tagLibraryTables& tables,
                        std::string& reason)
{
    CPeFile file(bytes);
    return file.ReadHeaders(reason) && ReadExports(file, tables.exports, reason) &&
           ReadDllNames(file, IMAGE_DIRECTORY_ENTRY_IMPORT, &IMAGE_IMPORT_DESCRIPTOR::Name, tables.imports,
                        reason) &&
           ReadDllNames(file, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT, &IMAGE_DELAYLOAD_DESCRIPTOR::DllNameRVA,
                        tables.imports, reason);
}

}  // namespace effects_test
