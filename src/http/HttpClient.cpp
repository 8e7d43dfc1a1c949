/*
 * Runs HTTPS GETs on an EventLoop through curl's multi-socket interface. Get stores a Transfer in
 * transfers_, checks the URL, configures an easy handle and adds it to the multi handle. Curl asks
 * for socket watches through OnSocket and for its single timer through OnTimer. The loop's
 * callbacks return through Act, which drives curl and passes finished transfers to FinishDone.
 * Deliver removes a transfer, frees its curl handles and calls its done. A request that fails
 * before reaching curl is delivered by a zero timer instead, so done never runs inside Get.
 */
#include "http/HttpClient.h"

#include "http/CurlApi.h"

#include "http/CurlFailure.h"
#include "http/RetryAfter.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/socket.h>

namespace whois {

namespace {

using Clock = std::chrono::steady_clock;

// This is given as both the allowed protocols and the allowed redirect protocols, so no other
// scheme is fetched, even after a redirect.
constexpr const char* kOnlyHttps = "https";

CURLM* Multi(void* multi)
{
    return static_cast<CURLM*>(multi);
}

// The scheme and host of `url`, both empty when it does not parse.
std::pair<std::string, std::string> SchemeAndHost(const std::string& url)
{
    std::pair<std::string, std::string> parts;
    CURLU* parsed = Curl()->url();
    if (parsed == nullptr) {
        return parts;
    }
    // CURLU_NON_SUPPORT_SCHEME lets a URL with any scheme parse, so a non-HTTPS URL gives NotHttps
    // rather than InvalidUrl.
    if (Curl()->url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
        CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (Curl()->url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            Curl()->url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            parts = {scheme, host};
        }
        Curl()->free(scheme);
        Curl()->free(host);
    }
    Curl()->url_cleanup(parsed);
    return parts;
}

bool IsHttps(std::string_view scheme)
{
    // OR-ing 0x20 lowers an ASCII letter, so "HTTPS" and "Https" pass, while "http" and "httpsx"
    // fail on the length.
    return scheme.size() == 5 && (scheme[0] | 0x20) == 'h' && (scheme[1] | 0x20) == 't' &&
           (scheme[2] | 0x20) == 't' && (scheme[3] | 0x20) == 'p' && (scheme[4] | 0x20) == 's';
}

} // namespace

// Holds the state of one request from Get to Deliver. Curl keeps its address as private and
// callback data, so it must not move; the unique_ptr in transfers_ gives it a fixed place.
struct HttpClient::Transfer {
    RequestId id = 0;
    HttpRequest request;
    Done done;
    HttpResponse response;
    Clock::time_point started = Clock::now();
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // Curl writes its error text here. The buffer starts zeroed, so an empty first byte means curl
    // gave no text.
    std::array<char, CURL_ERROR_SIZE> error{};
    bool tooLarge = false;
    // Set for a request that failed before reaching curl: its delivery is this timer.
    std::optional<EventLoop::TimerId> failTimer;

    // The address rule's bookkeeping: the hop being made (each redirect is one), the
    // connections refused and opened on it, a reused one refused, and whether the first hop
    // was made to a private address.
    long hop = 0;
    int refusedOnHop = 0;
    int openedOnHop = 0;
    bool refusedReused = false;
    bool firstHopPrivate = false;

    // Whether the rule lets this hop reach an address that is `addressPrivate`.
    bool MayReach(bool addressPrivate)
    {
        // Curl's redirect count tells which hop is under way. When it moves on, the per-hop counts
        // start again at zero. Under PublicAfterFirstHop, hop 0 may go anywhere, and later hops
        // may reach private addresses only if the first one did.
        long redirects = 0;
        Curl()->easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
        if (redirects != hop) {
            hop = redirects;
            refusedOnHop = openedOnHop = 0;
        }
        switch (request.addressRule) {
        case AddressRule::Any:
            return true;
        case AddressRule::PublicOnly:
            return !addressPrivate;
        case AddressRule::PublicAfterFirstHop:
            return hop == 0 || firstHopPrivate || !addressPrivate;
        }
        // Reached only with a rule value outside the enumerators, which is then treated like
        // PublicOnly.
        return !addressPrivate;
    }

    bool RefusedEveryAddress() const
    {
        // Under PublicOnly, a name with only private IPv4 and IPv6 addresses ends its hop with 2
        // refused and 0 opened, which gives true.
        return refusedReused || (refusedOnHop > 0 && openedOnHop == 0);
    }

