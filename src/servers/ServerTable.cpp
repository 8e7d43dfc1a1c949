/*
 * Parses the three tab-separated server tables into ServerFacts and looks servers up by host name
 * or by top-level domain. ReadRows checks each table's header and row shape and drops the source
 * column. Parse reads servers.tsv first, filling servers_ and the byHost_ and byTld_ maps from
 * names to indexes into it, because requests.tsv and answers.tsv attach their rows to servers
 * found through byHost_. Any bad row ends the parse with a message naming the file and line, and
 * no table. Find lower-cases the name, then consults byTld_ for directory names and byHost_
 * otherwise.
 */
#include "servers/ServerTable.h"

#include "naming/WhoisServerForDomain.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace whois {
namespace {

constexpr std::string_view kNone = "-";

// Only ASCII letters are lowered; other bytes, UTF-8 included, pass unchanged.
std::string Lower(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lowered;
}

// The text up to the next `separator` (all of it when there is none); `text` keeps the rest.
std::string_view TakeField(std::string_view& text, char separator)
{
    const std::size_t end = text.find(separator);
    const std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return field;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    // Empty parts inside the text survive ("a,,b" gives "a", "" and "b"). A trailing separator
    // adds none ("a,b," gives two parts), and empty text gives no parts.
    while (!text.empty()) {
        parts.push_back(TakeField(text, separator));
    }
    return parts;
}

struct Row {
    // The line of the table the row came from, counted from one, with comment and blank lines
    // included.
    std::size_t line = 0;
    std::vector<std::string_view> columns; // the source, always there, not among them
};

struct Rows {
    std::vector<Row> rows;
    std::string error;
};

// The rows of a table whose first line names `header`, the last column being the source.
Rows ReadRows(std::string_view name, std::string_view table,
              std::span<const std::string_view> header)
{
    // The expected first line: the column names joined by tabs.
    std::string headerLine;
    for (const std::string_view column : header) {
        if (!headerLine.empty()) {
            headerLine += '\t';
        }
        headerLine += column;
    }
    Rows read;
    bool headerSeen = false;
    // Every line is counted, including skipped ones, so messages point at the file's real line.
    for (std::size_t number = 1; !table.empty(); ++number) {
        std::string_view line = TakeField(table, '\n');
        // A CRLF file reads the same as an LF one.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Blank and '#' lines are skipped before the header too, so a table may open with
        // comments.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Made only for a message: most tables have none to give.
        const auto where = [&] {
            return std::string(name) + " line " + std::to_string(number) + ": ";
        };
        if (!headerSeen) {
            // The header must match exactly, in case and in spacing.
            if (line != headerLine) {
                read.error = where() + "the first line must name the columns " + headerLine;
                return read;
            }
            headerSeen = true;
            continue;
        }
        // A trailing tab gives one column too few, since Split adds no empty last part. A doubled
        // tab gives an empty column, which is refused below.
        std::vector<std::string_view> columns = Split(line, '\t');
        if (columns.size() != header.size()) {
            read.error = where() + std::to_string(header.size()) + " columns expected";
            return read;
        }
        if (std::any_of(columns.begin(), columns.end(),
                        [](std::string_view c) { return c.empty(); })) {
            read.error = where() + "an empty column (\"-\" marks an empty value)";
            return read;
        }
        if (columns.back() == kNone) {
            read.error = where() + "every row names its source";
            return read;
        }
        // The source column must be present, but it is kept nowhere.
        columns.pop_back();
        read.rows.push_back({number, std::move(columns)});
    }
    // A table with no lines, or with only comments, is an error rather than an empty table.
    if (!headerSeen) {
        read.error = std::string(name) + ": no header line";
    }
    return read;
}

bool IsHostName(std::string_view name)
{
    // Allows lower-case letters, digits, '-' and '.', with no dot at either end. Callers lower the
    // name first, so upper case in the file passes.
    return !name.empty() && name.front() != '.' && name.back() != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
           });
}

// Whether `name` is "-" or a character set the table knows; `charset` takes its value.
bool ReadCharset(std::string_view name, std::optional<Charset>& charset)
{
    // Names must match exactly: "UTF-8" in upper case is unknown.
    constexpr std::array<std::pair<std::string_view, Charset>, 4> kNames{{
        {"utf-8", Charset::Utf8},
        {"iso-8859-1", Charset::Latin1},
        {"iso-2022-jp", Charset::Iso2022Jp},
        {"cp1251", Charset::Windows1251},
    }};
    // The value is cleared first, so "-" or an unknown name leaves it empty.
    charset.reset();
    for (const auto& [known, value] : kNames) {
        if (name == known) {
            charset = value;
        }
    }
    return charset || name == kNone;
}

