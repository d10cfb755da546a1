// Reads of one accessible object through libatspi: GError and GLib strings
// turned into std::string and error text, interfaces released after use.
#include "support/AtspiObject.h"

#include <atspi/atspi.h>

namespace {

// Copies a string the caller owns from libatspi into std::string and then frees it, so callers
// never free it themselves; a null result becomes an empty string.
std::string TakeString(gchar* text)
{
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// The nick of a state ("focused"), as the state-changed events name it.
std::string StateName(AtspiStateType state)
{
    // The enum class is referenced once, on the first call, and kept for the rest of the process.
    // Later calls reuse it to look up nicks. A value the enum does not know is named by its
    // number, so state 99 becomes "state-99".
    static GEnumClass* s_pClass = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
    const GEnumValue* value = g_enum_get_value(s_pClass, state);
    return value != nullptr ? value->value_nick : "state-" + std::to_string(static_cast<int>(state));
}

}  // namespace

// Each handle holds its own reference. A copy adds one reference to the same object and leaves a
// null handle null.
CAtspiObject::CAtspiObject(const CAtspiObject& other)
    : m_pObj(other.m_pObj != nullptr ? static_cast<AtspiAccessible*>(g_object_ref(other.m_pObj)) : nullptr)
{
}

CAtspiObject& CAtspiObject::operator=(const CAtspiObject& other)
{
    if (this != &other) {
        AtspiAccessible* old = m_pObj;
        // The new reference is taken before the old one is dropped. When both handles already
        // share one object, its count never falls to zero in between.
        m_pObj =
            other.m_pObj != nullptr ? static_cast<AtspiAccessible*>(g_object_ref(other.m_pObj)) : nullptr;
        if (old != nullptr) g_object_unref(old);
    }
    return *this;
}

CAtspiObject::~CAtspiObject()
{
    // Drops the single reference this handle owns; an empty handle has none.
    if (m_pObj != nullptr) g_object_unref(m_pObj);
}

// Turns a GError into the text Error() returns, replacing any earlier message. It also clears the
// pointer, so the same err variable can be passed to the next libatspi call, as the loops in
// Children and Actions do.
bool CAtspiObject::Check(GError*& pError, const char* what) const
{
    if (pError == nullptr) return true;
    m_strError = std::string(what) + ": " + pError->message;
    g_clear_error(&pError);
    return false;
}

std::string CAtspiObject::Role() const
{
    if (m_pObj == nullptr) return "";
    GError* err = nullptr;
    std::string role = TakeString(atspi_accessible_get_role_name(m_pObj, &err));
    // A failed read and an empty role both give "". Only Error() tells them apart.
    return Check(err, "role") ? role : "";
}

std::string CAtspiObject::Name() const
{
    if (m_pObj == nullptr) return "";
    GError* err = nullptr;
    std::string name = TakeString(atspi_accessible_get_name(m_pObj, &err));
    return Check(err, "name") ? name : "";
}

std::string CAtspiObject::Description() const
{
    if (m_pObj == nullptr) return "";
    GError* err = nullptr;
    std::string text = TakeString(atspi_accessible_get_description(m_pObj, &err));
    return Check(err, "description") ? text : "";
}

std::set<std::string> CAtspiObject::States() const
{
    std::set<std::string> names;
    if (m_pObj == nullptr) return names;
    // libatspi reports a failed read as a set holding only "defunct".
    AtspiStateSet* set = atspi_accessible_get_state_set(m_pObj);
    if (set == nullptr) return names;
    GArray* states = atspi_state_set_get_states(set);
    for (guint i = 0; states != nullptr && i < states->len; ++i)
        names.insert(StateName(g_array_index(states, AtspiStateType, i)));
    if (states != nullptr) g_array_free(states, TRUE);
    g_object_unref(set);
    return names;
}

bool CAtspiObject::HasState(const std::string& state) const { return States().count(state) != 0; }

bool CAtspiObject::IsDefunct() const
{
    // An object counts as gone when the handle is empty, when its role cannot be read, or when its
    // states include "defunct". Walk relies on this to skip whole subtrees of vanished objects.
    if (m_pObj == nullptr) return true;
    GError* err = nullptr;
    atspi_accessible_get_role(m_pObj, &err);
    if (!Check(err, "role")) return true;
    return HasState("defunct");
}

int CAtspiObject::ProcessId() const
{
    if (m_pObj == nullptr) return -1;
    GError* err = nullptr;
    const guint pid = atspi_accessible_get_process_id(m_pObj, &err);
    // The process id comes back unsigned and is cast to int. -1 marks both an empty handle and a
    // failed read.
    return Check(err, "process id") ? static_cast<int>(pid) : -1;
}

std::vector<CAtspiObject> CAtspiObject::Children() const
{
    std::vector<CAtspiObject> children;
    if (m_pObj == nullptr) return children;
    GError* err = nullptr;
    // The count is read once. A child added after this read is not listed, and one removed shows
    // up as an error or null at its index.
    const gint count = atspi_accessible_get_child_count(m_pObj, &err);
    if (!Check(err, "child count")) return children;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(m_pObj, i, &err);
        // A child that went away between the count and the read is skipped.
        if (!Check(err, "child") || child == nullptr) continue;
        children.emplace_back(child);
    }
    return children;
}

