// A shared library with one export of its own and none of the effect
// library's: it loads, but the effect manager must not take it. (Linux
// exports every symbol by default; MinGW does so for a DLL that marks none.)
extern "C" int PlainLibraryValue() { return 7; }