std::optional<unsigned> Count(std::string_view digits)
{
    unsigned value = 0;
    // from_chars takes no sign and refuses values too large for unsigned. The checks below also
    // refuse empty text and trailing bytes such as "5x".
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// "5/1s 1000/24h": at most 5 queries in any second and 1,000 in any 24 hours.
std::optional<std::vector<QueryLimit>> Limits(std::string_view text)
{
    std::vector<QueryLimit> limits;
    if (text == kNone) {
        return limits;
    }
    // Limits are split on single spaces. A doubled space gives an empty part, which has no slash
    // and fails.
    for (const std::string_view limit : Split(text, ' ')) {
        // Each limit is a count, a slash, a number and a unit letter. In "1000/24h" the slash is
        // at 4, so the number is the two bytes before the last one, "24", and 'h' gives 24 × 3,600
        // = 86,400 seconds. Anything shorter than slash + 3, such as "5/s", has no number and
        // fails.
        const std::size_t slash = limit.find('/');
        if (slash == std::string_view::npos || limit.size() < slash + 3) {
            return std::nullopt;
        }
        const auto queries = Count(limit.substr(0, slash));
        const auto units = Count(limit.substr(slash + 1, limit.size() - slash - 2));
        const char unit = limit.back();
        const unsigned scale = unit == 's'   ? 1
                               : unit == 'm' ? 60
                               : unit == 'h' ? 3600
                               : unit == 'd' ? 86400
                                             : 0;
        if (!queries || *queries == 0 || !units || *units == 0 || scale == 0) {
            return std::nullopt;
        }
        // The product is taken in std::int64_t, so a large count of days cannot wrap as unsigned.
        limits.push_back({*queries, std::chrono::seconds(std::int64_t{*units} * scale)});
    }
    return limits;
}

// Whether `text` is "-" or an offset such as "+09:00" or "-03:00"; `offset` takes its value.
bool ReadUtcOffset(std::string_view text, std::optional<std::chrono::minutes>& offset)
{
    offset.reset();
    if (text == kNone) {
        return true;
    }
    // The offset must be exactly six bytes: a sign, two digits, a colon and two digits. "+09:00"
    // gives 540 minutes, and "-03:30" gives -210.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') {
        return false;
    }
    const auto hours = Count(text.substr(1, 2));
    const auto minutes = Count(text.substr(4, 2));
    if (!hours || !minutes || *hours > 14 || *minutes > 59) {
        return false;
    }
    const std::chrono::minutes value(*hours * 60 + *minutes);
    offset = text[0] == '-' ? -value : value;
    return true;
}

