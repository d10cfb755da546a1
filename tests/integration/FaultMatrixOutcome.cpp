// Text form of the fault-matrix driver's outcome: one "key=value" line per
// field, one "file=" line per Downloads entry.
#include "integration/FaultMatrixOutcome.h"

#include <fstream>
#include <sstream>

bool WriteMatrixOutcome(const std::string& path, const _tagMatrixOutcome& outcome)
{
    // Truncates any earlier outcome at this path; a failed open leaves the stream bad, and the
    // final check reports that.
    std::ofstream out(path, std::ios::trunc);
    out << "page=" << outcome.strPage << "\n";
    out << "actions=";
    // Joins the actions with commas and no trailing separator, e.g. {"a","b"} gives "a,b"; an
    // empty list writes a bare "actions=" line.
    for (size_t i = 0; i < outcome.vecActions.size(); ++i) out << (i ? "," : "") << outcome.vecActions[i];
    out << "\noffline_pages=" << outcome.nOfflinePages << "\n";
    out << "retries=" << outcome.nRetries << "\n";
    out << "codes=";
    for (size_t i = 0; i < outcome.vecCodes.size(); ++i) out << (i ? "," : "") << outcome.vecCodes[i];
    out << "\nsettings_accepted=" << (outcome.bSettingsAccepted ? 1 : 0) << "\n";
    out << "elapsed_ms=" << outcome.nElapsedMs << "\n";
    // The name goes last: it is the only field that may hold spaces.
    for (const auto& f : outcome.vecDownloads)
        out << "file=" << f.nSize << " " << f.nMtime << " " << f.strSha256 << " " << f.strName << "\n";
    out.close();
    // close flushes the buffer first, so the stream's state covers the open, every write and the
    // flush.
    return static_cast<bool>(out);
}

namespace {

std::vector<std::string> SplitComma(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Empty items are dropped, so an empty value yields no items and "a,,b" yields "a" and
        // "b".
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

}  // namespace

bool ReadMatrixOutcome(const std::string& path, _tagMatrixOutcome& outcome)
{
    std::ifstream in(path);
    if (!in) return false;
    // Resets every field first, so a field missing from the file keeps its default rather than the
    // caller's earlier value.
    outcome = _tagMatrixOutcome();
    bool hasPage = false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Only the first '=' splits the line, so a value may itself hold '='.
        const std::string value = line.substr(eq + 1);
        if (key == "page") {
            outcome.strPage = value;
            hasPage = !value.empty();
        } else if (key == "actions") {
            outcome.vecActions = SplitComma(value);
        } else if (key == "offline_pages") {
            // std::stoi throws on a value that starts with no number, so such a line ends the read
            // with an exception, not with false.
            outcome.nOfflinePages = std::stoi(value);
        } else if (key == "retries") {
            outcome.nRetries = std::stoi(value);
        } else if (key == "codes") {
            for (const auto& c : SplitComma(value)) outcome.vecCodes.push_back(std::stoi(c));
        } else if (key == "settings_accepted") {
            outcome.bSettingsAccepted = value == "1";
        } else if (key == "elapsed_ms") {
            outcome.nElapsedMs = std::stoll(value);
        } else if (key == "file") {
            _tagDownloadsEntry entry;
            std::istringstream fields(value);
            // Size, time and hash are space-separated tokens; the name is the rest of the line,
            // spaces included.
            fields >> entry.nSize >> entry.nMtime >> entry.strSha256;
            fields.get();  // the space before the name
            std::getline(fields, entry.strName);
            if (!entry.strName.empty()) outcome.vecDownloads.push_back(entry);
        }
    }
    // Success needs a non-empty page; every other field is optional.
    return hasPage;
}
