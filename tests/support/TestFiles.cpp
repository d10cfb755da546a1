// Pattern generator (splitmix64 per 8-byte word), file writer and SHA-256 via
// OpenSSL's EVP interface.
#include "support/TestFiles.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

uint64_t PatternWord(uint64_t seed, uint64_t index) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ull + (index + 1) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void StoreLittleEndian(uint64_t value, unsigned char* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::string ToHex(const unsigned char* data, unsigned int length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string strHex;
  for (unsigned int i = 0; i < length; ++i) {
    strHex += kDigits[data[i] >> 4];
    strHex += kDigits[data[i] & 15];
  }
  return strHex;
}

struct EvpDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

}  // namespace

void FillPattern(uint64_t seed, uint64_t offset, char* buffer, size_t length) {
  unsigned char word[8];
  size_t nDone = 0;
  // Leading partial word.
  if (offset % 8 != 0 && length > 0) {
    StoreLittleEndian(PatternWord(seed, offset / 8), word);
    size_t nSkip = offset % 8;
    size_t nTake = std::min(length, 8 - nSkip);
    memcpy(buffer, word + nSkip, nTake);
    nDone = nTake;
  }
  uint64_t nIndex = (offset + nDone) / 8;
  for (; nDone + 8 <= length; nDone += 8, ++nIndex) {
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

bool WritePatternFile(const std::string& path, uint64_t size, uint64_t seed) {
  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::vector<char> vecBlock(1 << 20);
  for (uint64_t nOffset = 0; nOffset < size;) {
    size_t nChunk = static_cast<size_t>(std::min<uint64_t>(vecBlock.size(), size - nOffset));
    FillPattern(seed, nOffset, vecBlock.data(), nChunk);
    if (fwrite(vecBlock.data(), 1, nChunk, file.get()) != nChunk) return false;
    nOffset += nChunk;
  }
  return fclose(file.release()) == 0;
}

std::string Sha256OfFile(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
  if (!file) return "";
  std::unique_ptr<EVP_MD_CTX, EvpDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "";
  std::vector<char> vecBlock(1 << 20);
  size_t nRead = 0;
  while ((nRead = fread(vecBlock.data(), 1, vecBlock.size(), file.get())) > 0) {
    if (EVP_DigestUpdate(ctx.get(), vecBlock.data(), nRead) != 1) return "";
  }
  if (ferror(file.get())) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int nLength = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &nLength) != 1) return "";
  return ToHex(digest, nLength);
}

std::string Sha256OfString(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int nLength = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &nLength, EVP_sha256(), nullptr) != 1) return "";
  return ToHex(digest, nLength);
}

std::string ReadFileBytes(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
  if (!file) return "";
  std::string strData;
  char block[65536];
  size_t nRead = 0;
  while ((nRead = fread(block, 1, sizeof block, file.get())) > 0) strData.append(block, nRead);
  return strData;
}

bool WriteFileBytes(const std::string& path, const std::string& data) {
  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "wb"));
  if (!file) return false;
  if (!data.empty() && fwrite(data.data(), 1, data.size(), file.get()) != data.size()) return false;
  return fclose(file.release()) == 0;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t FileMtime(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}
