// Pattern generator (splitmix64 per 8-byte word), file reads and writes by
// UTF-8 path, and SHA-256 digests (support/Sha256.h).
#include "support/TestFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/Sha256.h"

namespace {

// Returns word index of the pattern for seed. The seed and index+1 are combined into one 64-bit
// value and then mixed by three xor-shift and multiply rounds, so the word depends only on (seed,
// index) and any word can be made without computing its neighbours.
uint64_t PatternWord(uint64_t seed, uint64_t index) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ull + (index + 1) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Byte i takes bits 8i to 8i+7, so the lowest byte comes first whatever the host's byte order, and
// a pattern file has the same bytes on every machine.
void StoreLittleEndian(uint64_t value, unsigned char* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Finishes hash, so it cannot be used again, and spells the 32 digest bytes as 64 lower-case hex
// digits, high nibble first; a failed Finish becomes the empty string the public helpers return on
// error.
std::string DigestHex(CSha256& hash) {
  static const char kDigits[] = "0123456789abcdef";
  unsigned char digest[CSha256::kDigestBytes];
  if (!hash.Finish(digest)) return "";
  std::string strHex;
  for (unsigned char byte : digest) {
    strHex += kDigits[byte >> 4];
    strHex += kDigits[byte & 15];
  }
  return strHex;
}

}  // namespace

// Example: offset 13 and length 10 take bytes 5 to 7 of word 1 (3 bytes); then nIndex is 16/8 = 2,
// the loop does not run because 3+8 > 10, and the tail takes the first 7 bytes of word 2.
void FillPattern(uint64_t seed, uint64_t offset, char* buffer, size_t length) {
  unsigned char word[8];
  size_t nDone = 0;
  // Leading partial word.
  if (offset % 8 != 0 && length > 0) {
    StoreLittleEndian(PatternWord(seed, offset / 8), word);
    size_t nSkip = offset % 8;
    // A slice that ends inside its first word takes only length bytes; nDone then equals length,
    // so the steps below do nothing.
    size_t nTake = std::min(length, 8 - nSkip);
    memcpy(buffer, word + nSkip, nTake);
    nDone = nTake;
  }
  uint64_t nIndex = (offset + nDone) / 8;
  for (; nDone + 8 <= length; nDone += 8, ++nIndex) {
    // buffer + nDone need not be 8-byte aligned; StoreLittleEndian writes single bytes, so
    // alignment does not matter.
    StoreLittleEndian(PatternWord(seed, nIndex), reinterpret_cast<unsigned char*>(buffer + nDone));
  }
  if (nDone < length) {
    StoreLittleEndian(PatternWord(seed, nIndex), word);
    memcpy(buffer + nDone, word, length - nDone);
  }
}

std::string PatternBytes(uint64_t size, uint64_t seed) {
  std::string strData(size, '\0');
  FillPattern(seed, 0, strData.data(), strData.size());
  return strData;
}

// Blocks are 1 MiB, and each is filled from its own file offset, so memory stays at one block for
// any size; size 0 leaves an empty file.
bool WritePatternFile(const std::string& path, uint64_t size, uint64_t seed) {
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  std::vector<char> vecBlock(1 << 20);
  for (uint64_t nOffset = 0; nOffset < size;) {
    size_t nChunk = static_cast<size_t>(std::min<uint64_t>(vecBlock.size(), size - nOffset));
    FillPattern(seed, nOffset, vecBlock.data(), nChunk);
    if (!file.write(vecBlock.data(), static_cast<std::streamsize>(nChunk))) return false;
    nOffset += nChunk;
  }
  // close flushes the stream, and an error in that last flush shows only afterwards, so fail() is
  // checked after close.
  file.close();
  return !file.fail();
}

std::string Sha256OfFile(const std::string& path) {
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  if (!file) return "";
  CSha256 hash;
  std::vector<char> vecBlock(1 << 20);
  // The last read sets eof and fail but may still have delivered bytes, so gcount is hashed before
  // the loop condition ends the loop.
  while (file) {
    file.read(vecBlock.data(), static_cast<std::streamsize>(vecBlock.size()));
    if (file.gcount() > 0 && !hash.Update(vecBlock.data(), static_cast<size_t>(file.gcount()))) return "";
  }
  // bad() marks a real read error; the eof and fail bits set by the normal end of the file do not
  // count.
  if (file.bad()) return "";
  return DigestHex(hash);
}

std::string Sha256OfString(const std::string& data) {
  CSha256 hash;
  if (!hash.Update(data.data(), data.size())) return "";
  return DigestHex(hash);
}

// An empty file and an unreadable one both give ""; a read error part way through returns the
// bytes read before it.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  if (!file) return "";
  std::string strData;
  char block[65536];
  while (file) {
    file.read(block, sizeof block);
    strData.append(block, static_cast<size_t>(file.gcount()));
  }
  return strData;
}

bool WriteFileBytes(const std::string& path, const std::string& data) {
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  if (!data.empty() && !file.write(data.data(), static_cast<std::streamsize>(data.size()))) return false;
  file.close();
  return !file.fail();
}

bool MakeDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::create_directory(std::filesystem::u8path(path), ec) && !ec;
}

std::string FileUrl(const std::string& path) {
  std::string strUrl = "file://";
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) strUrl += '/';
  for (char c : path) strUrl += c == '\\' ? '/' : c;
  return strUrl;
}

std::wstring WithSystemSeparators(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = static_cast<wchar_t>(std::filesystem::path::preferred_separator);
  }
  return path;
}

// Where the preferred separator is '/', the path comes back unchanged.
std::string WithSystemSeparators(std::string path) {
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return path;
}
