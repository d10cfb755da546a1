// Snapshots of a folder tree and their difference outside a few allowed
// folders: how the fault matrix proves that a run wrote nowhere else.
#pragma once

#include <map>
#include <string>
#include <vector>

// Relative path (with /) -> what is there: "dir", "link <target>", or
// "file <permissions> <size> <mtime ticks> <sha256>". Folder times are left out: a
// folder's time changes with any entry made and removed inside it.
using TreeSnapshot = std::map<std::string, std::string>;

// Walks root without following links; the root itself is "".
TreeSnapshot SnapshotTree(const std::string& root);

// Paths added, removed or changed between the snapshots, except those
// inside one of the allowed relative folders (the folder itself included),
// each as "+path", "-path" or "~path".
std::vector<std::string> ChangesOutside(const TreeSnapshot& before, const TreeSnapshot& after,
                                        const std::vector<std::string>& allowed);