std::optional<QueryKind> KindNamed(std::string_view name)
{
    constexpr std::array<std::pair<std::string_view, QueryKind>, 5> kNames{{
        {"domain", QueryKind::Domain},
        {"top-level-domain", QueryKind::TopLevelDomain},
        {"ip-address", QueryKind::IpAddress},
        {"ip-prefix", QueryKind::IpPrefix},
        {"as-number", QueryKind::AsNumber},
    }};
    for (const auto& [known, kind] : kNames) {
        if (name == known) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<LocaleCondition> LocaleNamed(std::string_view name)
{
    if (name == "any") {
        return LocaleCondition::Any;
    }
    if (name == "japanese") {
        return LocaleCondition::Japanese;
    }
    if (name == "not-japanese") {
        return LocaleCondition::NotJapanese;
    }
    return std::nullopt;
}

// A template holds the request once, as "{query}" or, for AS numbers alone, "{digits}".
bool IsTemplate(std::string_view text, const std::vector<QueryKind>& kinds)
{
    // There must be exactly one '{', and it must open "{query}", or "{digits}" when every kind in
    // the row is as-number. "{digits}" on a domain row fails, and so does "{query} {query}".
    const std::size_t open = text.find('{');
    if (open == std::string_view::npos || text.find('{', open + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view rest = text.substr(open);
    const bool onlyAsNumbers = std::all_of(
        kinds.begin(), kinds.end(), [](QueryKind kind) { return kind == QueryKind::AsNumber; });
    return rest.starts_with("{query}") || (rest.starts_with("{digits}") && onlyAsNumbers);
}

} // namespace

ServerTableParse ServerTable::Parse(std::string_view servers, std::string_view requests,
                                    std::string_view answers)
{
    ServerTable table;
    const auto fail = [](std::string error) {
        return ServerTableParse{std::nullopt, std::move(error)};
    };
    const auto at = [](std::string_view name, const Row& row) {
        return std::string(name) + " line " + std::to_string(row.line) + ": ";
    };

    constexpr std::array<std::string_view, 6> kServerColumns{"hosts",  "tlds",        "charset",
                                                             "limits", "date_offset", "source"};
    const Rows serverRows = ReadRows("servers.tsv", servers, kServerColumns);
    if (!serverRows.error.empty()) {
        return fail(serverRows.error);
    }
    for (const Row& row : serverRows.rows) {
        const auto where = [&] { return at("servers.tsv", row); };
        ServerFacts facts;
        for (const std::string_view name : Split(row.columns[0], ',')) {
            const std::string host = Lower(name);
            // Each host maps to servers_.size(), which is the index the facts receive at the
            // push_back below; an index, unlike a pointer, stays valid as servers_ grows. A host
            // already named, in this row or another, fails.
            if (!IsHostName(host) || !table.byHost_.emplace(host, table.servers_.size()).second) {
                return fail(where() + "\"" + host + "\" is no new host name");
            }
            facts.hosts.push_back(host);
        }
        // "-" names no top-level domains. A tld, like a host, may belong to only one server.
        if (row.columns[1] != kNone) {
            for (const std::string_view name : Split(row.columns[1], ',')) {
                const std::string tld = Lower(name);
                if (!IsHostName(tld) || !table.byTld_.emplace(tld, table.servers_.size()).second) {
                    return fail(where() + "\"" + tld + "\" is no new top-level domain");
                }
                facts.tlds.push_back(tld);
            }
        }
        if (!ReadCharset(row.columns[2], facts.charset)) {
            return fail(where() + "unknown character set \"" + std::string(row.columns[2]) + "\"");
        }
        auto limits = Limits(row.columns[3]);
        if (!limits) {
            return fail(where() + "limits are written like \"5/1s 1000/24h\"");
        }
        facts.publishedLimits = std::move(*limits);
        if (!ReadUtcOffset(row.columns[4], facts.dateUtcOffset)) {
            return fail(where() + "a date offset is written like \"+09:00\"");
        }
        table.servers_.push_back(std::move(facts));
    }

    constexpr std::array<std::string_view, 5> kRequestColumns{"host", "kinds", "template", "locale",
                                                              "source"};
    const Rows requestRows = ReadRows("requests.tsv", requests, kRequestColumns);
    if (!requestRows.error.empty()) {
        return fail(requestRows.error);
    }
    for (const Row& row : requestRows.rows) {
        const auto where = [&] { return at("requests.tsv", row); };
        // The host column is lowered before lookup, so its case in requests.tsv does not matter.
        const auto server = table.byHost_.find(Lower(row.columns[0]));
        if (server == table.byHost_.end()) {
            return fail(where() + "no server \"" + std::string(row.columns[0]) +
                        "\" in servers.tsv");
        }
        RequestTemplate request;
        for (const std::string_view name : Split(row.columns[1], ',')) {
            const auto kind = KindNamed(name);
            if (!kind) {
                return fail(where() + "unknown kind of query \"" + std::string(name) + "\"");
            }
            request.kinds.push_back(*kind);
        }
        const auto locale = LocaleNamed(row.columns[3]);
        if (!locale) {
            return fail(where() + "a locale is any, japanese or not-japanese");
        }
        // This is checked after the kinds are read, because "{digits}" is allowed only when all of
        // them are as-number.
        if (!IsTemplate(row.columns[2], request.kinds)) {
            return fail(where() + "a template holds {query}, or {digits} for AS numbers, once");
        }
        request.locale = *locale;
        request.text = std::string(row.columns[2]);
        // Templates keep the file's row order, and DecorateRequest uses the first that fits, so
        // earlier rows take precedence.
        table.servers_[server->second].requests.push_back(std::move(request));
    }

    constexpr std::array<std::string_view, 4> kAnswerColumns{"host", "verdict", "text", "source"};
    const Rows answerRows = ReadRows("answers.tsv", answers, kAnswerColumns);
    if (!answerRows.error.empty()) {
        return fail(answerRows.error);
    }
    for (const Row& row : answerRows.rows) {
        const auto where = [&] { return at("answers.tsv", row); };
        const std::string_view host = row.columns[0];
        const auto server = table.byHost_.find(Lower(host));
        // The host "*" is accepted without a server and puts the text among those tried for any
        // server.
        if (host != "*" && server == table.byHost_.end()) {
            return fail(where() + "no server \"" + std::string(host) + "\" in servers.tsv");
        }
        const std::string_view verdictName = row.columns[1];
        // Verdict names are case-sensitive, and a row can give only limited or no-match.
        if (verdictName != "limited" && verdictName != "no-match") {
            return fail(where() + "a verdict is limited or no-match");
        }
        PatternParse parsed = AnswerPattern::Parse(row.columns[2]);
        if (!parsed.pattern) {
            // The pattern's own message, which quotes its text, follows the row's location.
            return fail(where() + parsed.error);
        }
        AnswerText text{verdictName == "limited" ? Verdict::Limited : Verdict::NoMatch,
                        std::move(*parsed.pattern)};
        if (host == "*") {
            table.anyServer_.push_back(std::move(text));
        } else {
            table.servers_[server->second].answers.push_back(std::move(text));
        }
    }
    return ServerTableParse{std::move(table), {}};
}

const ServerFacts* ServerTable::Find(std::string_view host) const
{
    std::string name = Lower(host);
    // A fully qualified name with its final dot finds the same server.
    if (name.ends_with('.')) {
        name.pop_back();
    }
    // A name longer than WhoisDirectorySuffix and ending with it is looked up only among the
    // top-level domains, by what precedes the suffix. It never falls back to the host map.
    if (name.size() > WhoisDirectorySuffix.size() && name.ends_with(WhoisDirectorySuffix)) {
        name.resize(name.size() - WhoisDirectorySuffix.size());
        const auto found = byTld_.find(name);
        // The pointer points into servers_ and stays valid as long as the table lives.
        return found == byTld_.end() ? nullptr : &servers_[found->second];
    }
    const auto found = byHost_.find(name);
    return found == byHost_.end() ? nullptr : &servers_[found->second];
}

} // namespace whois
