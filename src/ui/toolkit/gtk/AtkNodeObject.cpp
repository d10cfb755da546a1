// The bridge's ATK object types: one base type (object, action, component)
// and subtypes adding a value, a text and an editable text, all reading the
// node's current description from the bridge.
#include "ui/toolkit/gtk/AtkNodeObject.h"

#include <algorithm>
#include <string>

#include "core/TextHelpers.h"
#include "ui/toolkit/gtk/AtkBridge.h"

namespace {

// Instance layout for every type registered here. AtkObject must come first so that object
// pointers cast both ways. pBridge becomes null after DetachAtkNodeObject. bNotification marks the
// announcement object, which carries the window's empty key.
struct TAtkNode {
    AtkObject parent;
    CAtkBridge* pBridge;
    _tagAccessibleKey key;
    gboolean bNotification;
};

// Instance and class structs both need the matching sizes given to g_type_register_static_simple.
struct TAtkNodeClass {
    AtkObjectClass parent;
};

// The cast holds because every type here is registered with sizeof(TAtkNode) as its instance size.
TAtkNode* NodeOf(gpointer object) { return reinterpret_cast<TAtkNode*>(object); }

// The node's current description, or null when it left the tree.
const _tagAccessible* InfoOf(gpointer object)
{
    // Every read goes through CAtkBridge::Node, so a tool's question can trigger a tree refresh
    // first. Null for detached objects and for the notification.
    TAtkNode* node = NodeOf(object);
    if (node->pBridge == nullptr || node->bNotification) return nullptr;
    const _tagAccessibleNode* found = node->pBridge->Node(node->key);
    return found != nullptr ? &found->info : nullptr;
}

// ---- AtkObject ----

const gchar* NodeGetName(AtkObject* object)
{
    // ATK callers do not free the name, so KeepAtkString stores it on the object to outlive this
    // call.
    TAtkNode* node = NodeOf(object);
    if (node->bNotification)
        return KeepAtkString(object, "tarnwick-name", node->pBridge ? node->pBridge->GetAnnouncement() : L"");
    const _tagAccessible* info = InfoOf(object);
    return KeepAtkString(object, "tarnwick-name", info != nullptr ? info->sName : std::wstring());
}

const gchar* NodeGetDescription(AtkObject* object)
{
    const _tagAccessible* info = InfoOf(object);
    return KeepAtkString(object, "tarnwick-description",
                         info != nullptr ? info->sDescription : std::wstring());
}

// The role comes from the key, not the description, so it needs no tree lookup.
AtkRole NodeGetRole(AtkObject* object)
{
    if (NodeOf(object)->bNotification) return ATK_ROLE_NOTIFICATION;
    // The role of a key never changes; it holds while the node is defunct.
    return AtkRoleOf(NodeOf(object)->key.eRole);
}

gint NodeGetNChildren(AtkObject* object)
{
    TAtkNode* node = NodeOf(object);
    // Detached objects and the notification report no children.
    if (node->pBridge == nullptr || node->bNotification) return 0;
    return node->pBridge->CountChildren(node->key);
}

AtkObject* NodeRefChild(AtkObject* object, gint i)
{
    TAtkNode* node = NodeOf(object);
    if (node->pBridge == nullptr || node->bNotification) return nullptr;
    return node->pBridge->RefChild(node->key, i);
}

gint NodeGetIndexInParent(AtkObject* object)
{
    TAtkNode* node = NodeOf(object);
    if (node->pBridge == nullptr) return -1;
    if (node->bNotification) return node->pBridge->CountChildren(_tagAccessibleKey{});
    return node->pBridge->IndexInParent(node->key);
}

// The notification is always visible and showing while attached. A detached one falls through to
// the DEFUNCT branch, because InfoOf then returns null.
AtkStateSet* NodeRefStateSet(AtkObject* object)
{
    AtkStateSet* set = atk_state_set_new();
    TAtkNode* node = NodeOf(object);
    if (node->bNotification && node->pBridge != nullptr) {
        atk_state_set_add_state(set, ATK_STATE_VISIBLE);
        atk_state_set_add_state(set, ATK_STATE_SHOWING);
        return set;
    }
    const _tagAccessible* info = InfoOf(object);
    if (info == nullptr) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    // Focus is shown only while the window is active; entries also get SINGLE_LINE.
    AddAtkStates(set, info->uStates, node->pBridge->IsWindowActive());
    if (info->eRole == ACCROLE_TEXTENTRY) atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
    return set;
}

// Base class hooks; the subtypes inherit them, since they register no class init of their own.
void NodeClassInit(gpointer klass, gpointer)
{
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = NodeGetName;
    atk->get_description = NodeGetDescription;
    atk->get_role = NodeGetRole;
    atk->get_n_children = NodeGetNChildren;
    atk->ref_child = NodeRefChild;
    atk->get_index_in_parent = NodeGetIndexInParent;
    atk->ref_state_set = NodeRefStateSet;
}

// ---- AtkAction ----

const gchar* ActionName(E_ACCACTION eAction)
{
    // Fixed action names; an unknown value gives an empty string.
    switch (eAction) {
        case ACCACTION_PRESS:
            return "press";
        case ACCACTION_TOGGLE:
            return "toggle";
        case ACCACTION_OPEN:
            return "open";
        case ACCACTION_CLOSE:
            return "close";
        case ACCACTION_SELECT:
            return "select";
        case ACCACTION_FOCUS:
            return "focus";
    }
    return "";
}

gint ActionCount(AtkAction* action)
{
    const _tagAccessible* info = InfoOf(action);
    return info != nullptr ? static_cast<gint>(info->vecActions.size()) : 0;
}

// Reads the action list as it is now, after any refresh InfoOf triggers, so an index valid a
// moment ago can fail here.
bool ActionAt(AtkAction* action, gint i, E_ACCACTION& eAction)
{
    const _tagAccessible* info = InfoOf(action);
    if (info == nullptr || i < 0 || i >= static_cast<gint>(info->vecActions.size())) return false;
    eAction = info->vecActions[static_cast<size_t>(i)];
    return true;
}

// TRUE means only that the action was queued; the bridge runs it later, from the main loop.
gboolean ActionDo(AtkAction* action, gint i)
{
    E_ACCACTION eAction;
    if (!ActionAt(action, i, eAction)) return FALSE;
    return NodeOf(action)->pBridge->QueueAction(NodeOf(action)->key, eAction) ? TRUE : FALSE;
}

const gchar* ActionGetName(AtkAction* action, gint i)
{
    E_ACCACTION eAction;
    return ActionAt(action, i, eAction) ? ActionName(eAction) : nullptr;
}

void ActionInit(gpointer iface, gpointer)
{
    // The name, localized name and description all return the same string.
    auto* a = static_cast<AtkActionIface*>(iface);
    a->do_action = ActionDo;
    a->get_n_actions = ActionCount;
    a->get_name = ActionGetName;
    a->get_localized_name = ActionGetName;
    a->get_description = ActionGetName;
}

// ---- AtkComponent ----

RECT Shifted(const RECT& rc, int dx, int dy)
{
    return RECT{rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
}

// Bounds are stored in window coordinates. For bounds at (40, 20), a parent corner of (10, 5) and
// a client origin of (300, 200), PARENT gives (30, 15) and SCREEN gives (340, 220). ATK_XY_WINDOW
// returns them unchanged.
void ComponentGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coordType)
{
    *x = *y = *width = *height = 0;
    TAtkNode* node = NodeOf(component);
    const _tagAccessible* info = InfoOf(component);
    if (info == nullptr) return;
    RECT rc = info->rcBounds;
    if (coordType == ATK_XY_SCREEN) {
        int ox = 0, oy = 0;
        node->pBridge->GetClientOrigin(ox, oy);
        rc = Shifted(rc, ox, oy);
    } else if (coordType == ATK_XY_PARENT) {
        int px = 0, py = 0;
        node->pBridge->GetParentOrigin(node->key, px, py);
        rc = Shifted(rc, -px, -py);
    }
    *x = rc.left;
    *y = rc.top;
    *width = RectWidth(rc);
    *height = RectHeight(rc);
}

// Focus is queued as an action like any other, so it takes effect after this returns.
gboolean ComponentGrabFocus(AtkComponent* component)
{
    TAtkNode* node = NodeOf(component);
    if (InfoOf(component) == nullptr) return FALSE;
    return node->pBridge->QueueAction(node->key, ACCACTION_FOCUS) ? TRUE : FALSE;
}

AtkLayer ComponentGetLayer(AtkComponent*) { return ATK_LAYER_WIDGET; }

void ComponentInit(gpointer iface, gpointer)
{
    auto* c = static_cast<AtkComponentIface*>(iface);
    c->get_extents = ComponentGetExtents;
    c->grab_focus = ComponentGrabFocus;
    c->get_layer = ComponentGetLayer;
}

// ---- AtkValue ----

void ValueGetAndText(AtkValue* value, gdouble* current, gchar** text)
{
    // The value has no text form; text is always set to null.
    const _tagAccessible* info = InfoOf(value);
    if (current != nullptr) *current = info != nullptr ? info->nValue : 0;
    if (text != nullptr) *text = nullptr;
}

AtkRange* ValueGetRange(AtkValue* value)
{
    const _tagAccessible* info = InfoOf(value);
    if (info == nullptr) return nullptr;
    // The range has no description text.
    return atk_range_new(info->nMin, info->nMax, nullptr);
}

// Callers hand in a GValue that may already hold a double (AtkObject's own
// "accessible-value" read does): it is set afresh either way.
void SetDouble(GValue* out, double value)
{
    if (G_IS_VALUE(out)) g_value_unset(out);
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, value);
}

