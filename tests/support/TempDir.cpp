// Creation and recursive removal of per-test temporary folders.
#include "support/TempDir.h"

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

CTempDir::CTempDir(const std::string& prefix, const std::string& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : fs::u8path(parent);
  if (ec) return;
  std::random_device seed;
  std::mt19937_64 random(seed());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
    std::string strName = prefix + "-";
    for (int i = 0; i < 6; ++i) strName += kLetters[random() % (sizeof kLetters - 1)];
    const fs::path path = (base / fs::u8path(strName)).lexically_normal();
    // create_directory is false when the name exists: the name is ours only
    // when this call made it.
    if (fs::create_directory(path, ec)) {
      // As mkdtemp: only the owner may enter.
      fs::permissions(path, fs::perms::owner_all, ec);
      m_strPath = path.u8string();
      return;
    }
    if (ec) return;
  }
}

CTempDir::~CTempDir() {
  if (m_strPath.empty()) return;
  const fs::path path = fs::u8path(m_strPath);
  std::error_code ec;
  if (fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
  // A test may leave read-only files (refused by removal on Windows) or
  // folders without write permission: open everything up and try again.
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ec);
}

std::string CTempDir::File(const std::string& name) const {
  return m_strPath + static_cast<char>(fs::path::preferred_separator) + name;
}
