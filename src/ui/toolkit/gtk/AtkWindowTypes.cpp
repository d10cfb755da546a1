// The GTK window and drawing area types of the bridged shell: the window's
// accessible answers from the bridge (its controls as children, the
// toolkit's name, role and modality); the drawing area's accessible stays
// out of the tree and out of focus tracking.
#include <gtk/gtk-a11y.h>

#include <string>

#include "core/TextHelpers.h"
#include "ui/toolkit/gtk/AtkBridge.h"
#include "ui/toolkit/gtk/AtkNodeObject.h"

namespace {

// Looks up the bridge for the widget behind this accessible; every getter below falls back to
// GTK's window answers when this lookup gives null.
CAtkBridge* BridgeOf(AtkObject* accessible)
{
    return CAtkBridge::FromWidget(gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)));
}

// The stock GTK window accessible class; peeking it needs no reference of its own, because the
// subtype registered below keeps it loaded.
AtkObjectClass* WindowAccessibleParentClass()
{
    return ATK_OBJECT_CLASS(g_type_class_peek(gtk_window_accessible_get_type()));
}

// The bridge's description of the window itself, or null when no bridge answers for the widget.
const _tagAccessible* WindowInfo(AtkObject* accessible)
{
    CAtkBridge* bridge = BridgeOf(accessible);
    return bridge != nullptr ? bridge->WindowInfo() : nullptr;
}

// A default-constructed key asks the bridge for the top level of its tree, so the window's
// accessible children are the bridged controls and not the GTK drawing area.
gint WindowGetNChildren(AtkObject* accessible)
{
    CAtkBridge* bridge = BridgeOf(accessible);
    return bridge != nullptr ? bridge->CountChildren(_tagAccessibleKey{}) : 0;
}

AtkObject* WindowRefChild(AtkObject* accessible, gint i)
{
    CAtkBridge* bridge = BridgeOf(accessible);
    return bridge != nullptr ? bridge->RefChild(_tagAccessibleKey{}, i) : nullptr;
}

// The string is stored on the accessible under its own slot, so the pointer handed to ATK outlives
// this call.
const gchar* WindowGetName(AtkObject* accessible)
{
    const _tagAccessible* info = WindowInfo(accessible);
    if (info == nullptr) return WindowAccessibleParentClass()->get_name(accessible);
    return KeepAtkString(accessible, "tarnwick-name", info->sName);
}

const gchar* WindowGetDescription(AtkObject* accessible)
{
    const _tagAccessible* info = WindowInfo(accessible);
    if (info == nullptr) return WindowAccessibleParentClass()->get_description(accessible);
    return KeepAtkString(accessible, "tarnwick-description", info->sDescription);
}

AtkRole WindowGetRole(AtkObject* accessible)
{
    const _tagAccessible* info = WindowInfo(accessible);
    if (info == nullptr) return WindowAccessibleParentClass()->get_role(accessible);
    return AtkRoleOf(info->eRole);
}

// Starts from GTK's own state set (visible, showing, active and so on) and only adjusts it: it
// adds modal and drops both enabled and sensitive when the toolkit says disabled.
AtkStateSet* WindowRefStateSet(AtkObject* accessible)
{
    AtkStateSet* set = WindowAccessibleParentClass()->ref_state_set(accessible);
    const _tagAccessible* info = WindowInfo(accessible);
    if (info == nullptr) return set;
    if (info->uStates & ACCSTATE_MODAL) atk_state_set_add_state(set, ATK_STATE_MODAL);
    // A window disabled under a modal dialog takes no input.
    if ((info->uStates & ACCSTATE_ENABLED) == 0) {
        atk_state_set_remove_state(set, ATK_STATE_ENABLED);
        atk_state_set_remove_state(set, ATK_STATE_SENSITIVE);
    }
    return set;
}

// Only these six virtuals are replaced; every other ATK query on the window still goes to GTK's
// window accessible.
void WindowAccessibleClassInit(gpointer klass, gpointer)
{
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = WindowGetNChildren;
    atk->ref_child = WindowRefChild;
    atk->get_name = WindowGetName;
    atk->get_description = WindowGetDescription;
    atk->get_role = WindowGetRole;
    atk->ref_state_set = WindowRefStateSet;
}

// The function-local static registers the type once, on first call; later calls return the same
// GType.
GType WindowAccessibleType()
{
    static const GType type = g_type_register_static_simple(
        gtk_window_accessible_get_type(), g_intern_static_string("TarnwickWindowAccessible"),
        sizeof(GtkWindowAccessibleClass), WindowAccessibleClassInit, sizeof(GtkWindowAccessible), nullptr,
        static_cast<GTypeFlags>(0));
    return type;
}

// Each window of this type creates its accessible from the type above instead of the stock one.
void WindowClassInit(gpointer klass, gpointer)
{
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), WindowAccessibleType());
}

// The drawing area's property changes (its keyboard focus above all) are
// not news: the bridge reports the focused control instead.
void SurfaceNotifyGtk(GObject*, GParamSpec*) {}

// Swallows focus events from the drawing area, so the screen reader hears of focus only through
// the bridge.
void SurfaceFocusEvent(AtkObject*, gboolean) {}

void SurfaceAccessibleClassInit(gpointer klass, gpointer)
{
    // The class handed in is a GtkWidgetAccessibleClass, which derives from AtkObjectClass, so
    // both casts reach the same structure.
    reinterpret_cast<GtkWidgetAccessibleClass*>(klass)->notify_gtk = SurfaceNotifyGtk;
    ATK_OBJECT_CLASS(klass)->focus_event = SurfaceFocusEvent;
}

GType SurfaceAccessibleType()
{
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET_ACCESSIBLE, g_intern_static_string("TarnwickSurfaceAccessible"),
        sizeof(GtkWidgetAccessibleClass), SurfaceAccessibleClassInit, sizeof(GtkWidgetAccessible), nullptr,
        static_cast<GTypeFlags>(0));
    return type;
}

void SurfaceClassInit(gpointer klass, gpointer)
{
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), SurfaceAccessibleType());
    // Focus tracking skips redundant objects.
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_REDUNDANT_OBJECT);
}

}  // namespace

// A GtkWindow subclass with no fields of its own; it exists only so that its accessible is the
// bridged one.
GType AtkBridgeWindowType()
{
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WINDOW, g_intern_static_string("TarnwickWindow"), sizeof(GtkWindowClass), WindowClassInit,
        sizeof(GtkWindow), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// A GtkDrawingArea subclass with no fields of its own; its accessible stays silent and is marked
// redundant.
GType AtkBridgeSurfaceType()
{
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_DRAWING_AREA, g_intern_static_string("TarnwickSurface"), sizeof(GtkDrawingAreaClass),
        SurfaceClassInit, sizeof(GtkDrawingArea), nullptr, static_cast<GTypeFlags>(0));
    return type;
}
