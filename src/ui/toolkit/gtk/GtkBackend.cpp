// CGtkBackend: GLib main-loop iteration, idle draining of posted messages,
// GLib timeouts, monitor work area and the native folder chooser.
#include "ui/toolkit/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "core/TextHelpers.h"
#include "ui/toolkit/cairo/CairoRenderDevice.h"
#include "ui/toolkit/gtk/GtkShell.h"

namespace {

struct TTimerData {
    std::function<void()> fn;
};

gboolean OnTimeout(gpointer data)
{
    // GLib holds a reference on the source while this runs, so the data stays
    // valid even if the handler removes the timer.
    static_cast<TTimerData*>(data)->fn();
    return G_SOURCE_CONTINUE;
}

void FreeTimer(gpointer data) { delete static_cast<TTimerData*>(data); }

gboolean OnDrainIdle(gpointer data)
{
    static_cast<std::atomic<bool>*>(data)->store(false);
    RunPostedMessageDrain();
    return G_SOURCE_REMOVE;
}

IUIBackend* MakeGtkBackend()
{
    // Everything is drawn with cairo; no window needs OpenGL. Without this,
    // GDK may probe GL on the X display, which on a machine without a GPU
    // maps the software renderer (some 50 MiB of libraries) into the process.
    g_setenv("GDK_GL", "disable", FALSE);
    if (gtk_init_check(nullptr, nullptr)) return new CGtkBackend(true);
    // An invisible window would wait forever for input nobody can give:
    // without a display, creating a window fails instead.
    std::fprintf(stderr, "toolkit: no display could be opened (is DISPLAY set?); windows cannot be shown\n");
    return new CGtkBackend(false);
}

}  // namespace

bool UseGtkBackend() { return SetUIBackendFactory(&MakeGtkBackend); }

std::unique_ptr<IWindowShell> CGtkBackend::CreateShell(IWindowShellSink* pSink)
{
    if (!m_bDisplay) return nullptr;
    return std::make_unique<CGtkShell>(pSink);
}

void CGtkBackend::Iterate(bool bBlock) { g_main_context_iteration(nullptr, bBlock ? TRUE : FALSE); }

void CGtkBackend::Wake()
{
    // g_idle_add is safe from any thread and wakes the main context; one
    // pending drain is enough however many messages arrive meanwhile.
    if (!m_bDrainScheduled.exchange(true)) g_idle_add(OnDrainIdle, &m_bDrainScheduled);
    g_main_context_wakeup(nullptr);
}

uintptr_t CGtkBackend::AddTimer(UINT uElapse, std::function<void()> fn)
{
    auto* data = new TTimerData{std::move(fn)};
    return g_timeout_add_full(G_PRIORITY_DEFAULT, uElapse, OnTimeout, data, FreeTimer);
}

void CGtkBackend::RemoveTimer(uintptr_t id)
{
    if (id != 0) g_source_remove(static_cast<guint>(id));
}

RECT CGtkBackend::GetWorkArea()
{
    GdkDisplay* display = m_bDisplay ? gdk_display_get_default() : nullptr;
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return RECT{0, 0, 1024, 768};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

std::wstring CGtkBackend::PickFolder(IWindowShell* pOwner, const std::wstring& sTitle)
{
    if (!m_bDisplay) return std::wstring();
    auto* shell = dynamic_cast<CGtkShell*>(pOwner);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        WideToUtf8(sTitle).c_str(), shell != nullptr ? shell->GetGtkWindow() : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    std::wstring result;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // Only folders with a local file-system path count.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            result = Utf8ToWide(name);
            g_free(name);
        }
    }
    g_object_unref(chooser);
    while (result.size() > 1 && result.back() == L'/') result.pop_back();
    return result;
}

void CGtkBackend::SetClipboardText(const std::wstring& sText)
{
    if (!m_bDisplay) return;
    std::string text = WideToUtf8(sText);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                           static_cast<gint>(text.size()));
}

std::wstring CGtkBackend::GetClipboardText()
{
    if (!m_bDisplay) return std::wstring();
    // Waits (running the main loop) for the owner of the clipboard to answer.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (text == nullptr) return std::wstring();
    std::wstring result = Utf8ToWide(text);
    g_free(text);
    return result;
}

IUIRenderDevice& CGtkBackend::GetRenderDevice() { return CCairoRenderDevice::Instance(); }

int CGtkBackend::GetWindowScale()
{
    GdkDisplay* display = m_bDisplay ? gdk_display_get_default() : nullptr;
    if (display == nullptr) return 1;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    return scale < 1 ? 1 : scale;
}
