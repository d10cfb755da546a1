// The accessibility client of the real-window tests: finds a program's
// accessible tree on the accessibility bus (by process id, then by role and
// name), waits while events arrive, and writes a tree out as text for
// table comparisons and failure messages.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/AtspiObject.h"

// Uses this process's libatspi connection, made by the first client and
// kept until the process ends: libatspi cannot connect again once it has
// disconnected, so later clients share it and must find the same
// accessibility bus in the environment. Made and used on one thread (the
// test's), which must be the thread that iterates GLib's default main
// context, since libatspi delivers replies and events there. Start the
// private buses (CAtspiBus) before the first client: libatspi takes the bus
// address from the environment when it connects.
//
// Reads go through libatspi's cache as a screen reader's do: names, states
// and children are kept current by the program's events, so a program that
// changes a state without announcing it shows the old state here as it
// would to a screen reader. (Switching the cache off is no way out: the
// library then reads states over D-Bus inside its own message filter and
// deadlocks on the connection's dispatch lock.)
class CAtspiClient {
public:
    CAtspiClient();
    ~CAtspiClient();
    CAtspiClient(const CAtspiClient&) = delete;
    CAtspiClient& operator=(const CAtspiClient&) = delete;

    // False when libatspi could not connect to the accessibility bus, or is
    // connected to another one than AT_SPI_BUS_ADDRESS names now; Error()
    // says which.
    bool IsConnected() const { return m_strError.empty(); }
    const std::string& Error() const { return m_strError; }

    // The root of the accessible trees: every registered application is a
    // child of it.
    CAtspiObject Desktop() const;
    // The application object of the program with this process id; empty
    // handle when it has not registered (yet).
    CAtspiObject FindApplication(int pid) const;
    // Waits up to timeoutMs for the program to register.
    CAtspiObject WaitApplication(int pid, int timeoutMs = 10000) const;
    // The application's top-level windows (roles frame, dialog, alert, window).
    std::vector<CAtspiObject> TopLevels(const CAtspiObject& app) const;

    // The first object below root (depth first, root itself excluded) with
    // this role and name; objects that have gone are skipped with their
    // subtrees. Empty handle when none matches.
    CAtspiObject Find(const CAtspiObject& root, const std::string& role, const std::string& name) const;
    // Every object below root with this role, whatever its name.
    std::vector<CAtspiObject> FindAll(const CAtspiObject& root, const std::string& role) const;
    // Find, retried until the object appears or timeoutMs pass.
    CAtspiObject WaitFind(const CAtspiObject& root, const std::string& role, const std::string& name,
                          int timeoutMs = 10000) const;

    // Runs pending GLib main context work (replies, events) without waiting.
    void Pump() const;
    // Pumps until the predicate holds or timeoutMs pass; the predicate's
    // last value.
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 10000) const;

    // The subtree as lines "depth role \"name\" [state state ...]", root at
    // depth 0, children in order. With a state filter only those states are
    // listed, so that a table names just the states it compares.
    std::string Dump(const CAtspiObject& root, const std::set<std::string>& stateFilter = {}) const;

private:
    // Visits the subtree depth first until the visitor returns false.
    void Walk(const CAtspiObject& root, const std::function<bool(const CAtspiObject&, int)>& visit) const;

    std::string m_strError;
};