CAtspiObject CAtspiObject::Parent() const
{
    if (m_pObj == nullptr) return CAtspiObject();
    GError* err = nullptr;
    AtspiAccessible* parent = atspi_accessible_get_parent(m_pObj, &err);
    if (!Check(err, "parent")) {
        // Releases any object handed back together with an error, so a failed read holds no
        // reference.
        if (parent != nullptr) g_object_unref(parent);
        return CAtspiObject();
    }
    return CAtspiObject(parent);
}

std::vector<std::string> CAtspiObject::Actions() const
{
    std::vector<std::string> names;
    // Without an action interface the list is empty and Error() says why. A failed name read ends
    // the loop, so the list then holds only the names read before it.
    AtspiAction* action = m_pObj != nullptr ? atspi_accessible_get_action_iface(m_pObj) : nullptr;
    if (action == nullptr) {
        m_strError = "no action interface";
        return names;
    }
    GError* err = nullptr;
    const gint count = atspi_action_get_n_actions(action, &err);
    if (Check(err, "action count")) {
        for (gint i = 0; i < count; ++i) {
            std::string name = TakeString(atspi_action_get_action_name(action, i, &err));
            if (!Check(err, "action name")) break;
            names.push_back(name);
        }
    }
    g_object_unref(action);
    return names;
}

bool CAtspiObject::DoAction(const std::string& name) const
{
    // The index passed to libatspi is the position of the first action with this name. For names
    // {"click", "press"} and name "press", index 1 is run. The interface is fetched again because
    // Actions released its own.
    const std::vector<std::string> names = Actions();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        AtspiAction* action = atspi_accessible_get_action_iface(m_pObj);
        if (action == nullptr) return false;
        GError* err = nullptr;
        const gboolean done = atspi_action_do_action(action, static_cast<gint>(i), &err);
        g_object_unref(action);
        if (!Check(err, "do action")) return false;
        // No GError but a FALSE result means the program received the request and declined it.
        if (!done) m_strError = "the program refused action " + name;
        return done != FALSE;
    }
    m_strError = "no action named " + name;
    return false;
}

bool CAtspiObject::Value(_tagAtspiValue& value) const
{
    AtspiValue* iface = m_pObj != nullptr ? atspi_accessible_get_value_iface(m_pObj) : nullptr;
    if (iface == nullptr) {
        m_strError = "no value interface";
        return false;
    }
    GError* err = nullptr;
    bool ok = false;
    // Each failed read breaks to the single unref below. Fields read before the failure keep their
    // new values, and later fields keep what the caller passed in.
    do {
        value.dCurrent = atspi_value_get_current_value(iface, &err);
        if (!Check(err, "current value")) break;
        value.dMinimum = atspi_value_get_minimum_value(iface, &err);
        if (!Check(err, "minimum value")) break;
        value.dMaximum = atspi_value_get_maximum_value(iface, &err);
        ok = Check(err, "maximum value");
    } while (false);
    g_object_unref(iface);
    return ok;
}