    // A new connection: refused before any packet leaves when the rule forbids its address.
    static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address)
    {
        auto& transfer = *static_cast<Transfer*>(self);
        // Only sockets of purpose CURLSOCKTYPE_IPCXN are checked against the rule.
        if (purpose == CURLSOCKTYPE_IPCXN &&
            !transfer.MayReach(IsPrivateAddress(address->addr, address->addrlen))) {
            ++transfer.refusedOnHop;
            return CURL_SOCKET_BAD;
        }
        ++transfer.openedOnHop;
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    // Every connection, a reused one too, before the request goes out on it.
    static int OnPrerequest(void* self, char* peerAddress, char* /*localAddress*/, int /*peerPort*/,
                            int /*localPort*/)
    {
        auto& transfer = *static_cast<Transfer*>(self);
        // This also sees the peer of a reused connection, which never passes through OnOpenSocket.
        const bool addressPrivate = IsPrivateAddress(std::string_view(peerAddress));
        if (!transfer.MayReach(addressPrivate)) {
            transfer.refusedReused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        // The first hop's verdict is recorded here, where the address actually used is known. It
        // then decides what later hops may reach under PublicAfterFirstHop.
        if (transfer.hop == 0) {
            transfer.firstHopPrivate = addressPrivate;
        }
        return CURL_PREREQFUNC_OK;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        std::string& body = transfer.response.body;
        // The body never grows past maxBodyBytes, so this subtraction cannot wrap. With a 10-byte
        // cap, 6 bytes held and a 7-byte chunk, 4 bytes are kept, tooLarge is set and the error
        // return stops the transfer.
        const std::size_t room = transfer.request.maxBodyBytes - body.size();
        if (length > room) {
            body.append(data, room);
            transfer.tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        body.append(data, length);
        return length;
    }
};

HttpClient::HttpClient(EventLoop& loop) : loop_(loop) {}

// The transport and its TLS library start with the first request, so a program that never
// asks over HTTPS pays nothing for them.
void HttpClient::StartTransport()
{
    // Later calls, and a curl that could not be loaded, leave multi_ as it is; Get then fails the
    // request.
    if (multi_ != nullptr || Curl() == nullptr) {
        return;
    }
    multi_ = Curl()->multi_init();
    if (multi_ == nullptr) {
        return;
    }
    Curl()->multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &HttpClient::OnSocket);
    Curl()->multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, this);
    Curl()->multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &HttpClient::OnTimer);
    Curl()->multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, this);
}

HttpClient::~HttpClient()
{
    *alive_ = false;
    // Transfers are dropped first, so their easy handles leave the multi handle before
    // multi_cleanup.
    for (auto& [id, transfer] : transfers_) {
        Drop(*transfer);
    }
    transfers_.clear();
    if (multi_ != nullptr) {
        Curl()->multi_cleanup(Multi(multi_));
    }
    for (const auto& [socket, watch] : watches_) {
        loop_.Unwatch(watch);
    }
    if (timer_) {
        loop_.CancelTimer(*timer_);
    }
}