// The deprecated value getters are still filled in for callers that use the older AtkValue API.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void ValueCurrent(AtkValue* value, GValue* out)
{
    const _tagAccessible* info = InfoOf(value);
    SetDouble(out, info != nullptr ? info->nValue : 0);
}
void ValueMinimum(AtkValue* value, GValue* out)
{
    const _tagAccessible* info = InfoOf(value);
    SetDouble(out, info != nullptr ? info->nMin : 0);
}
void ValueMaximum(AtkValue* value, GValue* out)
{
    const _tagAccessible* info = InfoOf(value);
    SetDouble(out, info != nullptr ? info->nMax : 0);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void ValueInit(gpointer iface, gpointer)
{
    auto* v = static_cast<AtkValueIface*>(iface);
    v->get_value_and_text = ValueGetAndText;
    v->get_range = ValueGetRange;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    v->get_current_value = ValueCurrent;
    v->get_minimum_value = ValueMinimum;
    v->get_maximum_value = ValueMaximum;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// ---- AtkText ----

// The node's text: an edit box's content, else what it says.
std::wstring TextOf(gpointer object)
{
    const _tagAccessible* info = InfoOf(object);
    if (info == nullptr) return std::wstring();
    return info->bHasText ? info->sText : info->sName;
}

// Clamps [start, end) to the text; end -1 means the end.
void ClampRange(const std::wstring& text, gint& start, gint& end)
{
    // For "hello", (2, -1) gives (2, 5), (7, 9) gives (5, 5), and (4, 2) gives (2, 2); the last
    // two yield empty text.
    const gint n = static_cast<gint>(text.size());
    if (end < 0 || end > n) end = n;
    start = std::max(0, std::min(start, end));
}

// Returns a newly allocated copy that the ATK caller frees.
gchar* Utf8Dup(const std::wstring& text) { return g_strdup(WideToUtf8(text).c_str()); }

gchar* TextGetText(AtkText* text, gint start, gint end)
{
    const std::wstring all = TextOf(text);
    ClampRange(all, start, end);
    // Offsets count elements of the wide string.
    return Utf8Dup(all.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

gint TextCount(AtkText* text) { return static_cast<gint>(TextOf(text).size()); }

gunichar TextCharAt(AtkText* text, gint offset)
{
    const std::wstring all = TextOf(text);
    // Out-of-range offsets give 0.
    if (offset < 0 || offset >= static_cast<gint>(all.size())) return 0;
    return static_cast<gunichar>(all[static_cast<size_t>(offset)]);
}

gint TextCaret(AtkText* text)
{
    const _tagAccessible* info = InfoOf(text);
    // A negative caret is reported as offset 0.
    return info != nullptr && info->iCaret >= 0 ? info->iCaret : 0;
}

gint TextSelectionCount(AtkText* text)
{
    const _tagAccessible* info = InfoOf(text);
    // At most one selection. It needs a non-negative start and an end past it.
    return info != nullptr && info->iSelStart >= 0 && info->iSelEnd > info->iSelStart ? 1 : 0;
}

gchar* TextSelection(AtkText* text, gint n, gint* start, gint* end)
{
    *start = *end = 0;
    const _tagAccessible* info = InfoOf(text);
    // Only selection 0 exists. The count check also ensures that info is non-null before it is
    // dereferenced.
    if (n != 0 || TextSelectionCount(text) == 0) return nullptr;
    *start = info->iSelStart;
    *end = info->iSelEnd;
    return TextGetText(text, *start, *end);
}

// The piece of the text around offset: a character, a word (letters up to
// the next space), or the whole text for sentences, lines and paragraphs
// (the controls' texts are one line each).
gchar* TextStringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    const std::wstring all = TextOf(text);
    const gint n = static_cast<gint>(all.size());
    offset = std::max(0, std::min(offset, n));
    gint s = 0, e = n;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        s = offset;
        e = std::min(offset + 1, n);
    } else if (granularity == ATK_TEXT_GRANULARITY_WORD) {
        s = offset;
        while (s > 0 && !g_unichar_isspace(static_cast<gunichar>(all[static_cast<size_t>(s - 1)]))) --s;
        e = offset;
        while (e < n && !g_unichar_isspace(static_cast<gunichar>(all[static_cast<size_t>(e)]))) ++e;
    }
    *start = s;
    *end = e;
    return Utf8Dup(all.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
}

void TextInit(gpointer iface, gpointer)
{
    auto* t = static_cast<AtkTextIface*>(iface);
    t->get_text = TextGetText;
    t->get_character_count = TextCount;
    t->get_character_at_offset = TextCharAt;
    t->get_caret_offset = TextCaret;
    t->get_n_selections = TextSelectionCount;
    t->get_selection = TextSelection;
    t->get_string_at_offset = TextStringAt;
}

// ---- AtkEditableText ----

void EditSetContents(AtkEditableText* text, const gchar* contents)
{
    // Null contents set an empty text. Nodes that left the tree are ignored.
    TAtkNode* node = NodeOf(text);
    if (InfoOf(text) != nullptr)
        node->pBridge->SetText(node->key, Utf8ToWide(contents != nullptr ? contents : ""));
}

// length counts UTF-8 bytes, and -1 means the whole string. The position is clamped to the text.
// For example, inserting "XY" at 5 into "abc" gives "abcXY" with position 5. The position moves
// only when the sink accepts the text.
void EditInsert(AtkEditableText* text, const gchar* piece, gint length, gint* position)
{
    if (piece == nullptr || position == nullptr || InfoOf(text) == nullptr) return;
    const std::wstring add =
        Utf8ToWide(length < 0 ? std::string(piece) : std::string(piece, static_cast<size_t>(length)));
    std::wstring all = TextOf(text);
    const size_t at = static_cast<size_t>(std::max(0, std::min(*position, static_cast<gint>(all.size()))));
    all.insert(at, add);
    TAtkNode* node = NodeOf(text);
    if (node->pBridge->SetText(node->key, all)) *position = static_cast<gint>(at + add.size());
}

void EditDelete(AtkEditableText* text, gint start, gint end)
{
    if (InfoOf(text) == nullptr) return;
    std::wstring all = TextOf(text);
    // Uses the same clamping as get_text, so an end of -1 deletes to the end of the text.
    ClampRange(all, start, end);
    all.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    TAtkNode* node = NodeOf(text);
    node->pBridge->SetText(node->key, all);
}

void EditInit(gpointer iface, gpointer)
{
    auto* e = static_cast<AtkEditableTextIface*>(iface);
    e->set_text_contents = EditSetContents;
    e->insert_text = EditInsert;
    e->delete_text = EditDelete;
}

// ---- types ----

GType RegisterType(GType parent, const char* name, GClassInitFunc classInit)
{
    // Subtypes pass a null class init and inherit their parent's hooks; no instance init is set.
    return g_type_register_static_simple(parent, g_intern_static_string(name), sizeof(TAtkNodeClass),
                                         classInit, sizeof(TAtkNode), nullptr, static_cast<GTypeFlags>(0));
}

void AddInterface(GType type, GType iface, GInterfaceInitFunc init)
{
    const GInterfaceInfo info{init, nullptr, nullptr};
    g_type_add_interface_static(type, iface, &info);
}

GType NodeType()
{
    // The type is registered once, on first use. The base type carries the action and component
    // interfaces, which every subtype inherits.
    static const GType type = [] {
        GType t = RegisterType(ATK_TYPE_OBJECT, "TarnwickAccessibleNode", NodeClassInit);
        AddInterface(t, ATK_TYPE_ACTION, ActionInit);
        AddInterface(t, ATK_TYPE_COMPONENT, ComponentInit);
        return t;
    }();
    return type;
}

// A subtype of parent adding one interface.
GType Subtype(GType parent, const char* name, GType iface, GInterfaceInitFunc init)
{
    GType t = RegisterType(parent, name, nullptr);
    AddInterface(t, iface, init);
    return t;
}

GType ValueNodeType()
{
    static const GType type = Subtype(NodeType(), "TarnwickAccessibleValue", ATK_TYPE_VALUE, ValueInit);
    return type;
}

GType TextNodeType()
{
    static const GType type = Subtype(NodeType(), "TarnwickAccessibleText", ATK_TYPE_TEXT, TextInit);
    return type;
}

GType EditNodeType()
{
    // Built on the text type, so edit objects have both text and editable text.
    static const GType type =
        Subtype(TextNodeType(), "TarnwickAccessibleEdit", ATK_TYPE_EDITABLE_TEXT, EditInit);
    return type;
}

AtkObject* MakeObject(GType type, CAtkBridge* pBridge, const _tagAccessibleKey& key, bool bNotification,
                      AtkObject* pParent)
{
    // The fields are filled before initialization and before the role is read, because NodeGetRole
    // depends on bNotification and the key. The caller owns the reference from g_object_new.
    auto* object = static_cast<AtkObject*>(g_object_new(type, nullptr));
    TAtkNode* node = NodeOf(object);
    node->pBridge = pBridge;
    node->key = key;
    node->bNotification = bNotification ? TRUE : FALSE;
    atk_object_initialize(object, nullptr);
    object->role = NodeGetRole(object);
    // Set without the change notice atk_object_set_parent sends: no tool
    // knows the new object yet.
    object->accessible_parent = pParent != nullptr ? ATK_OBJECT(g_object_ref(pParent)) : nullptr;
    return object;
}

struct TRoleMap {
    E_ACCROLE eRole;
    AtkRole atk;
};

// A linear table; roles not listed map to ATK_ROLE_UNKNOWN.
const TRoleMap kRoles[] = {
    {ACCROLE_WINDOW, ATK_ROLE_FRAME},
    {ACCROLE_DIALOG, ATK_ROLE_DIALOG},
    {ACCROLE_PANEL, ATK_ROLE_PANEL},
    {ACCROLE_PUSHBUTTON, ATK_ROLE_PUSH_BUTTON},
    {ACCROLE_TOGGLEBUTTON, ATK_ROLE_TOGGLE_BUTTON},
    {ACCROLE_LINK, ATK_ROLE_LINK},
    {ACCROLE_CHECKBOX, ATK_ROLE_CHECK_BOX},
    {ACCROLE_RADIOBUTTON, ATK_ROLE_RADIO_BUTTON},
    {ACCROLE_TEXTENTRY, ATK_ROLE_ENTRY},
    {ACCROLE_COMBOBOX, ATK_ROLE_COMBO_BOX},
    {ACCROLE_LIST, ATK_ROLE_LIST_BOX},
    {ACCROLE_LISTITEM, ATK_ROLE_LIST_ITEM},
    {ACCROLE_PROGRESSBAR, ATK_ROLE_PROGRESS_BAR},
    {ACCROLE_LABEL, ATK_ROLE_LABEL},
    {ACCROLE_IMAGE, ATK_ROLE_IMAGE},
};

struct TStateMap {
    UINT uState;
    AtkStateType atk;
};

// AddAtkStates tests these as bits of a mask; AtkStateOf matches one value exactly.
const TStateMap kStates[] = {
    {ACCSTATE_ENABLED, ATK_STATE_ENABLED},    {ACCSTATE_VISIBLE, ATK_STATE_VISIBLE},
    {ACCSTATE_SHOWING, ATK_STATE_SHOWING},    {ACCSTATE_FOCUSABLE, ATK_STATE_FOCUSABLE},
    {ACCSTATE_FOCUSED, ATK_STATE_FOCUSED},    {ACCSTATE_CHECKABLE, ATK_STATE_CHECKABLE},
    {ACCSTATE_CHECKED, ATK_STATE_CHECKED},    {ACCSTATE_SELECTABLE, ATK_STATE_SELECTABLE},
    {ACCSTATE_SELECTED, ATK_STATE_SELECTED},  {ACCSTATE_EXPANDABLE, ATK_STATE_EXPANDABLE},
    {ACCSTATE_EXPANDED, ATK_STATE_EXPANDED},  {ACCSTATE_DEFAULT, ATK_STATE_DEFAULT},
    {ACCSTATE_MODAL, ATK_STATE_MODAL},        {ACCSTATE_EDITABLE, ATK_STATE_EDITABLE},
    {ACCSTATE_READONLY, ATK_STATE_READ_ONLY},
};

}  // namespace

// Returns the stored copy while the text is unchanged. Otherwise it stores a new copy, and
// g_object_set_data_full frees the old one with g_free. A returned pointer lasts until its slot's
// text next changes.
const gchar* KeepAtkString(AtkObject* pObject, const char* szSlot, const std::wstring& sText)
{
    const std::string utf8 = WideToUtf8(sText);
    if (const auto* kept = static_cast<const gchar*>(g_object_get_data(G_OBJECT(pObject), szSlot));
        kept != nullptr && utf8 == kept)
        return kept;
    gchar* copy = g_strdup(utf8.c_str());
    g_object_set_data_full(G_OBJECT(pObject), szSlot, copy, g_free);
    return copy;
}

AtkRole AtkRoleOf(E_ACCROLE eRole)
{
    for (const TRoleMap& r : kRoles)
        if (r.eRole == eRole) return r.atk;
    return ATK_ROLE_UNKNOWN;
}

// A value that matches no single entry gives ATK_STATE_INVALID.
AtkStateType AtkStateOf(UINT uState)
{
    for (const TStateMap& s : kStates)
        if (s.uState == uState) return s.atk;
    return ATK_STATE_INVALID;
}

// With ENABLED and EXPANDABLE set and the window active, the set gets enabled, expandable,
// sensitive and collapsed.
void AddAtkStates(AtkStateSet* pSet, UINT uStates, bool bWindowActive)
{
    for (const TStateMap& s : kStates) {
        if ((uStates & s.uState) == 0) continue;
        if (s.uState == ACCSTATE_FOCUSED && !bWindowActive) continue;
        atk_state_set_add_state(pSet, s.atk);
    }
    // GTK's widgets say both; tools test either.
    if (uStates & ACCSTATE_ENABLED) atk_state_set_add_state(pSet, ATK_STATE_SENSITIVE);
    if ((uStates & ACCSTATE_EXPANDABLE) && !(uStates & ACCSTATE_EXPANDED))
        atk_state_set_add_state(pSet, ATK_STATE_COLLAPSED);
}

AtkObject* NewAtkNodeObject(CAtkBridge* pBridge, const _tagAccessibleKey& key, const _tagAccessible& info,
                            AtkObject* pParent)
{
    // The first match wins: entry gives edit, a value gives value, text or a label gives text, and
    // anything else gets the base type. The type is fixed at creation, so later changes to the
    // description never change it.
    GType type = NodeType();
    if (info.eRole == ACCROLE_TEXTENTRY)
        type = EditNodeType();
    else if (info.bHasValue)
        type = ValueNodeType();
    else if (info.bHasText || info.eRole == ACCROLE_LABEL)
        type = TextNodeType();
    return MakeObject(type, pBridge, key, false, pParent);
}

AtkObject* NewAtkNotificationObject(CAtkBridge* pBridge, AtkObject* pParent)
{
    // The empty key together with bNotification makes InfoOf answer null, so the name comes from
    // the bridge's announcement instead.
    return MakeObject(TextNodeType(), pBridge, _tagAccessibleKey{}, true, pParent);
}

void DetachAtkNodeObject(AtkObject* pObject)
{
    TAtkNode* node = NodeOf(pObject);
    // A second detach does nothing, so DEFUNCT is announced only once.
    if (node->pBridge == nullptr) return;
    node->pBridge = nullptr;
    atk_object_notify_state_change(pObject, ATK_STATE_DEFUNCT, TRUE);
}
