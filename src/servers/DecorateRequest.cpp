/*
 * Builds the line sent to a whois server. The server's first request template whose kinds include
 * the query's kind and whose locale condition fits has its placeholder replaced by the request.
 * Whether the user reads Japanese comes from the locale variables.
 */
#include "servers/DecorateRequest.h"

#include <algorithm>
#include <cstdlib>

namespace whois {
namespace {

bool LocaleFits(LocaleCondition condition, bool japaneseLocale)
{
    switch (condition) {
    case LocaleCondition::Any:
        return true;
    case LocaleCondition::Japanese:
        return japaneseLocale;
    case LocaleCondition::NotJapanese:
        return !japaneseLocale;
    }
    return false;
}

// "AS15169" gives "15169".
std::string_view AsDigits(std::string_view request)
{
    // The prefix is dropped, in either case, only when something follows it: "as15169" gives
    // "15169", while "AS" stays as it is.
    if (request.size() > 2 && (request[0] == 'A' || request[0] == 'a') &&
        (request[1] == 'S' || request[1] == 's')) {
        request.remove_prefix(2);
    }
    return request;
}

std::string Filled(std::string_view text, std::string_view request)
{
    // Only the first placeholder found is replaced, with {query} tried first. Templates from
    // ServerTable hold exactly one placeholder, so one replacement covers them.
    for (const std::string_view placeholder :
         {std::string_view("{query}"), std::string_view("{digits}")}) {
        const std::size_t at = text.find(placeholder);
        if (at != std::string_view::npos) {
            const std::string_view value = placeholder == "{digits}" ? AsDigits(request) : request;
            return std::string(text.substr(0, at)) + std::string(value) +
                   std::string(text.substr(at + placeholder.size()));
        }
    }
    return std::string(text);
}

std::string_view Variable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as empty, the same as one set to an empty value.
    return value == nullptr ? std::string_view() : std::string_view(value);
}

} // namespace

std::string DecorateRequest(std::string_view request, QueryKind kind, const ServerFacts* server,
                            bool japaneseLocale)
{
    if (server == nullptr || kind == QueryKind::Keyword) {
        return std::string(request);
    }
    for (const RequestTemplate& candidate : server->requests) {
        if (std::find(candidate.kinds.begin(), candidate.kinds.end(), kind) !=
                candidate.kinds.end() &&
            LocaleFits(candidate.locale, japaneseLocale)) {
            return Filled(candidate.text, request);
        }
    }
    return std::string(request);
}

bool JapaneseLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang)
{
    // The first non-empty value decides. LC_ALL=C with LANG=ja_JP.UTF-8 is not Japanese, because
    // LC_ALL comes first.
    for (const std::string_view value : {lcAll, lcMessages, lang}) {
        if (!value.empty()) {
            return value.starts_with("ja");
        }
    }
    return false;
}

bool JapaneseLocale()
{
    return JapaneseLocale(Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG"));
}

} // namespace whois
