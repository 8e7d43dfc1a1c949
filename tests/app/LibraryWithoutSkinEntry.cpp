// A shared library that is not the skin engine: it loads, but has no entry point of the
// engine's.
extern "C" __attribute__((visibility("default"))) int NotTheSkinEntry()
{
    return 0;
}
