#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace whois::test {

// A name server on 127.0.0.1 for tests, over UDP on an ephemeral port. It answers A and AAAA
// questions from its table: the addresses of a known name (none: an answer without records),
// NXDOMAIN for any other name, nothing at all when silent. It counts the questions per name.
class LoopbackNameServer {
  public:
    struct Entry {
        std::vector<std::string> ipv4;
        std::vector<std::string> ipv6;
    };

    explicit LoopbackNameServer(std::map<std::string, Entry> names, bool silent = false)
        : names_(std::move(names)), silent_(silent)
    {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackNameServer()
    {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    LoopbackNameServer(const LoopbackNameServer&) = delete;
    LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

    // "127.0.0.1:<port>", as the resolver's settings take it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // The questions asked about `name`, A and AAAA together.
    int Questions(const std::string& name) const
    {
        const std::lock_guard lock(mutex_);
        const auto found = questions_.find(name);
        return found == questions_.end() ? 0 : found->second;
    }

  private:
    static constexpr std::uint16_t kTypeA = 1;
    static constexpr std::uint16_t kTypeAaaa = 28;

    void Serve()
    {
        while (!stop_) {
            pollfd ready{socket_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            unsigned char query[512];
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(socket_, query, sizeof query, 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 12) {
                continue;
            }
            const std::vector<unsigned char> answer = Answer(query, static_cast<std::size_t>(got));
            if (!answer.empty()) {
                ::sendto(socket_, answer.data(), answer.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), fromLength);
            }
        }
    }

    std::vector<unsigned char> Answer(const unsigned char* query, std::size_t size)
    {
        // The question: its name as labels, then its type and class.
        std::string name;
        std::size_t at = 12;
        while (at < size && query[at] != 0) {
            const std::size_t length = query[at];
            if (at + 1 + length > size) {
                return {};
            }
            name += (name.empty() ? "" : ".") +
                    std::string(reinterpret_cast<const char*>(query + at + 1), length);
            at += 1 + length;
        }
        if (at + 5 > size) {
            return {};
        }
        const std::size_t questionEnd = at + 5;
        const std::uint16_t type = static_cast<std::uint16_t>(query[at + 1] << 8 | query[at + 2]);
        {
            const std::lock_guard lock(mutex_);
            ++questions_[name];
        }
        if (silent_) {
            return {};
        }
        std::vector<unsigned char> answer(query, query + questionEnd);
        answer[2] = 0x81; // a response, recursion desired
        answer[3] = 0x80; // recursion available, no error
        answer[6] = answer[7] = answer[8] = answer[9] = answer[10] = answer[11] = 0;
        const auto entry = names_.find(name);
        if (entry == names_.end()) {
            answer[3] |= 3; // NXDOMAIN
            return answer;
        }
        const bool v4 = type == kTypeA;
        const std::vector<std::string>& addresses = v4 ? entry->second.ipv4 : entry->second.ipv6;
        if (type != kTypeA && type != kTypeAaaa) {
            return answer;
        }
        for (const std::string& text : addresses) {
            unsigned char bytes[16];
            ::inet_pton(v4 ? AF_INET : AF_INET6, text.c_str(), bytes);
            const unsigned char length = v4 ? 4 : 16;
            // The question's name by pointer, the type, class IN, a minute to live.
            const unsigned char record[] = {
                0xC0, 0x0C, 0, static_cast<unsigned char>(type), 0, 1, 0, 0, 0, 60, 0, length};
            answer.insert(answer.end(), record, record + sizeof record);
            answer.insert(answer.end(), bytes, bytes + length);
            ++answer[7];
        }
        return answer;
    }

    std::map<std::string, Entry> names_;
    bool silent_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, int> questions_;
    std::thread thread_;
};

} // namespace whois::test
