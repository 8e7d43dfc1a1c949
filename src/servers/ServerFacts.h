#pragma once

#include "encoding/AnswerToUtf8.h"
#include "naming/WhoisQuery.h"
#include "servers/AnswerPattern.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace whois {

// A limit a server publishes: at most `queries` in any `period`.
struct QueryLimit {
    unsigned queries = 0;
    std::chrono::seconds period{0};

    friend bool operator==(const QueryLimit&, const QueryLimit&) = default;
};

// Whose requests a template is for, by the language of the user's messages.
enum class LocaleCondition { Any, Japanese, NotJapanese };

// What to send a server instead of the bare request: `text` with "{query}" standing for the
// request and "{digits}" for an AS number's digits.
struct RequestTemplate {
    std::vector<QueryKind> kinds;
    LocaleCondition locale = LocaleCondition::Any;
    std::string text;
};

// What an answer is: a record (or anything not known to be otherwise), word that no object
// matches the request, or a refusal for the server's query limits.
enum class Verdict { Answered, NoMatch, Limited };

// A text that gives an answer its verdict.
struct AnswerText {
    Verdict verdict = Verdict::Answered;
    AnswerPattern pattern;
};

// What the program knows of one whois server.
struct ServerFacts {
    std::vector<std::string> hosts; // lower case; the first is the one the tables use
    std::vector<std::string> tlds;  // "<tld>.whois-servers.net" stands for this server
    std::optional<Charset> charset; // of its answers, where known
    std::vector<QueryLimit> publishedLimits;
    std::optional<std::chrono::minutes> dateUtcOffset; // of the dates in its answers, if not UTC
    std::vector<RequestTemplate> requests;             // the first that fits applies
    std::vector<AnswerText> answers;                   // its own texts
};

} // namespace whois
