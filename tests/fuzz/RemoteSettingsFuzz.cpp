// Fuzz target: the remote settings text as the hub reads it (everything after
// the first '=' through the link-list parser), then each link's file name and
// the part paths the download plan would make from it. No network.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "download/TargetFiles.h"
#include "install/MsgManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzz::AsText(data, size);
    std::string offlineUrl;
    std::map<std::string, uint32_t> links;
    const bool parsed = ParseRemoteSettings(text, offlineUrl, links);
    // A parse without links, or links without a parse, is a broken reader.
    if (parsed == links.empty()) abort();
    if (!offlineUrl.empty()) Utf8ToWide(offlineUrl);

    const std::wstring downloads = L"/home/user/Downloads/";
    uint32_t index = 0;
    for (const auto& link : links) {
        if (link.first.empty()) abort();
        const std::wstring name = FileNameFromUrl(Utf8ToWide(link.first));
        FileNameFromUrl(link.first);
        if (!IsSafeFileName(name)) continue;
        // A safe name never leaves the Downloads folder.
        if (name.find(L'/') != std::wstring::npos || name == L"." || name == L"..") abort();
        const std::wstring target = downloads + name;
        // The plan's rule: the last segment's part path is checked first.
        for (const uint32_t segment : {0u, index, 0xFFFFFFFFu}) {
            const std::wstring partPath = MakePartPath(target, segment);
            if (!partPath.empty() && partPath.compare(0, target.size(), target) != 0) abort();
        }
        ++index;
    }
    return 0;
}
