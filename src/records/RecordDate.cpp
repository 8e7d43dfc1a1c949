/*
 * Reads a date written in one of several registry layouts at the start of a value and renders it
 * as UTC text. ReadFields tries kDateForms in table order and skips forms limited to other
 * servers. For each form, MatchForm walks the pattern token by token against a Cursor and fills
 * Fields; an optional time, an optional zone and a harmless tail may follow. ReadDateValue rejects
 * dates that do not exist, subtracts the zone offset and converts through a day count from
 * 1970-01-01 and back, so the shift rolls over days, months and years. The offset of a named zone
 * is reported alongside the text.
 */
#include "records/RecordDate.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace whois {
namespace {

// The date forms of recorded answers. Tokens: YYYY four digits; MM, DD two digits; M, D one
// or two; Mon a month's English name or its first three letters; Www a weekday's; T a time
// hh:mm[:ss[.fraction]]; Z a zone; a space one or more blanks. A form without T may be
// followed by a time, and one without Z by a zone. Day/month forms that could be read either
// way are read only for the servers that are known to write the day first.
struct DateForm {
    std::string_view pattern;
    std::string_view servers; // space-separated hosts; empty for any server
    std::string_view source;
};

// The first form that matches and leaves a harmless rest wins, and the server-limited day-first
// forms come last. For example, "23-08-2001" fails YYYY-MM-DD at the year. It also fails
// D-Mon-YYYY, because no month name follows, so it is read only by D-M-YYYY for the host listed
// there.
constexpr std::array<DateForm, 13> kDateForms = {{
    {"YYYY-MM-DD", "", "ICANN gTLD answers, DENIC, RIPE, RDAP events"},
    {"YYYY/M/D", "", "JPRS [登録年月日] 2001/03/22, CIRA"},
    {"YYYY.M.D", "", ".ru created: 2004.03.04, .pl"},
    {"YYYY. M. D.", "", "whois.kr 등록일 : 2007. 03. 02."},
    {"YYYYMMDD", "", "registro.br created: 19970711 #46903, nic.at changed: 20110426 17:57:27"},
    {"D-Mon-YYYY", "", "Nominet Registered on: 14-Feb-1999, .me, .au, .sg, .ie 21-March-2002"},
    {"D Mon YYYY", "", "eNom 24 Oct 1997 00:00:00, KENIC 18 Apr 2003 00:00 EAT, THNIC"},
    {"Mon D YYYY", "", "ISNIC created: September  5 2000"},
    {"YYYY-Mon-D", "", "nic.tr Created on..: 2001-Aug-23."},
    {"Www Mon D T Z YYYY", "", ".co Domain Registration Date: Mon Apr 26 07:50:40 GMT 2010"},
    {"D.M.YYYY", "", ".fi created: 30.6.2006, .cz registered: 21.07.2000 15:21:00"},
    {"D/M/YYYY", "whois.nic.fr whois.dns.pt whois.register.bg",
     "AFNIC %% complete date format : DD/MM/YYYY; .pt Creation Date (dd/mm/yyyy); .bg "
     "13/03/2003 and 30/06/2014"},
    {"D-M-YYYY", "whois.hkirc.hk", "HKIRC Expiry Date: 31-03-2014"},
}};

// Zones named by abbreviation whose offset never changed; MSK is not here because Moscow
// time was +04:00 from 2011 to 2014.
struct NamedZone {
    std::string_view name;
    int offsetMinutes;
};

// Only names with a nonzero offset are flagged as named (see ReadZoneWord), so UTC, GMT, UT and Z
// give the same result as a numeric offset.
constexpr std::array<NamedZone, 11> kNamedZones = {{
    {"UTC", 0},
    {"GMT", 0},
    {"UT", 0},
    {"Z", 0},
    {"JST", 9 * 60}, // JPRS (JST)
    {"KST", 9 * 60},
    {"EAT", 3 * 60},  // KENIC
    {"EET", 2 * 60},  // .bg
    {"EEST", 3 * 60}, // .bg
    {"CET", 60},
    {"CEST", 2 * 60},
}};

// The names are in lower case so NameIndex can compare them with the lowered input; their position
// gives the month number counted from 1.
constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// A weekday is only checked for being a weekday; its index is discarded and nothing is compared
// with the date.
constexpr std::array<std::string_view, 7> kWeekdays = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// named is true only for a listed abbreviation with a nonzero offset; ReadDateValue reports that
// offset as namedZoneOffset.
struct Zone {
    int offsetMinutes = 0;
    bool named = false;
};

// Fields start at zero, so a value without a time reads as midnight; an empty zone means the value
// stated none.
struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::optional<Zone> zone;
};

