// Drives the record readers with arbitrary bytes as a whois answer and as an RDAP answer: no
// crash, sanitizer report or runaway time, and records whose texts are UTF-8 (a strict JSON
// dump would throw otherwise), whose dates, name servers and status codes have their one
// shape, and that merge with themselves unchanged.
#include "records/RdapRecord.h"
#include "records/WhoisRecord.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace whois;

void Require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

bool IsUtcDate(const std::string& date)
{
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (date.empty()) {
        return true;
    }
    if (date.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool digit = date[i] >= '0' && date[i] <= '9';
        if (kShape[i] == 'd' ? !digit : date[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

bool IsLowerHost(const std::string& host)
{
    return host.find('.') != std::string::npos && host.back() != '.' &&
           std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                      c == '.';
           });
}

void Check(const Record& record)
{
    const std::string text = RecordJson(record).dump(); // throws on bytes that are not UTF-8
    Require(text == RecordJsonText(record));
    Require(MergeRecords(record, record) == record);
    Require(MergeRecords(Record{}, record) == record);
    if (const auto* domain = std::get_if<DomainRecord>(&record)) {
        Require(IsUtcDate(domain->created) && IsUtcDate(domain->updated) &&
                IsUtcDate(domain->expires));
        Require(std::all_of(domain->nameServers.begin(), domain->nameServers.end(), IsLowerHost));
        Require(std::all_of(domain->status.begin(), domain->status.end(), [](const auto& code) {
            return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            });
        }));
        Require(domain->domain.empty() || domain->domain.back() != '.');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(bytes), size);
    // Servers whose rows or date forms are their own, chosen without taking input bytes.
    static constexpr std::array<std::string_view, 5> kServers = {
        "whois.example", "whois.nic.fr", "whois.jprs.jp", "whois.iana.org", "whois.hkirc.hk"};
    WhoisAnswerHints hints{std::string(kServers[size % kServers.size()]), std::nullopt};
    if (size % 3 == 0) {
        hints.utcOffsetMinutes = 540;
    }
    Check(RecordFromWhoisText(answer, hints));
    Check(RecordFromRdap(answer));
    return 0;
}
