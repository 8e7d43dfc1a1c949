#pragma once

#include "servers/ServerFacts.h"

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

namespace whois {

struct AnswerVerdict {
    Verdict verdict = Verdict::Answered;
    std::optional<std::chrono::seconds> wait; // a limited answer's stated wait, when it states one

    friend bool operator==(const AnswerVerdict&, const AnswerVerdict&) = default;
};

// What `utf8Answer` is, by the texts it holds at the start of a line (after spaces and
// comment marks): `serverTexts` on any line, `anyServerTexts` only on lines before the first
// record field ("Name: value"), so that a record's legal text never gives it a verdict. A
// limit outweighs a no-match. An answer with neither is a record. Never fails.
AnswerVerdict ClassifyAnswer(std::string_view utf8Answer, std::span<const AnswerText> serverTexts,
                             std::span<const AnswerText> anyServerTexts);

// The same with the texts of `server` (nullptr for an unknown server) and the built-in table's
// texts for any server.
AnswerVerdict ClassifyAnswer(std::string_view utf8Answer, const ServerFacts* server);

} // namespace whois