HttpClient::RequestId HttpClient::Get(HttpRequest request, Done done)
{
    StartTransport();
    const RequestId id = nextId_++;
    auto owned = std::make_unique<Transfer>();
    Transfer& transfer = *owned;
    transfer.id = id;
    transfer.request = std::move(request);
    transfer.done = std::move(done);
    // The transfer is stored before any check, so that Fail's timer and Deliver can find it by id.
    transfers_.emplace(id, std::move(owned));

    if (multi_ == nullptr) {
        Fail(transfer, HttpFailure::Other, "libcurl could not be loaded");
        return id;
    }
    const auto [scheme, host] = SchemeAndHost(transfer.request.url);
    if (scheme.empty()) {
        Fail(transfer, HttpFailure::InvalidUrl, "the URL does not parse: " + transfer.request.url);
        return id;
    }
    if (!IsHttps(scheme)) {
        Fail(transfer, HttpFailure::NotHttps, "only https is allowed, not " + scheme);
        return id;
    }
    transfer.easy = Curl()->easy_init();
    if (transfer.easy == nullptr) {
        Fail(transfer, HttpFailure::Other, "the transfer could not be set up");
        return id;
    }

    const HttpRequest& r = transfer.request;
    CURL* easy = transfer.easy;
    for (const std::string& line : r.headers) {
        // A line that slist_append cannot add is left out, and the list built so far is kept.
        if (curl_slist* more = Curl()->slist_append(transfer.headers, line.c_str())) {
            transfer.headers = more;
        }
    }
    Curl()->easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    Curl()->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    Curl()->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kOnlyHttps);
    Curl()->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kOnlyHttps);
    // A maxRedirects of 0 turns following off, so a redirect response comes back as it is.
    Curl()->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.maxRedirects > 0 ? 1L : 0L);
    Curl()->easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(r.maxRedirects));
    Curl()->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl()->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!r.caFile.empty()) {
        Curl()->easy_setopt(easy, CURLOPT_CAINFO, r.caFile.c_str());
        // When a CA file is given, the CA path is cleared so that only that file is trusted.
        Curl()->easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    Curl()->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                        static_cast<long>(r.connectTimeout.count()));
    Curl()->easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.totalTimeout.count()));
    Curl()->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBodyBytes));
    // An empty string makes curl offer every encoding it supports and decode the body, so the cap
    // in OnBody counts decoded bytes.
    Curl()->easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    Curl()->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (!r.userAgent.empty()) {
        Curl()->easy_setopt(easy, CURLOPT_USERAGENT, r.userAgent.c_str());
    }
    Curl()->easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    Curl()->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    Curl()->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    Curl()->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error.data());
    // CURLOPT_PRIVATE lets FinishDone find the Transfer from a finished easy handle.
    Curl()->easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    if (r.addressRule != AddressRule::Any) {
        Curl()->easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
        Curl()->easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
        Curl()->easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnPrerequest);
        Curl()->easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    }

    // Adding asks for a zero timer through OnTimer; the transfer starts when the loop runs it.
    if (Curl()->multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
        // Fail just frees the easy handle, since it never joined the multi handle.
        Fail(transfer, HttpFailure::Other, "the transfer could not be started");
    }
    return id;
}

void HttpClient::Cancel(RequestId id)
{
    const auto found = transfers_.find(id);
    if (found == transfers_.end()) {
        return;
    }
    // The transfer is moved out of the map before Drop. A cancelled request's done is never
    // called.
    const std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers_.erase(found);
    Drop(*transfer);
}

void HttpClient::Drop(Transfer& transfer)
{
    // This also stops the pending delivery of a request that failed before reaching curl.
    if (transfer.failTimer) {
        loop_.CancelTimer(*transfer.failTimer);
    }
    if (transfer.easy != nullptr) {
        Curl()->multi_remove_handle(Multi(multi_), transfer.easy);
        Curl()->easy_cleanup(transfer.easy);
        transfer.easy = nullptr;
    }
    Curl()->slist_free_all(transfer.headers);
    transfer.headers = nullptr;
}

void HttpClient::Fail(Transfer& transfer, HttpFailure failure, std::string detail)
{
    // In every call the easy handle, if there is one, is outside the multi handle, so freeing it
    // is enough.
    if (transfer.easy != nullptr) {
        Curl()->easy_cleanup(transfer.easy);
        transfer.easy = nullptr;
    }
    transfer.response.failure = failure;
    transfer.response.detail = std::move(detail);
    transfer.response.effectiveUrl = transfer.request.url;
    const RequestId id = transfer.id;
    // The lookup by id makes the timer do nothing if the request is gone by the time it fires.
    transfer.failTimer = loop_.StartTimer(std::chrono::milliseconds{0}, [this, id] {
        const auto found = transfers_.find(id);
        if (found != transfers_.end()) {
            found->second->failTimer.reset();
            Deliver(id);
        }
    });
}

int HttpClient::OnSocket(void* /*easy*/, int socket, int what, void* client, void* /*socketData*/)
{
    auto& self = *static_cast<HttpClient*>(client);
    const auto found = self.watches_.find(socket);
    // Each call replaces the socket's old watch, so both a change of interest and a removal begin
    // by unwatching it.
    if (found != self.watches_.end()) {
        self.loop_.Unwatch(found->second);
        self.watches_.erase(found);
    }
    if (what == CURL_POLL_REMOVE) {
        return 0;
    }
    const unsigned interest = ((what & CURL_POLL_IN) != 0 ? EventLoop::kReadable : 0u) |
                              ((what & CURL_POLL_OUT) != 0 ? EventLoop::kWritable : 0u);
    HttpClient* const owner = &self;
    self.watches_[socket] = self.loop_.Watch(socket, interest, [owner, socket](unsigned seen) {
        const int flags = ((seen & EventLoop::kReadable) != 0 ? CURL_CSELECT_IN : 0) |
                          ((seen & EventLoop::kWritable) != 0 ? CURL_CSELECT_OUT : 0);
        owner->Act(socket, flags);
    });
    return 0;
}

