// libatspi set-up and tear-down for one client, the search of the desktop
// and of subtrees, main-loop waits and the text form of a subtree.
#include "support/AtspiClient.h"

#include <atspi/atspi.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

// A program stalled by a sanitizer or a busy machine answers slowly; a
// call waits this long before it counts as failed.
constexpr int kCallTimeoutMs = 10000;
// A tree larger than this is a loop in a broken tree, not a window.
constexpr int kMaxNodes = 20000;

bool IsTopLevelRole(const std::string& role)
{
    return role == "frame" || role == "dialog" || role == "alert" || role == "window";
}

}  // namespace

CAtspiClient::CAtspiClient()
{
    // The bus this process connected to; libatspi's own state is global too.
    static std::string s_strBus;
    static bool s_bInitialised = false;
    const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
    const std::string wanted = address != nullptr ? address : "";
    if (!s_bInitialised) {
        if (atspi_init() != 0 && !atspi_is_initialized()) {
            m_strError = "libatspi could not connect to the accessibility bus";
            return;
        }
        s_bInitialised = true;
        s_strBus = wanted;
        atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    } else if (wanted != s_strBus) {
        m_strError = "libatspi stays on the bus it met first (" + s_strBus + "), not " + wanted;
    }
}

// The connection stays: atspi_exit would leave libatspi unable to connect
// again in this process.
CAtspiClient::~CAtspiClient() = default;

CAtspiObject CAtspiClient::Desktop() const
{
    return IsConnected() ? CAtspiObject(atspi_get_desktop(0)) : CAtspiObject();
}

CAtspiObject CAtspiClient::FindApplication(int pid) const
{
    for (const CAtspiObject& app : Desktop().Children())
        if (app.ProcessId() == pid) return app;
    return CAtspiObject();
}

CAtspiObject CAtspiClient::WaitApplication(int pid, int timeoutMs) const
{
    CAtspiObject app;
    WaitFor(
        [&] {
            app = FindApplication(pid);
            return app.IsValid();
        },
        timeoutMs);
    return app;
}

std::vector<CAtspiObject> CAtspiClient::TopLevels(const CAtspiObject& app) const
{
    std::vector<CAtspiObject> windows;
    for (const CAtspiObject& child : app.Children())
        if (IsTopLevelRole(child.Role())) windows.push_back(child);
    return windows;
}

void CAtspiClient::Walk(const CAtspiObject& root,
                        const std::function<bool(const CAtspiObject&, int)>& visit) const
{
    struct _tagItem {
        CAtspiObject obj;
        int nDepth;
    };
    std::vector<_tagItem> stack{{root, 0}};
    int visited = 0;
    while (!stack.empty() && visited++ < kMaxNodes) {
        _tagItem item = stack.back();
        stack.pop_back();
        if (item.obj.IsDefunct()) continue;
        if (!visit(item.obj, item.nDepth)) return;
        std::vector<CAtspiObject> children = item.obj.Children();
        // Pushed last child first, so the first child is visited next.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, item.nDepth + 1});
    }
}

CAtspiObject CAtspiClient::Find(const CAtspiObject& root, const std::string& role,
                                const std::string& name) const
{
    CAtspiObject found;
    Walk(root, [&](const CAtspiObject& obj, int depth) {
        if (depth > 0 && obj.Role() == role && obj.Name() == name) {
            found = obj;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<CAtspiObject> CAtspiClient::FindAll(const CAtspiObject& root, const std::string& role) const
{
    std::vector<CAtspiObject> found;
    Walk(root, [&](const CAtspiObject& obj, int depth) {
        if (depth > 0 && obj.Role() == role) found.push_back(obj);
        return true;
    });
    return found;
}

CAtspiObject CAtspiClient::WaitFind(const CAtspiObject& root, const std::string& role,
                                    const std::string& name, int timeoutMs) const
{
    CAtspiObject found;
    WaitFor(
        [&] {
            found = Find(root, role, name);
            return found.IsValid();
        },
        timeoutMs);
    return found;
}

void CAtspiClient::Pump() const
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool CAtspiClient::WaitFor(const std::function<bool()>& predicate, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Pump();
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            Pump();
            return predicate();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string CAtspiClient::Dump(const CAtspiObject& root, const std::set<std::string>& stateFilter) const
{
    std::ostringstream out;
    Walk(root, [&](const CAtspiObject& obj, int depth) {
        out << depth << ' ' << obj.Role() << " \"" << obj.Name() << "\" [";
        bool first = true;
        for (const std::string& state : obj.States()) {
            if (!stateFilter.empty() && stateFilter.count(state) == 0) continue;
            out << (first ? "" : " ") << state;
            first = false;
        }
        out << "]\n";
        return true;
    });
    return out.str();
}
