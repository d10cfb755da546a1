// A small library of the platform tests, loaded at run time: one exported
// function that returns a known value, and one that is not exported.
extern "C" __declspec(dllexport) int TarnwickTestLibraryValue() { return 4711; }

extern "C" int TarnwickTestLibraryHidden() { return 1; }
