/*
 * Runs an HTTPS/1.1 server for tests. The constructor loads the certificate, binds an ephemeral
 * port and starts an accept thread, which hands each accepted non-blocking socket to a worker
 * thread of its own. A worker completes the TLS handshake. For each request it reads the head,
 * drops any body, picks the next scripted reply for the target, records the request and writes the
 * reply, and it loops while the client keeps the connection. mutex_ guards the scripts, counters
 * and records that test and worker threads share, and changed_ wakes waiters when a request
 * arrives or a connection closes. Each wait is capped by the lifetime deadline and ended early by
 * one byte that the destructor writes to the stop pipe.
 */
#include "support/LoopbackHttpsServer.h"

#include "support/WaitUnlessStopped.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <mutex>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace whois::test {

namespace {

// Size of each filler write for an endless reply.
constexpr std::size_t kFillerChunk = 16 * 1024;
// A head that is still incomplete once this many bytes are buffered ends the connection.
constexpr std::size_t kMaxHead = 64 * 1024;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Setting bit 0x20 on both sides folds ASCII letters to lower case: 'C' (0x43) and 'c' (0x63)
    // both become 0x63.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    // Unlisted codes still get a reason phrase, so the status line keeps its three parts.
    default:
        return "Status";
    }
}

// A request head: the request line, then header lines, up to the blank line.
HttpsRequestRecord ParseHead(std::string_view head)
{
    HttpsRequestRecord record;
    const auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // For "GET /domain/x HTTP/1.1" this gives method GET and target /domain/x; with no space the
    // whole line becomes the method and target stays empty.
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    record.method = std::string(requestLine.substr(0, firstSpace));
    if (firstSpace != std::string_view::npos) {
        record.target =
            std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    }
    // Header lines start after the request line's CRLF; a head of a single line has none.
    std::size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        auto end = head.find("\r\n", at);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        const std::string_view line = head.substr(at, end - at);
        const auto colon = line.find(':');
        // Lines without a colon are skipped; names and values are trimmed, and repeated names are
        // all kept in order.
        if (colon != std::string_view::npos) {
            record.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                        std::string(Trim(line.substr(colon + 1))));
        }
        at = end + 2;
    }
    return record;
}

void IgnoreBrokenPipes()
{
    // A client that goes mid-reply would otherwise end the test process with SIGPIPE.
    static std::once_flag once;
    // call_once changes the handler once per process, however many servers are built.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

HttpsReply Respond(int status, std::string body, std::string contentType)
{
    HttpsReply reply;
    reply.status = status;
    reply.body = std::move(body);
    // An empty contentType leaves the header out, as the default 404 built in the constructor
    // does.
    if (!contentType.empty()) {
        reply.headers.emplace_back("Content-Type", std::move(contentType));
    }
    return reply;
}

HttpsReply RedirectTo(std::string location, int status)
{
    HttpsReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

HttpsReply TooManyRequests(std::string retryAfter)
{
    HttpsReply reply = Respond(429, "slow down\n", "text/plain");
    reply.headers.emplace_back("Retry-After", std::move(retryAfter));
    return reply;
}

std::string HttpsRequestRecord::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualNoCase(key, name)) {
            return value;
        }
    }
    return {};
}

