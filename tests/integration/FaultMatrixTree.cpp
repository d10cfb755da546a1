// Folder-tree snapshot by a walk that follows no link, and its comparison.
#include "integration/FaultMatrixTree.h"

#include <filesystem>
#include <system_error>

#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Records a folder tree as a map from each path relative to the root (empty for the root itself)
// to a text line describing that entry, then reports which paths differ between two such maps.
// Links are stored by their target text and never followed. Folders are listed and walked. Regular
// files are described by permission bits, size, write time and the result of Sha256OfFile, so
// changing any of these counts as a change. Paths that cannot be read are left out of the map.
void Walk(const fs::path& root, const std::string& rel, TreeSnapshot& snapshot)
{
    const fs::path path = rel.empty() ? root : root / fs::u8path(rel);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) return;
    if (fs::is_symlink(status)) {
        const fs::path target = fs::read_symlink(path, error);
        // If the target cannot be read, the entry is still recorded as "link " followed by an
        // empty target.
        snapshot[rel] = "link " + (error ? std::string() : target.u8string());
    } else if (fs::is_directory(status)) {
        snapshot[rel] = "dir";
        // The first iteration error ends the listing, so only the children read before it appear
        // in the snapshot.
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().u8string();
            Walk(root, rel.empty() ? name : rel + "/" + name, snapshot);
        }
    } else if (fs::is_regular_file(status)) {
        const auto size = fs::file_size(path, error);
        const auto mtime = fs::last_write_time(path, error).time_since_epoch().count();
        snapshot[rel] = "file " + std::to_string(static_cast<unsigned>(status.permissions())) + " " +
                        std::to_string(size) + " " + std::to_string(static_cast<long long>(mtime)) + " " +
                        Sha256OfFile(path.u8string());
    } else {
        snapshot[rel] = "other " + std::to_string(static_cast<int>(status.type()));
    }
}

bool IsAllowed(const std::string& rel, const std::vector<std::string>& allowed)
{
    for (const auto& folder : allowed) {
        // The added "/" keeps sibling names out: folder "a/b" matches "a/b" and "a/b/c" but not
        // "a/bc".
        if (rel == folder || rel.compare(0, folder.size() + 1, folder + "/") == 0) return true;
    }
    return false;
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root)
{
    TreeSnapshot snapshot;
    Walk(fs::u8path(root), "", snapshot);
    return snapshot;
}

std::vector<std::string> ChangesOutside(const TreeSnapshot& before, const TreeSnapshot& after,
                                        const std::vector<std::string>& allowed)
{
    std::vector<std::string> changes;
    // This pass finds removed ("-") and altered ("~") paths. Added ones can only be found by the
    // second pass over after.
    for (const auto& entry : before) {
        if (IsAllowed(entry.first, allowed)) continue;
        const auto it = after.find(entry.first);
        if (it == after.end())
            changes.push_back("-" + entry.first);
        else if (it->second != entry.second)
            changes.push_back("~" + entry.first);
    }
    for (const auto& entry : after) {
        if (!IsAllowed(entry.first, allowed) && before.find(entry.first) == before.end())
            changes.push_back("+" + entry.first);
    }
    return changes;
}