bool CAtspiObject::SetValue(double value) const
{
    AtspiValue* iface = m_pObj != nullptr ? atspi_accessible_get_value_iface(m_pObj) : nullptr;
    if (iface == nullptr) {
        m_strError = "no value interface";
        return false;
    }
    GError* err = nullptr;
    const gboolean done = atspi_value_set_current_value(iface, value, &err);
    g_object_unref(iface);
    // Check runs first, so the GError is always cleared. Success needs both no error and TRUE from
    // the program.
    return Check(err, "set value") && done;
}

bool CAtspiObject::Text(std::string& text) const
{
    AtspiText* iface = m_pObj != nullptr ? atspi_accessible_get_text_iface(m_pObj) : nullptr;
    if (iface == nullptr) {
        m_strError = "no text interface";
        return false;
    }
    GError* err = nullptr;
    // -1 as the end offset reads to the end of the text.
    text = TakeString(atspi_text_get_text(iface, 0, -1, &err));
    g_object_unref(iface);
    // text is overwritten even when the read fails; only the return value says whether it holds
    // the object's text.
    return Check(err, "text");
}

int CAtspiObject::Caret() const
{
    AtspiText* iface = m_pObj != nullptr ? atspi_accessible_get_text_iface(m_pObj) : nullptr;
    if (iface == nullptr) {
        m_strError = "no text interface";
        return -1;
    }
    GError* err = nullptr;
    const gint caret = atspi_text_get_caret_offset(iface, &err);
    g_object_unref(iface);
    // -1 stands for no text interface or a failed read, never for a caret position.
    return Check(err, "caret") ? caret : -1;
}

bool CAtspiObject::SetText(const std::string& text) const
{
    AtspiEditableText* iface = m_pObj != nullptr ? atspi_accessible_get_editable_text_iface(m_pObj) : nullptr;
    if (iface == nullptr) {
        m_strError = "no editable text interface";
        return false;
    }
    GError* err = nullptr;
    const gboolean done = atspi_editable_text_set_text_contents(iface, text.c_str(), &err);
    g_object_unref(iface);
    return Check(err, "set text") && done;
}

bool CAtspiObject::Extents(_tagAtspiRect& rect) const
{
    AtspiComponent* iface = m_pObj != nullptr ? atspi_accessible_get_component_iface(m_pObj) : nullptr;
    if (iface == nullptr) {
        m_strError = "no component interface";
        return false;
    }
    GError* err = nullptr;
    // Coordinates are relative to the screen, not to the window, so they can be compared across
    // windows on the same display.
    AtspiRect* extents = atspi_component_get_extents(iface, ATSPI_COORD_TYPE_SCREEN, &err);
    g_object_unref(iface);
    if (!Check(err, "extents") || extents == nullptr) return false;
    // The rectangle is copied out before the boxed struct libatspi returned is freed.
    rect = {extents->x, extents->y, extents->width, extents->height};
    g_boxed_free(ATSPI_TYPE_RECT, extents);
    return true;
}

bool CAtspiObject::GrabFocus() const
{
    AtspiComponent* iface = m_pObj != nullptr ? atspi_accessible_get_component_iface(m_pObj) : nullptr;
    if (iface == nullptr) {
        m_strError = "no component interface";
        return false;
    }
    GError* err = nullptr;
    const gboolean done = atspi_component_grab_focus(iface, &err);
    g_object_unref(iface);
    // True only when no error came back and the program reported the focus grab as done.
    return Check(err, "grab focus") && done;
}
