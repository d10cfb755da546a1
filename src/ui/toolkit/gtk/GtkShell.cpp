// CGtkShell: GTK window and drawing area set-up, event translation, shape and input method.
#include "ui/toolkit/gtk/GtkShell.h"

#include "core/TextHelpers.h"
#include "ui/toolkit/PictureVariant.h"
#include "ui/toolkit/cairo/CairoRender.h"

namespace {

// Maps GDK key symbols to the toolkit's virtual keys, with each keypad variant mapped like its
// main key; any other key gives 0 and goes on to the input method as text.
UINT KeyToVk(guint keyval)
{
    switch (keyval) {
        case GDK_KEY_BackSpace:
            return VK_BACK;
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab:  // Shift+Tab
            return VK_TAB;
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            return VK_SPACE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return VK_RETURN;
        case GDK_KEY_Escape:
            return VK_ESCAPE;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            return VK_DELETE;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return VK_LEFT;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return VK_RIGHT;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return VK_UP;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return VK_DOWN;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            return VK_HOME;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            return VK_END;
        case GDK_KEY_F4:
        case GDK_KEY_KP_F4:
            return VK_F4;
        default:
            return 0;
    }
}

// Mod1 stands for Alt here; other modifier bits are dropped.
UINT KeyModifiers(guint state)
{
    UINT mods = 0;
    if (state & GDK_SHIFT_MASK) mods |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK) mods |= MK_CONTROL;
    if (state & GDK_MOD1_MASK) mods |= MK_ALT;
    return mods;
}

// Names from GDK's cursor name set; any other cursor value shows the default arrow.
const char* CursorName(E_UICURSOR eCursor)
{
    switch (eCursor) {
        case UICURSOR_HAND:
            return "pointer";
        case UICURSOR_IBEAM:
            return "text";
        default:
            return "default";
    }
}

}  // namespace

// Handlers that copied m_pAlive before calling the sink see false once the sink has destroyed the
// shell, and then stop touching it.
CGtkShell::~CGtkShell()
{
    *m_pAlive = false;
    Destroy();
}

