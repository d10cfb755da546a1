// Folder-tree snapshot by a walk with lstat, and its comparison.
#include "integration/FaultMatrixTree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestFiles.h"

namespace {

void Walk(const std::string& root, const std::string& rel, TreeSnapshot& snapshot)
{
    const std::string path = rel.empty() ? root : root + "/" + rel;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        snapshot[rel] = "dir";
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) return;
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            Walk(root, rel.empty() ? name : rel + "/" + name, snapshot);
        }
        closedir(dir);
    } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
        snapshot[rel] = "link " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISREG(st.st_mode)) {
        const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        snapshot[rel] = "file " + std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_size) +
                        " " + std::to_string(mtime) + " " + Sha256OfFile(path);
    } else {
        snapshot[rel] = "other " + std::to_string(st.st_mode);
    }
}

bool IsAllowed(const std::string& rel, const std::vector<std::string>& allowed)
{
    for (const auto& folder : allowed) {
        if (rel == folder || rel.compare(0, folder.size() + 1, folder + "/") == 0) return true;
    }
    return false;
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root)
{
    TreeSnapshot snapshot;
    Walk(root, "", snapshot);
    return snapshot;
}

std::vector<std::string> ChangesOutside(const TreeSnapshot& before, const TreeSnapshot& after,
                                        const std::vector<std::string>& allowed)
{
    std::vector<std::string> changes;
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
