// Symbolic links for tests of paths that lead nowhere, where this process
// may make them. Wine reports success but makes a plain file, so the link is
// looked at before it counts.
#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"
#include "support/TestFiles.h"

bool MakeSymbolicLink(const std::string& target, const std::string& link)
{
    const std::wstring strTarget = platform::detail::FromNative(target);
    const std::wstring strLink = platform::detail::FromNative(link);
    if (strTarget.empty() || strLink.empty() ||
        !CreateSymbolicLinkW(strLink.c_str(), strTarget.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        return false;
    }
    const DWORD nAttributes = GetFileAttributesW(strLink.c_str());
    if (nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    DeleteFileW(strLink.c_str());
    return false;
}
