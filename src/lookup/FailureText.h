#pragma once

#include "lookup/LookupFailure.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace whois {

// The languages failures are said in: the window's and the command line's.
enum class Language { Chinese, English };

// The bounds in force, which the words of a failure name.
struct FailureBounds {
    std::chrono::milliseconds nameLookup{10'000};
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds silence{10'000};
    std::chrono::milliseconds deadline{60'000};
    std::size_t answerBytes = std::size_t{4} << 20;
    std::chrono::milliseconds rdapConnect{10'000};
    std::chrono::milliseconds rdapTotal{20'000};
    std::size_t rdapBytes = std::size_t{4} << 20;
    int redirects = 5;
};

// The reason of `failure` in words, in UTF-8, on one line. Never empty.
std::string DescribeFailure(const ServerFailure& failure, Language language,
                            const FailureBounds& bounds);

// "server: reason" for each failure, one line each.
std::string FailureLines(const std::vector<ServerFailure>& failures, Language language,
                         const FailureBounds& bounds);

// The line that follows an answer cut short, in UTF-8; empty for a whole answer.
std::string DescribeCutShort(AnswerEnd end, Language language, const FailureBounds& bounds);

// The line before IANA's record for a top-level domain that has no whois or RDAP service.
std::string DescribeNoService(const std::string& tld, Language language);

// An RDAP failure's reason in words (used also for progress reports).
std::string DescribeHttpFailure(HttpFailure failure, Language language,
                                const FailureBounds& bounds);

} // namespace whois