LoopbackHttpsServer::LoopbackHttpsServer(const ServerCertificate& certificate,
                                         std::chrono::seconds lifetime, const char* bindAddress)
    : end_(Clock::now() + lifetime), others_(Respond(404, {}, {}))
{
    // end_ was fixed in the initializer, so the lifetime counts from construction.
    IgnoreBrokenPipes();
    context_ = SSL_CTX_new(TLS_server_method());
    // Any failure here returns with listener_ still -1, so Listening() is false and no thread is
    // started.
    if (context_ == nullptr ||
        SSL_CTX_use_certificate_chain_file(context_, certificate.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, certificate.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        return;
    }
    // Partial writes let SSL_write return the count it took, which WriteAll then skips past; the
    // moving-buffer mode lets a retried write start at a different address.
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    // The port stays 0, so bind picks an ephemeral port that getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (::inet_pton(AF_INET, bindAddress, &address.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    // Started last, once the listener and the stop pipe are ready.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    // The byte is never read, so the stop pipe stays readable and every wait in every thread, now
    // or later, sees it.
    if (stopPipe_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(stopPipe_[1], &byte, 1);
    }
    // The acceptor is joined first because it appends to workers_; after that join the list no
    // longer changes.
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
    for (const int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Freed only after every thread that uses the context has been joined.
    SSL_CTX_free(context_);
}

std::string LoopbackHttpsServer::Url(std::string_view target, std::string_view host) const
{
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(target);
}

void LoopbackHttpsServer::Serve(std::string target, std::vector<HttpsReply> replies)
{
    const std::lock_guard lock(mutex_);
    // Resets the position, so a replaced script starts again from its first reply.
    served_[target] = 0;
    scripts_[std::move(target)] = std::move(replies);
}

void LoopbackHttpsServer::ServeOthers(HttpsReply reply)
{
    const std::lock_guard lock(mutex_);
    others_ = std::move(reply);
}

std::vector<HttpsRequestRecord> LoopbackHttpsServer::Requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackHttpsServer::RequestCount() const
{
    const std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t LoopbackHttpsServer::ConnectionCount() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t LoopbackHttpsServer::OpenConnectionCount() const
{
    const std::lock_guard lock(mutex_);
    return open_;
}

bool LoopbackHttpsServer::WaitForRequests(std::size_t count,
                                          std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool LoopbackHttpsServer::WaitForNoOpenConnection(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return open_ == 0; });
}

HttpsReply LoopbackHttpsServer::NextReply(const std::string& target)
{
    const std::lock_guard lock(mutex_);
    // An exact match on path and query comes first, then the path with the query cut off at the
    // first '?'.
    auto found = scripts_.find(target);
    if (found == scripts_.end()) {
        found = scripts_.find(target.substr(0, target.find('?')));
    }
    if (found == scripts_.end() || found->second.empty()) {
        return others_;
    }
    // The count is kept under the matched key; with replies {A, B}, requests get A, then B, then B
    // for every later one.
    std::size_t& served = served_[found->first];
    const HttpsReply& reply = found->second[std::min(served, found->second.size() - 1)];
    ++served;
    return reply;
}

bool LoopbackHttpsServer::WaitFor(int fd, short events, Clock::time_point until) const
{
    // The lifetime deadline caps every wait.
    return WaitUnlessStopped(fd, events, stopPipe_[0], std::min(until, end_));
}

bool LoopbackHttpsServer::Stopping() const
{
    pollfd stop{stopPipe_[0], POLLIN, 0};
    // A zero poll timeout means this never blocks.
    return Clock::now() >= end_ || ::poll(&stop, 1, 0) != 0;
}

bool LoopbackHttpsServer::AwaitSsl(SSL* ssl, int fd, int result) const
{
    // Only WANT_READ and WANT_WRITE wait on the socket for a retry; a closed connection or any
    // other error gives false.
    switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
        return WaitFor(fd, POLLIN, end_);
    case SSL_ERROR_WANT_WRITE:
        return WaitFor(fd, POLLOUT, end_);
    default:
        return false;
    }
}

bool LoopbackHttpsServer::ReadSome(SSL* ssl, int fd, std::string& into) const
{
    char buffer[4096];
    for (;;) {
        // Returns after the first read that yields bytes; callers loop until they have enough.
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (!AwaitSsl(ssl, fd, got)) {
            return false;
        }
    }
}

bool LoopbackHttpsServer::WriteAll(SSL* ssl, int fd, std::string_view bytes) const
{
    while (!bytes.empty()) {
        const int sent = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (!AwaitSsl(ssl, fd, sent)) {
            return false;
        }
    }
    return true;
}

void LoopbackHttpsServer::AcceptLoop()
{
    // Ends on stop or when the lifetime passes; an accept that fails is skipped.
    while (WaitFor(listener_, POLLIN, end_)) {
        // Non-blocking sockets make OpenSSL calls return WANT_READ or WANT_WRITE, which AwaitSsl
        // turns into waits that also watch the stop pipe.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        // Replies go out in more than one record; Nagle would hold the later ones back.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The counters change under the lock, so each worker gets a distinct index.
        const std::lock_guard lock(mutex_);
        const std::size_t index = connections_++;
        ++open_;
        workers_.emplace_back([this, fd, index] { ServeConnection(fd, index); });
    }
}

void LoopbackHttpsServer::ServeConnection(int fd, std::size_t index)
{
    SSL* ssl = SSL_new(context_);
    // If the handshake fails, alive turns false and the request loop is skipped.
    bool alive = ssl != nullptr && SSL_set_fd(ssl, fd) == 1;
    while (alive) {
        const int result = SSL_accept(ssl);
        if (result == 1) {
            break;
        }
        alive = AwaitSsl(ssl, fd, result);
    }

    std::string received;
    bool cleanEnd = false;
    while (alive) {
        std::size_t headEnd = std::string::npos;
        // Bytes past the blank line, such as a pipelined request, stay in received for the next
        // turn.
        while (alive && (headEnd = received.find("\r\n\r\n")) == std::string::npos) {
            // Reading stops once kMaxHead bytes are buffered with no blank line.
            alive = received.size() < kMaxHead && ReadSome(ssl, fd, received);
        }
        if (!alive) {
            break;
        }
        HttpsRequestRecord record = ParseHead(std::string_view(received).substr(0, headEnd));
        record.connection = index;
        received.erase(0, headEnd + 4);
        // A request body, rare for these tests, is read and dropped.
        const std::string announced = record.Header("Content-Length");
        std::size_t bodyLength = 0;
        // A missing or unparsable Content-Length leaves bodyLength at 0.
        std::from_chars(announced.data(), announced.data() + announced.size(), bodyLength);
        while (alive && received.size() < bodyLength) {
            alive = ReadSome(ssl, fd, received);
        }
        if (!alive) {
            break;
        }
        received.erase(0, bodyLength);
        const bool clientCloses = EqualNoCase(record.Header("Connection"), "close");
        // The reply is taken before the record is published, so a test woken by WaitForRequests
        // finds the script already advanced.
        const HttpsReply reply = NextReply(record.target);
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(std::move(record));
        }
        changed_.notify_all();

        // A client that goes during the pause ends the connection at once.
        if (reply.delay.count() > 0 &&
            (WaitFor(fd, POLLRDHUP, Clock::now() + reply.delay) || Stopping())) {
            // Also reached when the pause ends because the server is stopping, which Stopping
            // tells apart from a plain end of the pause.
            break;
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                           std::string(Reason(reply.status)) + "\r\n";
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        // An endless reply has no length, so Connection: close tells the client that the body ends
        // with the connection.
        head += reply.endless ? "Connection: close\r\n"
                              : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "\r\n";
        // A 5-byte body sends 2 bytes, while Content-Length still says 5.
        const std::string_view body =
            reply.cutShort ? std::string_view(reply.body).substr(0, reply.body.size() / 2)
                           : std::string_view(reply.body);
        alive = WriteAll(ssl, fd, head + std::string(body));
        if (reply.endless) {
            const std::string filler(kFillerChunk, 'x');
            // Filler goes out until a write fails, because the client left or a stop or the
            // lifetime ended the wait.
            while (alive) {
                alive = WriteAll(ssl, fd, filler);
            }
        }
        // A keep-alive request goes round for the next head; a cut-short reply or a client's
        // Connection: close ends the connection here.
        if (reply.cutShort || clientCloses) {
            cleanEnd = !reply.cutShort;
            break;
        }
    }
    if (ssl != nullptr) {
        // close_notify goes out only when the client asked to close; a cut-short reply and every
        // failure end without it.
        if (cleanEnd) {
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }
    ::close(fd);
    // Clears the errors that failed OpenSSL calls left in this thread's error queue.
    ERR_clear_error();
    {
        const std::lock_guard lock(mutex_);
        --open_;
    }
    // Wakes WaitForNoOpenConnection.
    changed_.notify_all();
}

} // namespace whois::test