int HttpClient::OnTimer(void* /*multi*/, long timeoutMs, void* client)
{
    auto& self = *static_cast<HttpClient*>(client);
    if (self.timer_) {
        self.loop_.CancelTimer(*self.timer_);
        self.timer_.reset();
    }
    // A negative timeout means curl wants no timer, so only the cancel above takes effect.
    if (timeoutMs < 0) {
        return 0;
    }
    HttpClient* const owner = &self;
    self.timer_ = self.loop_.StartTimer(std::chrono::milliseconds{timeoutMs}, [owner] {
        owner->timer_.reset();
        owner->Act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
}

void HttpClient::Act(int socket, int flags)
{
    int running = 0;
    Curl()->multi_socket_action(Multi(multi_), socket, flags, &running);
    // Every action, on a socket or the timer, is followed by collecting finished transfers.
    FinishDone();
}

void HttpClient::FinishDone()
{
    // Collected first, because a `done` may cancel a transfer whose message is still queued.
    std::vector<std::pair<RequestId, CURLcode>> finished;
    int left = 0;
    while (CURLMsg* message = Curl()->multi_info_read(Multi(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        Transfer* transfer = nullptr;
        Curl()->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer != nullptr) {
            // Ids are kept rather than pointers, so a transfer cancelled by an earlier done is
            // skipped below instead of being used after it was freed.
            finished.emplace_back(transfer->id, message->data.result);
        }
    }

    const std::shared_ptr<bool> alive = alive_;
    for (const auto& [id, code] : finished) {
        const auto found = transfers_.find(id);
        if (found == transfers_.end()) {
            continue;
        }
        Transfer& transfer = *found->second;
        CURL* easy = transfer.easy;
        HttpResponse& response = transfer.response;

        long verifyResult = 0;
        curl_off_t handshakeMicros = 0;
        char* effectiveUrl = nullptr;
        char* contentType = nullptr;
        char* peerAddress = nullptr;
        Curl()->easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        // An APPCONNECT time above zero means the TLS handshake finished; FailureFromCurl uses
        // this to split the two time-outs.
        Curl()->easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &handshakeMicros);
        Curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        Curl()->easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
        Curl()->easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
        Curl()->easy_getinfo(easy, CURLINFO_PRIMARY_IP, &peerAddress);
        response.peerAddress = peerAddress != nullptr ? peerAddress : "";
        response.effectiveUrl = effectiveUrl != nullptr ? effectiveUrl : transfer.request.url;
        response.host = SchemeAndHost(response.effectiveUrl).second;
        response.contentType = contentType != nullptr ? contentType : "";
        curl_header* retryAfter = nullptr;
        if (Curl()->easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &retryAfter) ==
            CURLHE_OK) {
            response.retryAfter =
                ParseRetryAfter(retryAfter->value, std::chrono::system_clock::now());
        }
        if (code != CURLE_OK) {
            // Order matters: an oversized body comes before the address rule, and both come before
            // curl's own code for the stop.
            response.failure = transfer.tooLarge ? HttpFailure::TooLarge
                               : transfer.RefusedEveryAddress()
                                   ? HttpFailure::PrivateAddress
                                   : FailureFromCurl(code, verifyResult, transfer.error.data(),
                                                     handshakeMicros > 0);
            // Curl's error buffer is used when it holds text; otherwise the generic text for the
            // code is used.
            response.detail =
                transfer.error[0] != '\0' ? transfer.error.data() : Curl()->easy_strerror(code);
        }
        Deliver(id);
        // If a done destroyed the client, its members are gone, so the loop stops at once. The
        // local copy of alive keeps the flag readable.
        if (!*alive) {
            return;
        }
    }
}

void HttpClient::Deliver(RequestId id)
{
    const auto found = transfers_.find(id);
    // The transfer leaves the map and curl before done runs, so done may call Get or Cancel.
    const std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers_.erase(found);
    Drop(*transfer);
    transfer->response.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer->started);
    Done done = std::move(transfer->done);
    HttpResponse response = std::move(transfer->response);
    if (done) {
        done(std::move(response));
    }
}

} // namespace whois
