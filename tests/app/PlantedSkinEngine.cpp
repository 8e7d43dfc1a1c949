// A library someone else put where the skin engine is written: it has the engine's entry
// point and, once loaded, creates the file named by WHOIS_PLANTED_MARKER to show it ran.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void RecordThatItRan()
{
    if (const char* marker = std::getenv("WHOIS_PLANTED_MARKER")) {
        if (std::FILE* file = std::fopen(marker, "w")) {
            std::fclose(file);
        }
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int SkinH_AttachEx(const char*, const char*)
{
    return 1;
}
