// The lookup over loopback: how soon a referral is followed, and whether a long run of
// lookups leaves memory or descriptors behind. The whois servers run in a child process, so
// they add nothing to this process's memory and descriptors.
#include "lookup/Lookup.h"
#include "net/PollEventLoop.h"
#include "net/TcpClient.h"

#include <benchmark/benchmark.h>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace whois {
namespace {

using namespace std::chrono_literals;

constexpr char kRegistry[] = "com.whois-servers.net";
constexpr char kRegistrar[] = "whois.registrar.test";

// Both times in a report are taken with this clock in the same child process, so their difference
// is a delay in nanoseconds.
std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Forty filler lines, then the referral line naming kRegistrar, then a closing line, all with CRLF
// endings.
std::string RegistryAnswer()
{
    std::string answer;
    for (int line = 0; line < 40; ++line) {
        answer += "   Field " + std::to_string(line) + ": value of a typical registry answer\r\n";
    }
    return answer + "   Registrar WHOIS Server: " + kRegistrar + "\r\n>>> Last update <<<\r\n";
}

// Sixty filler lines with no referral line.
std::string RegistrarAnswer()
{
    std::string answer;
    for (int line = 0; line < 60; ++line) {
        answer += "Registrant Field " + std::to_string(line) + ": registrar's answer\r\n";
    }
    return answer;
}

// Returns a listening TCP socket, or -1 when bind or listen fails. Port 0 lets the kernel pick a
// free port.
int Listen(const char* address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t PortOf(int fd)
{
    sockaddr_in where{};
    socklen_t length = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    return ntohs(where.sin_port);
}

// Reads a request line, answers and closes. Returns when the request line arrived and when
// the answer's last byte went out.
std::array<std::int64_t, 2> Serve(int listener, const std::string& answer)
{
    // Blocks until the lookup connects. A failed accept returns both times as zero.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::array<std::int64_t, 2> times{0, 0};
    if (fd < 0) {
        return times;
    }
    char buffer[512];
    std::string request;
    // Reads until a newline arrives, or until the peer closes or an error occurs. times[0] is
    // taken in every case.
    while (request.find('\n') == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    times[0] = MonotonicNanoseconds();
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    // Taken once send has handed the last byte to the kernel, not when the client has read it.
    times[1] = MonotonicNanoseconds();
    ::shutdown(fd, SHUT_WR);
    // Shutting down the write side ends the answer for the client. The loop then waits for the
    // client to close, so close runs with no unread data that could turn it into a reset.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    return times;
}

// A registry and a registrar in a child process. After every follow-up it reports, through a
// pipe, the registry's last byte and the registrar's request arrival.
class ServerProcess {
  public:
    ServerProcess()
    {
        // The registry gets an ephemeral port on 127.0.0.1. The registrar then binds that same
        // port on 127.0.0.2.
        const int registry = Listen("127.0.0.1", 0);
        port_ = PortOf(registry);
        const int registrar = Listen("127.0.0.2", port_);
        int pipeFds[2];
        if (registry < 0 || registrar < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
            std::abort();
        }
        // The child serves the registry and then the registrar, in that fixed order, forever. Each
        // lookup must therefore connect to the registry first and to the registrar second.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeFds[0]);
            const std::string first = RegistryAnswer();
            const std::string second = RegistrarAnswer();
            for (;;) {
                const auto registryTimes = Serve(registry, first);
                const auto registrarTimes = Serve(registrar, second);
                const std::int64_t report[2] = {registryTimes[1], registrarTimes[0]};
                // A short write, as when the parent has closed the read end, ends the child.
                if (::write(pipeFds[1], report, sizeof report) != sizeof report) {
                    ::_exit(0);
                }
            }
        }
        ::close(registry);
        ::close(registrar);
        ::close(pipeFds[1]);
        reports_ = pipeFds[0];
    }

    // The child never leaves its loop on its own, so it is killed and then reaped.
    ~ServerProcess()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(reports_);
    }

    std::uint16_t Port() const { return port_; }

    // Nanoseconds from the registry's last byte to the follow-up request at the registrar.
    std::int64_t NextFollowUpDelay() const
    {
        std::int64_t report[2] = {0, 0};
        if (::read(reports_, report, sizeof report) != sizeof report) {
            return -1;
        }
        return report[1] - report[0];
    }

  private:
    pid_t pid_ = -1;
    int reports_ = -1;
    std::uint16_t port_ = 0;
};

// Calls done before Resolve returns, with one IPv4 address, so no request is ever pending and
// Cancel has nothing to do.
class LoopbackResolver : public Resolver {
  public:
    RequestId Resolve(const Text& host, Callback done) override
    {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        ::inet_pton(AF_INET, host == kRegistry ? "127.0.0.1" : "127.0.0.2", &peer.sin_addr);
        ResolveResult result;
        result.addresses.resize(1);
        std::memcpy(&result.addresses[0].address, &peer, sizeof peer);
        result.addresses[0].length = sizeof peer;
        done(std::move(result));
        return 0;
    }
    void Cancel(RequestId) override {}
};

// Each result written counts one answer and starts a follow-up. After the registry's answer, that
// follow-up is the lookup at the registrar.
class Boxes : public LookupBoxes {
  public:
    Lookup* lookup = nullptr;
    std::string server;
    int answers = 0;

