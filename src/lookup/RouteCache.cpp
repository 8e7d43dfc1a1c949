#include "lookup/RouteCache.h"

#include "files/CacheDirectory.h"
#include "files/FileLock.h"
#include "files/ReplaceFile.h"
#include "text/TextOperations.h"

#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace whois {
namespace {

// Far more than any real cache holds; a larger file is not ours and is ignored.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
// Another copy holds the lock for one read and write of a small file; waiting longer than
// this means it is stuck, and the update is left out.
constexpr std::chrono::milliseconds kLockWait{2000};

struct Entry {
    RememberedRoute route;
    std::int64_t stored; // seconds since the epoch
};

constexpr std::string_view kWhoisKind = "whois";
constexpr std::string_view kRdapKind = "rdap";

using Entries = std::map<std::string, Entry>;

bool IsPlainName(const std::string& text)
{
    return !text.empty() && text.size() <= 253 &&
           text.find_first_of("\t\r\n /") == std::string::npos;
}

// The entry of one "tld<TAB>whois<TAB>server<TAB>seconds" or "tld<TAB>rdap<TAB>-<TAB>seconds"
// line; nothing for a line of another form.
std::optional<std::pair<std::string, Entry>> ParseLine(std::string_view line)
{
    const std::vector<Text> fields = SplitText(line, "\t");
    if (fields.size() != 4) {
        return std::nullopt;
    }
    std::string_view seconds = fields[3];
    while (!seconds.empty() && std::isspace(static_cast<unsigned char>(seconds.front())) != 0) {
        seconds.remove_prefix(1);
    }
    Entry entry{{}, 0};
    const auto [end, error] =
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), entry.stored);
    if (error != std::errc() || !IsPlainName(fields[0])) {
        return std::nullopt;
    }
    if (fields[1] == kRdapKind) {
        entry.route = RememberedRoute{RememberedRoute::Kind::RdapFirst, {}};
    } else if (fields[1] == kWhoisKind && IsPlainName(fields[2])) {
        entry.route = RememberedRoute{RememberedRoute::Kind::Port43, fields[2]};
    } else {
        return std::nullopt;
    }
    return std::make_pair(fields[0], std::move(entry));
}

// Reads the lines above; anything else in the file is skipped. Only a regular file is read,
// never through a link and never blocking on a FIFO.
Entries Load(const std::string& file)
{
    Entries entries;
    const std::string text = ReadRegularFile(file, kMaxFileBytes).value_or(std::string());
    for (const Text& line : SplitText(text, "\n")) {
        if (auto entry = ParseLine(line)) {
            entries[entry->first] = std::move(entry->second);
        }
    }
    return entries;
}

void Store(const std::string& file, const Entries& entries)
{
    std::string text;
    for (const auto& [tld, entry] : entries) {
        const bool rdap = entry.route.kind == RememberedRoute::Kind::RdapFirst;
        text += tld + '\t' + std::string(rdap ? kRdapKind : kWhoisKind) + '\t' +
                (rdap ? std::string("-") : entry.route.server) + '\t' +
                std::to_string(entry.stored) + '\n';
    }
    ReplaceFile(file, text);
}

} // namespace

RouteCache::RouteCache(std::string file, std::function<Clock::time_point()> now)
    : file_(std::move(file)), now_(std::move(now))
{
}

std::optional<RememberedRoute> RouteCache::RouteFor(const std::string& tld) const
{
    if (file_.empty()) {
        return std::nullopt;
    }
    const Entries entries = Load(file_);
    const auto found = entries.find(tld);
    if (found == entries.end()) {
        return std::nullopt;
    }
    const auto stored = Clock::time_point(std::chrono::seconds(found->second.stored));
    const auto age = now_() - stored;
    if (age < Clock::duration::zero() || age >= kLifetime) {
        return std::nullopt;
    }
    return found->second.route;
}

void RouteCache::Remember(const std::string& tld, const RememberedRoute& route)
{
    if (IsPlainName(tld) &&
        (route.kind == RememberedRoute::Kind::RdapFirst || IsPlainName(route.server))) {
        Update(tld, &route);
    }
}

void RouteCache::Forget(const std::string& tld)
{
    Update(tld, nullptr);
}

void RouteCache::Update(const std::string& tld, const RememberedRoute* route)
{
    if (file_.empty()) {
        return;
    }
    // Read, merge and replace in turn with other copies, so that none drops another's entry.
    const FileLock lock(file_ + ".lock", kLockWait);
    if (!lock.Held()) {
        return;
    }
    Entries entries = Load(file_);
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
    std::erase_if(entries, [now](const auto& item) {
        return now - item.second.stored >=
               std::chrono::duration_cast<std::chrono::seconds>(kLifetime).count();
    });
    if (route != nullptr) {
        entries[tld] = Entry{*route, now};
    } else if (entries.erase(tld) == 0) {
        return;
    }
    Store(file_, entries);
}

std::string RouteCache::DefaultFile(const std::string& name)
{
    const auto directory = CacheDirectory();
    return directory ? (*directory / name).string() : std::string();
}

} // namespace whois
