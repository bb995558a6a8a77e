// Built into the Qt programs of address-sanitized builds: LeakSanitizer reads these
// suppressions at exit. fontconfig keeps its caches for the life of the process, and Qt's
// font database holds on to them; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n";
}
