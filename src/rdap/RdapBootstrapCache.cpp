/*
 * Keeps downloaded RDAP bootstrap files, one JSON file per registry, and two stamp files per
 * registry in a cache directory. LoadCached returns the cached file when it parses and is no older
 * than the built-in one; otherwise it returns the built-in one. LoadDirectory starts from the
 * built-in overrides and puts each registry's loaded file into the directory. StoreRefreshed
 * checks a download against the clock, the file in use and its entry count before replacing the
 * cached file. NoteRefreshed and NoteRefreshFailed write the stamps that RefreshState reads back.
 */
#include "rdap/RdapBootstrapCache.h"

#include "files/CacheDirectory.h"
#include "rdap/BuiltInRdapData.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace whois {
namespace {

// Far beyond any real bootstrap file (IANA's largest is under 100 KiB).
constexpr std::size_t kMaxCachedFile = 8 * 1024 * 1024;
// A stamp is a decimal count of seconds and a newline, so it fits well within this bound.
constexpr std::size_t kMaxStamp = 64;

// Reads the form the Note methods write: "42\n" gives 42 seconds after the epoch. A leading '-' is
// accepted. An empty text, a space or any trailing character gives nothing.
std::optional<std::chrono::sys_seconds> ParseStamp(std::string_view text)
{
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

// Flooring to whole seconds matches the precision of the stamps and of PublicationTime.
std::chrono::sys_seconds Seconds(std::chrono::system_clock::time_point time)
{
    return std::chrono::floor<std::chrono::seconds>(time);
}

} // namespace

RdapBootstrapCache::RdapBootstrapCache(std::filesystem::path directory)
    : directory_(std::move(directory))
{
}

// There is no cache when no cache directory is known.
std::optional<RdapBootstrapCache> RdapBootstrapCache::Default()
{
    auto base = CacheDirectory();
    if (!base) {
        return std::nullopt;
    }
    return RdapBootstrapCache(*base / "rdap");
}

std::filesystem::path RdapBootstrapCache::FilePath(RdapRegistry registry) const
{
    return directory_ / (std::string(RdapRegistryName(registry)) + ".json");
}

std::filesystem::path RdapBootstrapCache::StampPath(RdapRegistry registry,
                                                    std::string_view kind) const
{
    // For example, the registry's name followed by ".refreshed" or ".failed".
    return directory_ / (std::string(RdapRegistryName(registry)) + "." + std::string(kind));
}

RdapBootstrap RdapBootstrapCache::LoadCached(RdapRegistry registry) const
{
    const RdapBootstrap& builtIn = BuiltInBootstrap(registry);
    const auto bytes = ReadRegularFile(FilePath(registry), kMaxCachedFile);
    if (!bytes) {
        return builtIn;
    }
    auto cached = RdapBootstrap::Parse(registry, *bytes);
    // A cached file published exactly when the built-in one was is kept.
    if (!cached || cached->PublicationTime() < builtIn.PublicationTime()) {
        return builtIn;
    }
    return std::move(*cached);
}

RdapDirectory RdapBootstrapCache::LoadDirectory() const
{
    RdapDirectory directory(BuiltInOverrides());
    for (const RdapRegistry registry : kRdapRegistries) {
        directory.Replace(LoadCached(registry));
    }
    return directory;
}

ReplaceResult RdapBootstrapCache::StoreRefreshed(RdapRegistry registry, std::string_view bytes,
                                                 std::chrono::system_clock::time_point now) const
{
    const std::string name(RdapRegistryName(registry));
    const auto fresh = RdapBootstrap::Parse(registry, bytes);
    if (!fresh) {
        return {false, "not an RDAP bootstrap file for " + name};
    }
    // A publication may lead the clock by kRdapLargestPublicationLead and no more.
    const std::chrono::sys_seconds latest = Seconds(now) + kRdapLargestPublicationLead;
    if (fresh->PublicationTime() > latest) {
        return {false, "the " + name + " file claims to be published " + fresh->Publication() +
                           ", more than a day ahead of the clock"};
    }
    // This may be the built-in file when nothing usable is cached.
    const RdapBootstrap inUse = LoadCached(registry);
    // A file in use dated beyond the lead (kept before it was checked) is no measure of age.
    const RdapBootstrap& reference =
        inUse.PublicationTime() > latest ? BuiltInBootstrap(registry) : inUse;
    // An equal publication passes, so the same file may be stored again.
    if (fresh->PublicationTime() < reference.PublicationTime()) {
        return {false, "the " + name + " file published " + fresh->Publication() +
                           " is older than the one in use, published " + reference.Publication()};
    }
    // An emptied or gutted file would switch RDAP off for what it leaves out.
    if (fresh->EntryCount() * 2 < inUse.EntryCount()) {
        return {false, "the " + name + " file serves " + std::to_string(fresh->EntryCount()) +
                           " entries, fewer than half of the " +
                           std::to_string(inUse.EntryCount()) + " of the one in use"};
    }
    return ReplaceFile(FilePath(registry), bytes);
}

RdapRefreshState RdapBootstrapCache::RefreshState(RdapRegistry registry) const
{
    RdapRefreshState state;
    if (const auto text = ReadRegularFile(StampPath(registry, "refreshed"), kMaxStamp)) {
        // A stamp that is missing or malformed leaves its time empty.
        state.lastRefreshed = ParseStamp(*text);
    }
    if (const auto text = ReadRegularFile(StampPath(registry, "failed"), kMaxStamp)) {
        state.lastFailed = ParseStamp(*text);
    }
    return state;
}

bool RdapBootstrapCache::RefreshDue(RdapRegistry registry,
                                    std::chrono::system_clock::time_point now) const
{
    // The stamps are compared at whole-second precision.
    return RdapRefreshDue(RefreshState(registry), Seconds(now));
}

ReplaceResult RdapBootstrapCache::NoteRefreshed(RdapRegistry registry,
                                                std::chrono::system_clock::time_point now) const
{
    return ReplaceFile(StampPath(registry, "refreshed"),
                       std::to_string(Seconds(now).time_since_epoch().count()) + "\n");
}

ReplaceResult RdapBootstrapCache::NoteRefreshFailed(RdapRegistry registry,
                                                    std::chrono::system_clock::time_point now) const
{
    return ReplaceFile(StampPath(registry, "failed"),
                       std::to_string(Seconds(now).time_since_epoch().count()) + "\n");
}

} // namespace whois