// A reader over the value that never reads past its end.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ >= text_.size(); }
    // Peek returns '\0' at the end so callers can test it without a bounds check. Take also checks
    // AtEnd, so '\0' is never matched past the end.
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    std::size_t Position() const { return at_; }
    // Reset lets parsers back out of a partial match, such as seconds or a word that turned out
    // not to be a zone.
    void Reset(std::size_t position) { at_ = position; }
    // The position is clamped so that a Reset beyond the end yields an empty view;
    // string_view::substr would throw there.
    std::string_view Rest() const { return text_.substr(std::min(at_, text_.size())); }

    bool Take(char c)
    {
        // Letters compare case-insensitively, so the pattern's 'T' and 'Z' also match 't' and 'z'.
        if (Lower(Peek()) == Lower(c) && !AtEnd()) {
            ++at_;
            return true;
        }
        return false;
    }

    bool Blanks()
    {
        const std::size_t start = at_;
        while (!AtEnd() && IsBlank(Peek())) {
            ++at_;
        }
        return at_ > start;
    }

    // Between `least` and `most` digits as a number.
    std::optional<int> Number(std::size_t least, std::size_t most)
    {
        // Reading stops after `most` digits even when more follow, so Number(4, 4) on "20230101"
        // gives 2023 and leaves "0101". When fewer than `least` digits are read, the call fails
        // but the digits stay consumed, so callers that retry must reset the cursor.
        std::size_t count = 0;
        int value = 0;
        while (count < most && !AtEnd() && IsDigit(Peek())) {
            value = value * 10 + (Peek() - '0');
            ++at_;
            ++count;
        }
        if (count < least) {
            return std::nullopt;
        }
        return value;
    }

    // Only ASCII letters are taken, so "GMT+0:00" yields the name "GMT" and leaves the offset for
    // NumericOffset.
    std::string_view Letters()
    {
        const std::size_t start = at_;
        while (!AtEnd() && IsLetter(Peek())) {
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// A full English name or its first three letters, in any case; the index from 1.
int NameIndex(std::string_view word, const auto& names)
{
    // A word shorter than three letters never matches. A longer word must be either exactly three
    // letters or the whole name. For example, "Sep" and "september" give 9, but "Sept" gives 0
    // because four letters is neither.
    std::string lower;
    for (const char c : word) {
        lower += Lower(c);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (lower.size() >= 3 && names[i].substr(0, lower.size()) == lower &&
            (lower.size() == 3 || lower.size() == names[i].size())) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

bool ReadTime(Cursor& in, Fields& fields)
{
    // Hours take one or two digits and minutes exactly two. A colon that is not followed by two
    // digits of seconds is given back, so "07:50:x" reads 07:50 and leaves ":x". On failure the
    // cursor is not restored; the callers do that.
    const auto hour = in.Number(1, 2);
    if (!hour || !in.Take(':')) {
        return false;
    }
    const auto minute = in.Number(2, 2);
    if (!minute) {
        return false;
    }
    fields.hour = *hour;
    fields.minute = *minute;
    const std::size_t beforeSeconds = in.Position();
    if (in.Take(':')) {
        const auto second = in.Number(2, 2);
        if (!second) {
            in.Reset(beforeSeconds);
            return true;
        }
        fields.second = *second;
        // A fraction after '.' or ',' is consumed and dropped; seconds are never rounded.
        if (in.Take('.') || in.Take(',')) {
            in.Number(1, 12);
        }
    }
    return true;
}

// "+09:00", "+0900", "+09", "-3" after its sign.
std::optional<int> NumericOffset(Cursor& in)
{
    // One or two digits are hours, optionally followed by ':' and two digits of minutes. Three or
    // four digits must be exactly four and are read as hhmm. For example, "+0530" gives 330, "-3"
    // gives -180, and "+930" gives nothing. Hours over 14 or minutes over 59 are refused.
    int sign = 0;
    if (in.Take('+')) {
        sign = 1;
    } else if (in.Take('-')) {
        sign = -1;
    } else {
        return std::nullopt;
    }
    const std::size_t start = in.Position();
    const auto first = in.Number(1, 4);
    if (!first) {
        return std::nullopt;
    }
    int hours = *first;
    int minutes = 0;
    if (in.Position() - start > 2) {
        if (in.Position() - start != 4) {
            return std::nullopt;
        }
        hours = *first / 100;
        minutes = *first % 100;
    } else if (in.Take(':')) {
        const auto rest = in.Number(2, 2);
        if (!rest) {
            return std::nullopt;
        }
        minutes = *rest;
    }
    if (hours > 14 || minutes > 59) {
        return std::nullopt;
    }
    return sign * (hours * 60 + minutes);
}

enum class ZoneRead { Zone, NotAZone, Unknown };

// A whole zone word: a name, a name with an offset ("GMT+0:00") or an offset.
ZoneRead ReadZoneWord(std::string_view word, Zone& zone)
{
    Cursor in(word);
    const std::string_view name = in.Letters();
    if (name.empty()) {
        const auto offset = NumericOffset(in);
        if (!offset || !in.AtEnd()) {
            return ZoneRead::NotAZone;
        }
        zone = Zone{*offset, false};
        return ZoneRead::Zone;
    }
    const NamedZone* known = nullptr;
    // Names are compared whole and case-insensitively, so "gmt" matches GMT but "GMTX" matches
    // nothing.
    for (const NamedZone& each : kNamedZones) {
        if (each.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), each.name.begin(),
                       [](char a, char b) { return Lower(a) == Lower(b); })) {
            known = &each;
        }
    }
    if (in.AtEnd()) {
        if (known != nullptr) {
            zone = Zone{known->offsetMinutes, known->offsetMinutes != 0};
            return ZoneRead::Zone;
        }
        return name.size() <= 5 ? ZoneRead::Unknown : ZoneRead::NotAZone;
    }
    // Only names with a zero offset may carry an appended offset, so "GMT+09:00" gives 540, while
    // "JST+1" is not a zone.
    if (known != nullptr && known->offsetMinutes == 0) {
        const auto offset = NumericOffset(in);
        if (offset && in.AtEnd()) {
            zone = Zone{*offset, false};
            return ZoneRead::Zone;
        }
    }
    return ZoneRead::NotAZone;
}

// The zone right after a time ("Z", "+09:00"), or after blanks as a word or in brackets.
ZoneRead ReadZone(Cursor& in, Fields& fields)
{
    // A 'Z' counts only when a blank or the end follows, so a word that merely starts with Z is
    // not taken as UTC.
    const std::size_t start = in.Position();
    if (in.Take('Z') && (in.AtEnd() || IsBlank(in.Peek()))) {
        fields.zone = Zone{0, false};
        return ZoneRead::Zone;
    }
    in.Reset(start);
    // A sign right after the time must begin a valid offset. Otherwise the cursor is restored and
    // no word after blanks is tried.
    if (in.Peek() == '+' || in.Peek() == '-') {
        if (const auto offset = NumericOffset(in)) {
            fields.zone = Zone{*offset, false};
            return ZoneRead::Zone;
        }
        in.Reset(start);
        return ZoneRead::NotAZone;
    }
    // Otherwise the zone is the next blank-separated word, or everything up to ')' when a bracket
    // opens. For example, " (JST)" gives 540 and moves past the ')'. " #46903" is NotAZone, and
    // the cursor returns to before the blanks so IsHarmlessRest sees the comment.
    in.Blanks();
    const bool bracketed = in.Take('(');
    const std::string_view rest = in.Rest();
    const std::size_t end = bracketed ? rest.find(')') : rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, end);
    Zone zone;
    const ZoneRead read = ReadZoneWord(word, zone);
    if (read == ZoneRead::Zone) {
        // The bool adds one to step over the closing bracket, but only when one was found.
        in.Reset(in.Position() + word.size() + (bracketed && end != std::string_view::npos));
        fields.zone = zone;
    } else {
        in.Reset(start);
    }
    return read;
}

// Tokens are tried in a fixed order: Mon before MM and M, and MM before M, so a month name is
// never read as digits. Any other pattern character must appear literally, ignoring case. hasTime
// and hasZone tell ReadFields that the form itself consumed a time or a zone, so no second one is
// sought.
bool MatchForm(std::string_view pattern, Cursor& in, Fields& fields, bool& hasTime, bool& hasZone)
{
    std::size_t p = 0;
    const auto token = [&](std::string_view name) {
        if (pattern.substr(p, name.size()) == name) {
            p += name.size();
            return true;
        }
        return false;
    };
    while (p < pattern.size()) {
        if (token("YYYY")) {
            const auto year = in.Number(4, 4);
            if (!year) {
                return false;
            }
            fields.year = *year;
        } else if (token("Mon")) {
            fields.month = NameIndex(in.Letters(), kMonths);
            if (fields.month == 0) {
                return false;
            }
        } else if (const bool two = token("MM"); two || token("M")) {
            // MM requires two digits and M accepts one or two; both stop after two, which splits
            // "19970711" into 1997, 07 and 11.
            const auto month = in.Number(two ? 2 : 1, 2);
            if (!month) {
                return false;
            }
            fields.month = *month;
        } else if (const bool twoDigits = token("DD"); twoDigits || token("D")) {
            const auto day = in.Number(twoDigits ? 2 : 1, 2);
            if (!day) {
                return false;
            }
            fields.day = *day;
        } else if (token("Www")) {
            if (NameIndex(in.Letters(), kWeekdays) == 0) {
                return false;
            }
        } else if (token("T")) {
            hasTime = true;
            if (!ReadTime(in, fields)) {
                return false;
            }
        } else if (token("Z")) {
            hasZone = true;
            if (ReadZone(in, fields) != ZoneRead::Zone) {
                return false;
            }
        } else if (token(" ")) {
            // A space in the pattern requires at least one blank and absorbs any run of them, so
            // two spaces before a day still match.
            if (!in.Blanks()) {
                return false;
            }
        } else if (!in.Take(pattern[p++])) {
            return false;
        }
    }
    return true;
}

// What may follow a date: nothing, a comment ("#46903"), a full stop, or a note in brackets
// that is not a zone ("(YYYY-MM-DD)").
bool IsHarmlessRest(std::string_view rest)
{
    // Anything else left after the date makes ReadFields try the next form instead of accepting a
    // date followed by unknown text; "2001-Aug-23." is accepted because the rest is ".".
    while (!rest.empty() && IsBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && IsBlank(rest.back())) {
        rest.remove_suffix(1);
    }
    return rest.empty() || rest == "." || rest.front() == '#' ||
           (rest.front() == '(' && rest.back() == ')');
}

bool ServerWritesForm(std::string_view servers, std::string_view server)
{
    // An empty list admits every server. Listed hosts are compared whole and ignoring case, so
    // only an exact host name enables a form.
    if (servers.empty()) {
        return true;
    }
    std::size_t start = 0;
    while (start < servers.size()) {
        std::size_t end = servers.find(' ', start);
        if (end == std::string_view::npos) {
            end = servers.size();
        }
        const std::string_view host = servers.substr(start, end - start);
        if (host.size() == server.size() &&
            std::equal(host.begin(), host.end(), server.begin(),
                       [](char a, char b) { return Lower(a) == Lower(b); })) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::optional<Fields> ReadFields(std::string_view value, std::string_view server)
{
    // Each form starts on a fresh cursor. After a form without T, a time may follow a 'T' or
    // blanks; when none parses there, the cursor goes back so the blanks are left for the zone. An
    // Unknown zone ends the search at once with nothing, without trying later forms.
    for (const DateForm& form : kDateForms) {
        if (!ServerWritesForm(form.servers, server)) {
            continue;
        }
        Cursor in(value);
        Fields fields;
        bool hasTime = false;
        bool hasZone = false;
        if (!MatchForm(form.pattern, in, fields, hasTime, hasZone)) {
            continue;
        }
        if (!hasTime) {
            const std::size_t afterDate = in.Position();
            const bool separated = in.Take('T') || in.Blanks();
            if (!separated || !ReadTime(in, fields)) {
                in.Reset(afterDate);
            }
        }
        if (!hasZone && ReadZone(in, fields) == ZoneRead::Unknown) {
            return std::nullopt;
        }
        if (!IsHarmlessRest(in.Rest())) {
            continue;
        }
        return fields;
    }
    return std::nullopt;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// This is the inverse of DaysFromCivil. The era division rounds toward minus infinity, so day
// counts before 1970 map back correctly.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The fields are checked as written, before any zone shift. February 29 passes only in leap years,
// so 2001-02-29 fails and 2000-02-29 passes. Second 60 is allowed and rolls into the next minute
// when converted.
bool Exists(const Fields& f)
{
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (f.month < 1 || f.month > 12 || f.day < 1) {
        return false;
    }
    const int days =
        kDays[static_cast<std::size_t>(f.month - 1)] + (f.month == 2 && IsLeapYear(f.year) ? 1 : 0);
    return f.day <= days && f.hour < 24 && f.minute < 60 && f.second <= 60;
}

} // namespace

std::optional<ReadDate> ReadDateValue(std::string_view value, const DateContext& context)
{
    // Leading blanks are dropped here so every form can start matching at its first token.
    while (!value.empty() && IsBlank(value.front())) {
        value.remove_prefix(1);
    }
    const auto fields = ReadFields(value, context.server);
    if (!fields || !Exists(*fields)) {
        return std::nullopt;
    }
    // The value's own zone wins over the server's default; with neither, the time is taken as UTC.
    const int offset =
        fields->zone ? fields->zone->offsetMinutes : context.defaultOffsetMinutes.value_or(0);
    // UTC is local time minus the offset. For example, 2003-04-18 00:00 EAT with offset 180 is
    // 10800 seconds before that midnight and becomes 2003-04-17T21:00:00Z.
    const std::int64_t seconds = DaysFromCivil(fields->year, fields->month, fields->day) * 86400 +
                                 fields->hour * 3600 + fields->minute * 60 + fields->second -
                                 static_cast<std::int64_t>(offset) * 60;
    // Division rounds down for negative seconds, so a time before 1970 still gets an inDay from 0
    // to 86399.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    // A shift can move a date out of four-digit years: 0001-01-01 00:00 at +01:00 falls into year
    // 0, and a written year 0000 also lands here. Such results are refused so the text always
    // keeps the YYYY form.
    if (year < 1 || year > 9999) {
        return std::nullopt;
    }
    // Twenty characters plus the terminator fit, because the year is at most 9999 and every other
    // field has two digits.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(year),
                  month, day, static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                  static_cast<int>(inDay % 60));
    ReadDate read{text, std::nullopt};
    // Numeric offsets and the zero-offset names leave namedZoneOffset empty.
    if (fields->zone && fields->zone->named) {
        read.namedZoneOffset = fields->zone->offsetMinutes;
    }
    return read;
}

} // namespace whois
