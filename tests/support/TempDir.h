// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <string>

// Creates a fresh folder at construction and removes it recursively in the
// destructor. Owned by one test; not shared by threads. Paths are UTF-8.
class CTempDir {
 public:
  // Under the system's temporary folder ($TMPDIR, else /tmp; on Windows
  // GetTempPath), or under parent when that is not empty.
  explicit CTempDir(const std::string& prefix = "tarnwick-test", const std::string& parent = "");
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  // Absolute path without a trailing separator; empty when creation failed.
  const std::string& Path() const { return m_strPath; }
  // Path() + the system's separator ('/', '\' on Windows) + name.
  std::string File(const std::string& name) const;

 private:
  std::string m_strPath;
};
