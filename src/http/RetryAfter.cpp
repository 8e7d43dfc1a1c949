/*
 * Turns a Retry-After header value into a wait of whole seconds. A value of digits only is read as
 * a count of seconds. Any other value is read as a date by the getdate entry of the CurlApi that
 * Curl() returns, and the wait is counted from `now`. Surrounding spaces and tabs are trimmed
 * first, and every result is held between zero and kLongestRetryAfter.
 */
#include "http/RetryAfter.h"

#include "http/CurlApi.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace whois {

namespace {

// Strips only spaces and tabs, so a value made entirely of blanks comes back empty and the caller
// returns nothing.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now)
{
    value = Trim(value);
    if (value.empty()) {
        return std::nullopt;
    }
    // A sign, a decimal point or an inner space fails this test and sends the text to date
    // parsing. For example, "120" gives 120 s, while "90000" is cut to 86400 s.
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long long seconds = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Digits beyond any integer ask for longer than the longest wait anyway.
        if (error == std::errc::result_out_of_range || seconds > kLongestRetryAfter.count()) {
            return kLongestRetryAfter;
        }
        return std::chrono::seconds{seconds};
    }
    const std::string text(value);
    const CurlApi* curl = Curl();
    if (curl == nullptr) {
        return std::nullopt;
    }
    // getdate gives -1 for text it cannot read as a date.
    const time_t at = curl->getdate(text.c_str(), nullptr);
    if (at == -1) {
        return std::nullopt;
    }
    // Counted in whole seconds: a far date would overflow the clock's finer unit.
    const std::chrono::sys_seconds nowSeconds = std::chrono::floor<std::chrono::seconds>(now);
    const long long from = nowSeconds.time_since_epoch().count();
    // For example, if now is 1000 and the date is 900, the wait is 0; a date of 1030 gives 30.
    if (at <= from) {
        return std::chrono::seconds{0};
    }
    if (at > from + kLongestRetryAfter.count()) {
        return kLongestRetryAfter;
    }
    return std::chrono::seconds{at - from};
}

} // namespace whois