    Text ReadQueryBox() const override { return "www.example.com"; }
    void WriteServerBox(const std::string& text) override { server = text; }
    void WriteResultBox(const std::string&) override
    {
        ++answers;
        lookup->StartFollowUp();
    }
};

// One process-wide lookup, as the program has.
struct Fixture {
    ServerProcess servers;
    PollEventLoop loop;
    LoopbackResolver resolver;
    TcpClient client{loop, resolver};
    LookupState state;
    Boxes boxes;
    Lookup lookup{state, client, boxes, loop, Limits()};

    Fixture() { boxes.lookup = &lookup; }

    Lookup::Limits Limits() const
    {
        Lookup::Limits limits;
        limits.whoisPort = servers.Port();
        return limits;
    }

    // A full lookup writes two results, the registry's and the registrar's. The benchmarks treat
    // false as a lookup that did not finish within five seconds.
    bool LookUpOnce()
    {
        const int before = boxes.answers;
        lookup.RunQuery();
        return loop.RunUntil([&] { return boxes.answers == before + 2; }, 5s);
    }
};

// A function-local static, built on first use, so both benchmarks share one lookup and one child
// process. Its destructor kills the child at exit.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Each iteration's manual time is only the child's measured gap between the registry's last byte
// and the registrar's request, not the whole lookup.
void BM_FollowUpDelay(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        if (!fixture.LookUpOnce()) {
            state.SkipWithError("a lookup did not finish");
            return;
        }
        state.SetIterationTime(static_cast<double>(fixture.servers.NextFollowUpDelay()) / 1e9);
    }
}
BENCHMARK(BM_FollowUpDelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// The second field of statm is resident pages. For example, 3000 pages of 4096 bytes give 3000 *
// 4096 / 1024 = 12000 KiB.
std::size_t ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

// The directory iterator holds a descriptor of its own while counting, so every count includes one
// extra descriptor. It appears in both the before and after counts and cancels out of the growth.
std::size_t OpenDescriptors()
{
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(
        std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
}

void BM_RepeatedLookups(benchmark::State& state)
{
    const int lookups = static_cast<int>(state.range(0));
    Fixture& fixture = Shared();
    // Three hundred warm-up lookups run first so that what settles early is not counted as growth.
    // Their failures are ignored, but each report is still read to keep the pipe in step.
    for (int warm = 0; warm < 300; ++warm) {
        fixture.LookUpOnce();
        fixture.servers.NextFollowUpDelay();
    }
    const std::size_t residentBefore = ResidentKiB();
    const std::size_t descriptorsBefore = OpenDescriptors();
    for (auto _ : state) {
        for (int lookup = 0; lookup < lookups; ++lookup) {
            if (!fixture.LookUpOnce()) {
                state.SkipWithError("a lookup did not finish");
                return;
            }
            fixture.servers.NextFollowUpDelay();
        }
    }
    state.counters["rss_kib_before"] = static_cast<double>(residentBefore);
    state.counters["rss_kib_growth"] =
        static_cast<double>(ResidentKiB()) - static_cast<double>(residentBefore);
    state.counters["fds_before"] = static_cast<double>(descriptorsBefore);
    state.counters["fds_growth"] =
        static_cast<double>(OpenDescriptors()) - static_cast<double>(descriptorsBefore);
    // Watch and timer counts are read after all lookups have finished.
    state.counters["loop_watches"] = static_cast<double>(fixture.loop.WatchCount());
    state.counters["loop_timers"] = static_cast<double>(fixture.loop.TimerCount());
}
// Iterations(1) runs the Arg count of lookups exactly once, so the counters describe one run of
// 1000 or 3000 lookups.
BENCHMARK(BM_RepeatedLookups)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace whois

BENCHMARK_MAIN();