// Builds an undecorated toplevel at rcScreen, made transient for a parent only when that parent is
// itself a GTK shell with a window, and puts one focusable drawing area inside it. The result is
// always true.
bool CGtkShell::Create(IWindowShell* pParent, const std::wstring& sTitle, const RECT& rcScreen)
{
    m_rc = rcScreen;
    // The bridged window type, so that the window's accessible reports the toolkit's controls.
    m_pWindow = GTK_WIDGET(g_object_new(AtkBridgeWindowType(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
    gtk_window_set_decorated(GTK_WINDOW(m_pWindow), FALSE);
    gtk_window_set_title(GTK_WINDOW(m_pWindow), WideToUtf8(sTitle).c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_pWindow), RectWidth(rcScreen), RectHeight(rcScreen));
    gtk_window_move(GTK_WINDOW(m_pWindow), rcScreen.left, rcScreen.top);
    if (auto* parent = dynamic_cast<CGtkShell*>(pParent);
        parent != nullptr && parent->GetGtkWindow() != nullptr)
        gtk_window_set_transient_for(GTK_WINDOW(m_pWindow), parent->GetGtkWindow());

    m_pArea = GTK_WIDGET(g_object_new(AtkBridgeSurfaceType(), nullptr));
    gtk_widget_set_can_focus(m_pArea, TRUE);
    gtk_widget_add_events(m_pArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    gtk_container_add(GTK_CONTAINER(m_pWindow), m_pArea);

    // Text arrives only through this context's commit signal; OnKey feeds it every key it does not
    // handle itself.
    m_pIm = gtk_im_multicontext_new();
    g_signal_connect(m_pIm, "commit", G_CALLBACK(OnCommit), this);
    g_signal_connect(m_pArea, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(m_pArea, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_pArea, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_pArea, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(m_pArea, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(m_pArea, "scroll-event", G_CALLBACK(OnScroll), this);
    // The input method needs the area's GdkWindow, which exists only after realize.
    g_signal_connect(m_pArea, "realize", G_CALLBACK(OnRealize), this);
    // Key and focus signals are connected on the window, which receives key events before its
    // child does.
    g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_pWindow, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_pWindow, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_pWindow, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(m_pWindow, "configure-event", G_CALLBACK(OnConfigure), this);
    gtk_widget_show(m_pArea);
    // The bridge is made last, once both widgets exist.
    m_pBridge = std::make_unique<CAtkBridge>(m_pSink, m_pWindow, m_pArea);
    return true;
}

// Repeated calls do nothing, because m_pWindow is cleared. The bridge goes first, then every
// handler tied to this shell, then the input method's client window, all before the widgets are
// destroyed.
void CGtkShell::Destroy()
{
    if (m_pWindow == nullptr) return;
    m_pBridge.reset();
    // Events raised while the window goes away must not reach the sink.
    g_signal_handlers_disconnect_by_data(m_pWindow, this);
    g_signal_handlers_disconnect_by_data(m_pArea, this);
    g_signal_handlers_disconnect_by_data(m_pIm, this);
    gtk_im_context_set_client_window(m_pIm, nullptr);
    gtk_widget_destroy(m_pWindow);
    g_object_unref(m_pIm);
    m_pWindow = m_pArea = nullptr;
    m_pIm = nullptr;
    // The window must leave the screen now, even when no loop iteration
    // follows (the process may still wait for its workers a while).
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

// An unchanged cursor is not applied again, which saves creating a GdkCursor on every mouse move.
void CGtkShell::SetCursor(E_UICURSOR eCursor)
{
    if (eCursor == m_eCursor) return;
    m_eCursor = eCursor;
    ApplyCursor();
}

// Does nothing before the area is realized; OnRealize applies the stored cursor then.
void CGtkShell::ApplyCursor()
{
    GdkWindow* w = m_pArea != nullptr ? gtk_widget_get_window(m_pArea) : nullptr;
    if (w == nullptr) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(w), CursorName(m_eCursor));
    gdk_window_set_cursor(w, cursor);  // null (no such cursor): the parent's, an arrow
    if (cursor != nullptr) g_object_unref(cursor);
}

// Falls back first to the primary monitor, then to monitor 0, then to a fixed 1024x768 area.
RECT CGtkShell::GetWorkArea() const
{
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return RECT{0, 0, 1024, 768};
    // The monitor the window is on; before it is mapped, the one under its centre.
    GdkWindow* w = m_pWindow != nullptr ? gtk_widget_get_window(m_pWindow) : nullptr;
    GdkMonitor* monitor = w != nullptr
                              ? gdk_display_get_monitor_at_window(display, w)
                              : gdk_display_get_monitor_at_point(display, (m_rc.left + m_rc.right) / 2,
                                                                 (m_rc.top + m_rc.bottom) / 2);
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return RECT{0, 0, 1024, 768};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

void CGtkShell::Show(bool bShow, bool bActivate)
{
    if (m_pWindow == nullptr) return;
    if (!bShow) {
        gtk_widget_hide(m_pWindow);
        return;
    }
    // Decides whether mapping the window also gives it the keyboard focus.
    gtk_window_set_focus_on_map(GTK_WINDOW(m_pWindow), bActivate ? TRUE : FALSE);
    gtk_widget_show(m_pWindow);
    // The window is moved again once shown, so that it sits at m_rc.
    gtk_window_move(GTK_WINDOW(m_pWindow), m_rc.left, m_rc.top);
    m_bMinimized = false;
    m_pBridge->OnChanged();
    if (bActivate) {
        gtk_window_present(GTK_WINDOW(m_pWindow));
        // Keys and the input method follow the drawing area's focus.
        gtk_widget_grab_focus(m_pArea);
    }
}

bool CGtkShell::IsVisible() const { return m_pWindow != nullptr && gtk_widget_get_visible(m_pWindow); }

// The size change is worked out before m_rc is overwritten. m_rc is updated even when no window
// exists, and the shape is rebuilt only when the width or height changes.
void CGtkShell::SetRect(const RECT& rcScreen)
{
    bool resized = RectWidth(rcScreen) != RectWidth(m_rc) || RectHeight(rcScreen) != RectHeight(m_rc);
    m_rc = rcScreen;
    if (m_pWindow == nullptr) return;
    gtk_window_move(GTK_WINDOW(m_pWindow), rcScreen.left, rcScreen.top);
    if (resized) {
        gtk_window_resize(GTK_WINDOW(m_pWindow), RectWidth(rcScreen), RectHeight(rcScreen));
        ApplyShape();
    }
}

void CGtkShell::Minimize()
{
    m_bMinimized = true;
    if (m_pWindow != nullptr) gtk_window_iconify(GTK_WINDOW(m_pWindow));
}

// m_rcRestore is saved only on the first call, so maximizing twice still restores the rect from
// before the first call.
void CGtkShell::Maximize(const RECT& rcWorkArea)
{
    if (!m_bMaximized) m_rcRestore = m_rc;
    m_bMaximized = true;
    m_bMinimized = false;
    SetRect(rcWorkArea);
}

// Deiconifies only when Minimize was called; a maximized window goes back to m_rcRestore through
// SetRect.
void CGtkShell::Restore()
{
    if (m_pWindow != nullptr && m_bMinimized) gtk_window_deiconify(GTK_WINDOW(m_pWindow));
    m_bMinimized = false;
    if (m_bMaximized) {
        m_bMaximized = false;
        SetRect(m_rcRestore);
    }
}

void CGtkShell::SetModal(bool bModal)
{
    if (m_pWindow != nullptr) gtk_window_set_modal(GTK_WINDOW(m_pWindow), bModal ? TRUE : FALSE);
}

// Empty rects are dropped. Any other repaint also marks the accessible tree as changed, because
// the bridge reads the same state that is drawn.
void CGtkShell::Invalidate(const RECT& rc)
{
    if (m_pArea == nullptr || RectIsEmpty(rc)) return;
    // What is drawn is what the accessible tree says.
    m_pBridge->OnChanged();
    gtk_widget_queue_draw_area(m_pArea, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
}

void CGtkShell::UpdateNow()
{
    if (m_pArea == nullptr) return;
    GdkWindow* w = gtk_widget_get_window(m_pArea);
    if (w == nullptr) return;
    // The only GTK 3 call that paints synchronously; its replacement (frame
    // clock) would wait for the next frame.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(w, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Uses button 1 and the time of the last button, motion or key event, which the window manager
// needs in order to accept the drag.
void CGtkShell::BeginMoveDrag(POINT ptScreen)
{
    if (m_pWindow == nullptr) return;
    gtk_window_begin_move_drag(GTK_WINDOW(m_pWindow), 1, ptScreen.x, ptScreen.y, m_nLastEventTime);
}

void CGtkShell::SetRoundCorner(int cx, int cy)
{
    m_szRound = SIZE{cx, cy};
    ApplyShape();
}

// Clears the shape when the corner size or the window size is not positive. Otherwise it fills a
// 1-bit mask with four quarter-ellipses joined by straight edges and makes that mask the window's
// shape.
void CGtkShell::ApplyShape()
{
    if (m_pWindow == nullptr) return;
    int w = RectWidth(m_rc), h = RectHeight(m_rc);
    if (m_szRound.cx <= 0 || m_szRound.cy <= 0 || w <= 0 || h <= 0) {
        gtk_widget_shape_combine_region(m_pWindow, nullptr);
        return;
    }
    // The corner size is the size of the ellipse that rounds each corner.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
    cairo_t* cr = cairo_create(mask);
    // For example, a corner size of 20x10 gives rx 10 and ry 5; on a 200x100 window the top-right
    // arc is centred at (190, 5).
    double rx = m_szRound.cx / 2.0, ry = m_szRound.cy / 2.0;
    cairo_new_path(cr);
    // Scales a unit circle into the ellipse. save and restore limit the scale to this arc, and
    // cairo joins each arc to the previous point with a straight line.
    auto corner = [&](double cx, double cy, double a0, double a1) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a1);
        cairo_restore(cr);
    };
    corner(w - rx, ry, -G_PI / 2, 0);
    corner(w - rx, h - ry, 0, G_PI / 2);
    corner(rx, h - ry, G_PI / 2, G_PI);
    corner(rx, ry, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    gtk_widget_shape_combine_region(m_pWindow, region);
    cairo_region_destroy(region);
    cairo_surface_destroy(mask);
}

void CGtkShell::SetIcon(const std::wstring& sPngPath)
{
    if (m_pWindow == nullptr) return;
    // The icon and its 2x variant, when there is one, so that the window
    // system picks the size it shows; a missing icon file leaves its default.
    GList* icons = nullptr;
    // The second path comes from HighResolutionName; each file that fails to load is skipped and
    // its error is freed.
    for (const std::wstring& path : {sPngPath, HighResolutionName(sPngPath)}) {
        GError* err = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(WideToUtf8(path).c_str(), &err);
        if (pixbuf != nullptr)
            icons = g_list_append(icons, pixbuf);
        else if (err != nullptr)
            g_error_free(err);
    }
    if (icons == nullptr) return;
    // The window takes its own references, so the list and the pixbufs loaded here are released
    // right after.
    gtk_window_set_icon_list(GTK_WINDOW(m_pWindow), icons);
    g_list_free_full(icons, g_object_unref);
}

void CGtkShell::SetTitle(const std::wstring& sTitle)
{
    if (m_pWindow != nullptr) gtk_window_set_title(GTK_WINDOW(m_pWindow), WideToUtf8(sTitle).c_str());
}

void CGtkShell::SetRole(const std::wstring& sRole)
{
    if (m_pWindow != nullptr) gtk_window_set_role(GTK_WINDOW(m_pWindow), WideToUtf8(sRole).c_str());
}

// An inactive call leaves the input method's last caret location unchanged.
void CGtkShell::SetImeArea(bool bActive, const RECT& rcCaret)
{
    if (m_pIm == nullptr || !bActive) return;
    GdkRectangle r{rcCaret.left, rcCaret.top, RectWidth(rcCaret), RectHeight(rcCaret)};
    gtk_im_context_set_cursor_location(m_pIm, &r);
}

// An empty clip draws nothing. Otherwise the clip rect is filled white, then handed to the sink to
// paint. Returning TRUE ends the draw signal here.
gboolean CGtkShell::OnDraw(GtkWidget*, cairo_t* cr, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return TRUE;
    RECT rc{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
    // GTK hands a context in layout units whose target has the window's scale
    // as device scale: text and 2x pictures land on device pixels.
    CCairoRender render(cr, gtk_widget_get_scale_factor(shell->m_pArea));
    render.FillRect(rc, 0xFFFFFFFF);
    shell->m_pSink->OnShellPaint(render, rc);
    return TRUE;
}

// Only plain presses and releases of button 1 reach the sink. A press first takes the keyboard
// focus for the area. Coordinates are truncated to whole pixels.
gboolean CGtkShell::OnButton(GtkWidget*, GdkEventButton* ev, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    shell->m_nLastEventTime = ev->time;
    // Double and triple presses follow plain presses; they add nothing here.
    if (ev->button != 1 || (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)) return TRUE;
    if (ev->type == GDK_BUTTON_PRESS) gtk_widget_grab_focus(shell->m_pArea);
    POINT pt{static_cast<int>(ev->x), static_cast<int>(ev->y)};
    POINT scr{static_cast<int>(ev->x_root), static_cast<int>(ev->y_root)};
    // The sink may destroy this shell; nothing of it is used afterwards.
    shell->m_pSink->OnShellMouse(ev->type == GDK_BUTTON_PRESS ? WM_LBUTTONDOWN : WM_LBUTTONUP, pt, scr, 0);
    return TRUE;
}

gboolean CGtkShell::OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    shell->m_nLastEventTime = ev->time;
    shell->m_pSink->OnShellMouse(WM_MOUSEMOVE, POINT{static_cast<int>(ev->x), static_cast<int>(ev->y)},
                                 POINT{static_cast<int>(ev->x_root), static_cast<int>(ev->y_root)}, 0);
    return TRUE;
}

gboolean CGtkShell::OnLeave(GtkWidget*, GdkEventCrossing* ev, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    shell->m_pSink->OnShellMouse(WM_MOUSELEAVE, POINT{static_cast<int>(ev->x), static_cast<int>(ev->y)},
                                 POINT{static_cast<int>(ev->x_root), static_cast<int>(ev->y_root)}, 0);
    return TRUE;
}

// Each notch up is 120 and each notch down is -120. Smooth scrolling keeps only the sign of
// delta_y, so delta_y -0.3 gives 120. Horizontal scrolling gives 0 and is dropped.
gboolean CGtkShell::OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer self)
{
    int delta = 0;
    if (ev->direction == GDK_SCROLL_UP)
        delta = 120;
    else if (ev->direction == GDK_SCROLL_DOWN)
        delta = -120;
    else if (ev->direction == GDK_SCROLL_SMOOTH)
        delta = ev->delta_y < 0 ? 120 : (ev->delta_y > 0 ? -120 : 0);
    if (delta == 0) return TRUE;
    auto* shell = static_cast<CGtkShell*>(self);
    shell->m_pSink->OnShellMouse(WM_MOUSEWHEEL, POINT{static_cast<int>(ev->x), static_cast<int>(ev->y)},
                                 POINT{static_cast<int>(ev->x_root), static_cast<int>(ev->y_root)}, delta);
    return TRUE;
}

// Presses that map to a virtual key go to the sink as keys. Everything else, all releases
// included, goes to the input method, whose answer tells GTK whether the key was used.
gboolean CGtkShell::OnKey(GtkWidget*, GdkEventKey* ev, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    shell->m_nLastEventTime = ev->time;
    if (ev->type == GDK_KEY_PRESS) {
        UINT mods = KeyModifiers(ev->state);
        UINT vk = KeyToVk(ev->keyval);
        // Ctrl+letter is a command key (Ctrl+A, Ctrl+C, ...), never text.
        guint upper = gdk_keyval_to_upper(ev->keyval);
        // For example, Ctrl+c has keyval c, which becomes C in upper case, so vk is 'C'.
        if (vk == 0 && (mods & MK_CONTROL) && upper >= GDK_KEY_A && upper <= GDK_KEY_Z)
            vk = static_cast<UINT>('A' + (upper - GDK_KEY_A));
        // Alt+F4 asks to close, as a window manager does for windows it
        // manages; where one runs it takes the keys before they reach us.
        if (vk == VK_F4 && (mods & MK_ALT)) {
            shell->m_pSink->OnShellCloseRequest();
            return TRUE;
        }
        if (vk != 0) {
            // The sink may destroy the shell; the copied flag tells whether the shell may still be
            // touched afterwards.
            std::shared_ptr<bool> alive = shell->m_pAlive;
            shell->m_pSink->OnShellKey(vk, mods);
            // The space bar is a key (it clicks a focused button) and text too.
            if (vk != VK_SPACE || !*alive || shell->m_pIm == nullptr) return TRUE;
        }
    }
    // Printable keys go through the input method, which commits text.
    return gtk_im_context_filter_keypress(shell->m_pIm, ev);
}

// Returns FALSE so that GTK's own focus handling still runs. The bridge is told only when the sink
// has left the shell alive.
gboolean CGtkShell::OnFocus(GtkWidget*, GdkEventFocus* ev, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    if (ev->in)
        gtk_im_context_focus_in(shell->m_pIm);
    else
        gtk_im_context_focus_out(shell->m_pIm);
    std::shared_ptr<bool> alive = shell->m_pAlive;
    shell->m_pSink->OnShellFocus(ev->in != 0);
    if (*alive && shell->m_pBridge != nullptr) shell->m_pBridge->OnFocus(ev->in != 0);
    return FALSE;
}

// TRUE stops GTK from destroying the window; closing is left to the sink.
gboolean CGtkShell::OnDelete(GtkWidget*, GdkEvent*, gpointer self)
{
    static_cast<CGtkShell*>(self)->m_pSink->OnShellCloseRequest();
    return TRUE;
}

// The position comes from the window and the size from the event. The sink and the shape hear only
// of size changes. FALSE lets GTK's own handling of the event run too.
gboolean CGtkShell::OnConfigure(GtkWidget*, GdkEventConfigure* ev, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(shell->m_pWindow), &x, &y);
    bool resized = ev->width != RectWidth(shell->m_rc) || ev->height != RectHeight(shell->m_rc);
    shell->m_rc = RECT{x, y, x + ev->width, y + ev->height};
    if (resized) {
        shell->ApplyShape();
        shell->m_pSink->OnShellSize(ev->width, ev->height);
    }
    return FALSE;
}

// Runs once the area has a GdkWindow, which both the input method and the cursor need.
void CGtkShell::OnRealize(GtkWidget* widget, gpointer self)
{
    auto* shell = static_cast<CGtkShell*>(self);
    gtk_im_context_set_client_window(shell->m_pIm, gtk_widget_get_window(widget));
    // Set even for the arrow: the window must not inherit another pointer
    // (a bare X server's root window shows a cross).
    shell->ApplyCursor();
}

// Null text is passed to the sink as an empty string.
void CGtkShell::OnCommit(GtkIMContext*, const gchar* text, gpointer self)
{
    static_cast<CGtkShell*>(self)->m_pSink->OnShellChar(Utf8ToWide(text != nullptr ? text : ""));
}
