#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The peak resident memory of this process (KiB), from VmHWM: the peak of its own memory
// since it started. getrusage's figure is not that: it counts the memory of the process that
// started this one, as this one had it before it loaded its program.
inline long PeakResidentKiB()
{
    long peak = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                peak = std::strtol(line + 6, nullptr, 10);
                break;
            }
        }
        std::fclose(status);
    }
    return peak;
}

// Prints when the first window is up (CLOCK_MONOTONIC, nanoseconds) and the peak resident
// memory so far, for scripts/bench-startup.py.
inline void ReportWindowShown()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("shown %lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                PeakResidentKiB());
    std::fflush(stdout);
}
