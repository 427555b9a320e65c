// Leak reports of the system's font and bus libraries, which keep caches for
// the life of the process, are not ours: the widget tests ignore them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
