// Creation and recursive removal of per-test temporary folders.
#include "support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

CTempDir::CTempDir(const std::string& prefix) {
  const char* pszBase = getenv("TMPDIR");
  std::string strBase = (pszBase && *pszBase) ? pszBase : "/tmp";
  while (strBase.size() > 1 && strBase.back() == '/') strBase.pop_back();
  std::string strTemplate = strBase + "/" + prefix + "-XXXXXX";
  std::vector<char> vecName(strTemplate.begin(), strTemplate.end());
  vecName.push_back('\0');
  if (mkdtemp(vecName.data())) m_strPath = vecName.data();
}

CTempDir::~CTempDir() {
  if (m_strPath.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_strPath, ec);
}

std::string CTempDir::File(const std::string& name) const { return m_strPath + "/" + name; }
