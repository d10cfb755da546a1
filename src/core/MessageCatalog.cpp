// Reading compiled gettext catalogs: the header, the two string tables and
// their strings, every offset checked against the image.
#include "core/MessageCatalog.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;
// The header holds magic, revision, count and the two table offsets (the
// hash table that may follow is not needed for a map).
constexpr size_t kHeaderBytes = 20;
// Catalogs of an installer's texts are a few KiB; a larger file is no catalog.
constexpr std::streamoff kMaxCatalogBytes = 1 << 20;

class CReader {
public:
    CReader(const std::string& image, bool bSwapped) : m_image(image), m_bSwapped(bSwapped) {}

    bool Word(uint64_t offset, uint32_t& value) const
    {
        if (offset > m_image.size() || m_image.size() - offset < 4) return false;
        uint32_t raw = 0;
        std::memcpy(&raw, m_image.data() + offset, 4);
        value = m_bSwapped ? __builtin_bswap32(raw) : raw;
        return true;
    }

    // The string of table entry index: a length and an offset, the bytes and
    // the zero that ends them all inside the image.
    bool String(uint64_t table, uint32_t index, std::string& text) const
    {
        uint32_t length = 0, offset = 0;
        const uint64_t entry = table + uint64_t{index} * 8;
        if (!Word(entry, length) || !Word(entry + 4, offset)) return false;
        if (uint64_t{offset} + length >= m_image.size() || m_image[uint64_t{offset} + length] != '\0') return false;
        text.assign(m_image, offset, length);
        return true;
    }

private:
    const std::string& m_image;
    bool m_bSwapped;
};

}  // namespace

bool CMessageCatalog::Parse(const std::string& image)
{
    m_mapMessages.clear();
    if (image.size() < kHeaderBytes) return false;
    uint32_t magic = 0;
    std::memcpy(&magic, image.data(), 4);
    if (magic != kMagic && magic != kMagicSwapped) return false;
    const CReader reader(image, magic == kMagicSwapped);
    uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    if (!reader.Word(4, revision) || !reader.Word(8, count) || !reader.Word(12, originals) ||
        !reader.Word(16, translations))
        return false;
    // Major revisions 0 and 1 share this layout; a later one may not.
    if ((revision >> 16) > 1) return false;
    std::unordered_map<std::string, std::string> messages;
    for (uint32_t i = 0; i < count; ++i) {
        std::string id, text;
        if (!reader.String(originals, i, id) || !reader.String(translations, i, text)) return false;
        // "context\x04id" and "id\0plural": the plain id is what is asked for.
        const size_t context = id.find('\x04');
        if (context != std::string::npos) id.erase(0, context + 1);
        const size_t plural = id.find('\0');
        if (plural != std::string::npos) id.resize(plural);
        const size_t firstForm = text.find('\0');
        if (firstForm != std::string::npos) text.resize(firstForm);
        if (id.empty() || text.empty()) continue;
        messages.emplace(std::move(id), std::move(text));
    }
    m_mapMessages = std::move(messages);
    return true;
}

bool CMessageCatalog::Load(const std::string& path)
{
    m_mapMessages.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file.seekg(0, std::ios::end)) return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxCatalogBytes || !file.seekg(0, std::ios::beg)) return false;
    // Only as many bytes as the file holds: nothing larger is ever reserved.
    std::string image(static_cast<size_t>(size), '\0');
    if (!file.read(&image[0], size)) return false;
    return Parse(image);
}

const std::string* CMessageCatalog::Find(const std::string& id) const
{
    const auto it = m_mapMessages.find(id);
    return it == m_mapMessages.end() ? nullptr : &it->second;
}
