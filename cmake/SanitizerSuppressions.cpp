// Sanitizer suppressions of the system libraries that are not instrumented
// (fonts, GTK, D-Bus, the accessibility libraries), linked into every test executable and, in sanitizer
// builds, into the installer: none of them hides a finding in our own code.

// ThreadSanitizer reads these at start-up. Pango loads the font configuration
// on its own "[pango] FcInit" thread and hands it over with GLib's futex-based
// locks, which ThreadSanitizer cannot see in the uninstrumented system
// libraries; only races inside those libraries are silenced. GDBus (GIO) and
// libdbus run their own threads for the accessibility bus, synchronised the
// same invisible way.
extern "C" __attribute__((used)) const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\n"
           "race:g_str_has_suffix\n"
           "race:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libgdk-3.so\n"
           "race:libgtk-3.so\n"
           "race:libgio-2.0.so\n"
           "race:libdbus-1.so\n"
           "race:libatspi.so\n"
           "race:libatk-bridge-2.0.so\n"
           // GObject's type system takes its own locks in an order the
           // checker reports as inverted (seen in a GTK window's start-up).
           "deadlock:libgobject-2.0.so\n"
           "deadlock:libglib-2.0.so\n";
}

// LeakSanitizer reads these at exit: the font, GTK and D-Bus libraries keep
// process-wide caches that they never free.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgtk-3.so\n"
           "leak:libX11.so\n"
           "leak:libdbus-1.so\n";
}
