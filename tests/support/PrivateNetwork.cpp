#include "support/PrivateNetwork.h"

#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace whois::test {
namespace {

bool SetAddress(int fd, const char* interface, unsigned long request, const char* address)
{
    ifreq change{};
    std::strncpy(change.ifr_name, interface, IFNAMSIZ - 1);
    sockaddr_in value{};
    value.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address, &value.sin_addr) != 1) {
        return false;
    }
    std::memcpy(&change.ifr_addr, &value, sizeof value);
    return ::ioctl(fd, request, &change) == 0;
}

// Brings the namespace's loopback interface up (the kernel gives it 127.0.0.1 and ::1) and
// makes 203.0.113.0/24 local on it.
bool SetUpLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq flags{};
    std::strncpy(flags.ifr_name, "lo", IFNAMSIZ - 1);
    bool ready = ::ioctl(fd, SIOCGIFFLAGS, &flags) == 0;
    flags.ifr_flags = static_cast<short>(flags.ifr_flags | IFF_UP);
    ready = ready && ::ioctl(fd, SIOCSIFFLAGS, &flags) == 0 &&
            SetAddress(fd, "lo:1", SIOCSIFADDR, "203.0.113.1") &&
            SetAddress(fd, "lo:1", SIOCSIFNETMASK, "255.255.255.0");
    ::close(fd);
    return ready;
}

} // namespace

bool RunInPrivateNetwork(const std::function<void()>& body)
{
    bool ran = false;
    // A namespace belongs to the thread that makes it; the test's own thread keeps its own.
    std::thread worker([&] {
        if (::unshare(CLONE_NEWNET) != 0 || !SetUpLoopback()) {
            return;
        }
        ran = true;
        body();
    });
    worker.join();
    return ran;
}

} // namespace whois::test
