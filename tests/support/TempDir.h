// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <string>

// Creates a fresh folder under $TMPDIR (else /tmp) at construction and removes
// it recursively in the destructor. Owned by one test; not shared by threads.
class CTempDir {
 public:
  explicit CTempDir(const std::string& prefix = "tarnwick-test");
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  // Absolute path without a trailing '/'; empty when creation failed.
  const std::string& Path() const { return m_strPath; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string m_strPath;
};
