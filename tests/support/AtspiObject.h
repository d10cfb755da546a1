// One node of another program's accessible tree as the tests read it: role,
// name, states, and the action, value, text and component interfaces, as
// plain C++ values over libatspi.
#pragma once

#include <set>
#include <string>
#include <vector>

struct _AtspiAccessible;

// Current, lowest and highest value of a control with a value (progress,
// slider); a progress bar of GTK 3 runs from 0 to 1.
struct _tagAtspiValue {
    double dCurrent = 0;
    double dMinimum = 0;
    double dMaximum = 0;
};

// A rectangle in screen coordinates.
struct _tagAtspiRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A reference to one accessible object (a GObject reference, copied and
// released with the handle). Every read is a D-Bus call to the program that
// owns the object, answered while this thread waits; libatspi is not
// thread-safe, so handles are used on the thread that runs the client.
// Reads return empty values or false when the object has no such
// interface, has gone (defunct) or does not answer; LastError() then says why.
class CAtspiObject {
public:
    CAtspiObject() = default;
    // Takes over one reference (null: an empty handle).
    explicit CAtspiObject(_AtspiAccessible* pAccessible) : m_pObj(pAccessible) {}
    CAtspiObject(const CAtspiObject& other);
    CAtspiObject& operator=(const CAtspiObject& other);
    ~CAtspiObject();

    bool IsValid() const { return m_pObj != nullptr; }
    _AtspiAccessible* Get() const { return m_pObj; }

    // The role as AT-SPI names it ("push button", "check box", "frame").
    std::string Role() const;
    std::string Name() const;
    std::string Description() const;
    // Names of the states that are set ("focused", "checked", "showing").
    std::set<std::string> States() const;
    bool HasState(const std::string& state) const;
    // True when the object no longer exists in its program (or never
    // answered).
    bool IsDefunct() const;
    // Process id of the program that owns the object; -1 when unknown.
    int ProcessId() const;

    std::vector<CAtspiObject> Children() const;
    CAtspiObject Parent() const;

    // Names of the object's actions ("click", "press", "activate").
    std::vector<std::string> Actions() const;
    // Runs the action of that name; false when there is none or it failed.
    bool DoAction(const std::string& action) const;

    bool Value(_tagAtspiValue& value) const;
    bool SetValue(double value) const;

    // The whole text of a text object, and its caret offset (-1: none).
    bool Text(std::string& text) const;
    int Caret() const;
    // Replaces the whole text of an editable text object.
    bool SetText(const std::string& text) const;

    // The object's place on the screen.
    bool Extents(_tagAtspiRect& rect) const;
    bool GrabFocus() const;

    // Why the last read or call of this handle failed.
    const std::string& LastError() const { return m_strError; }

private:
    // Keeps the error's message, frees it and clears the pointer (it may be
    // used again); true when there was none.
    bool Check(struct _GError*& pError, const char* what) const;

    _AtspiAccessible* m_pObj = nullptr;
    mutable std::string m_strError;
};
