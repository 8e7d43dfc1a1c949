/*
 * Turns the text of a whois answer into a domain, IP network or AS number record, or into an empty
 * monostate when no candidate names an object of one of those kinds. ReadLines classifies each
 * line by label, heading and continuation, Paragraphs groups the lines between blank ones and
 * gives each group a handle and a role, and Entries attaches the heading each line sits under.
 * CandidateReader maps labels to rows of the field tables to produce candidates, which are then
 * cut down to one object and re-read where another paragraph is linked by its handle. Resolver
 * ranks what remains and picks the values. Forms is a lazily built set of normalized table labels
 * that every stage shares.
 */
#include "records/WhoisRecord.h"

#include "records/EppStatus.h"
#include "records/RecordDate.h"
#include "records/RecordValues.h"
#include "records/WhoisForms.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace whois {
namespace {

// Labels longer than this are sentences that happen to hold a colon.
constexpr std::size_t kMaxLabelBytes = 200;

// A record is told in an answer's first lines; this bounds the memory a 4 MiB answer of
// short lines would take.
constexpr std::size_t kMaxLines = 20000;

// Unlabelled lines under a heading rank after every labelled row.
constexpr std::size_t kUnlabelledRank = std::numeric_limits<std::size_t>::max();

// Works on ASCII only: any byte outside 'A'..'Z', including every UTF-8 byte, comes back
// unchanged, so non-ASCII labels compare by their exact bytes.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only space and tab count; ReadLine strips a trailing '\r' itself.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The sizes are checked first, so std::equal never reads past the end of b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// A label as rows are matched: ASCII lower case, one space between words, without leading
// '*' and trailing dots ("** Registrant", "Domain Name........").
std::string NormalizedLabel(std::string_view label)
{
    const std::string clean = CleanValue(label);
    std::string_view text = clean;
    // Stars and spaces are peeled off the front together, so "* * Registrant" loses both stars;
    // stars inside the label are kept.
    while (!text.empty() && (text.front() == '*' || text.front() == ' ')) {
        text.remove_prefix(1);
    }
    // "Domain Name........" ends as "Domain Name", and the loop below then lowers it to "domain
    // name".
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    std::string normalized;
    normalized.reserve(text.size());
    for (const char c : text) {
        normalized += Lower(c);
    }
    return normalized;
}

// A row label against a normalized label: '#' is one or more digits, a final '*' anything.
bool LabelMatches(std::string_view pattern, std::string_view label)
{
    // `at` walks the label while `p` walks the pattern. Pattern "name server #" against "name
    // server 12": the literal characters match, '#' consumes "12", and the label is used up, so
    // the result is true. Against "name server" the '#' finds no digit and the result is false.
    std::size_t at = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        // Only a '*' in the last position is a wildcard; a '*' anywhere else must match itself.
        if (pattern[p] == '*' && p + 1 == pattern.size()) {
            return true;
        }
        if (pattern[p] == '#') {
            const std::size_t start = at;
            while (at < label.size() && label[at] >= '0' && label[at] <= '9') {
                ++at;
            }
            if (at == start) {
                return false;
            }
            continue;
        }
        if (at >= label.size() || label[at] != pattern[p]) {
            return false;
        }
        ++at;
    }
    // The whole label must be consumed, so "name server 1x" fails the pattern above.
    return at == label.size();
}

// One physical line after ReadLine; heading, continuation and more are filled in later by
// ReadLines.
struct Line {
    // Counts leading spaces and tabs as one column each.
    std::size_t indent = 0;
    bool blank = false; // blank or a comment ('%', '#'): ends paragraphs and flat sections
    bool rule = false;  // only dashes and the like
    bool labelled = false;
    bool continuation = false; // an unlabelled line further in than the labelled one above
    std::string label;         // normalized
    std::string value;         // clean
    std::string text;          // the whole line, clean
    // Set only when the line has neither a bracket label nor a colon label, so `labelled` stays
    // false for such lines.
    std::string spacedLabel;   // a line without a colon: before its first tab or two blanks
    std::string spacedValue;
    std::optional<Section> heading; // a heading of the Section table
    std::vector<std::string> more;  // the texts of its continuation lines
};

Line ReadLine(std::string_view raw)
{
    Line line;
    // Trailing '\r' and blanks are removed before the indent is measured, so CRLF answers and
    // trailing padding read the same as plain lines.
    while (!raw.empty() && (raw.back() == '\r' || IsBlank(raw.back()))) {
        raw.remove_suffix(1);
    }
    while (line.indent < raw.size() && IsBlank(raw[line.indent])) {
        ++line.indent;
    }
    const std::string_view body = raw.substr(line.indent);
    // Comment lines are checked before rules, so "%----" is blank, not a rule.
    if (body.empty() || body.front() == '%' || body.front() == '#') {
        line.blank = true;
        return line;
    }
    // A body made only of these characters, for example "=== ===", is a rule and carries no text.
    if (body.find_first_not_of("-=*_+~ ") == std::string_view::npos) {
        line.rule = true;
        return line;
    }
    line.text = CleanValue(body);

    // "[label] value", also after an item letter: "a. [ドメイン名]", "k [Primary Name Server]".
    std::size_t open = 0;
    // Example: for "k [Primary Name Server]", `open` becomes 1 and then skips the blank to reach
    // 2, where '[' is found. For a body like "a b: c", body[2] is not '[', so the colon search
    // below still starts from the beginning of the body.
    if (body.size() > 2 && IsLetter(body[0]) && (body[1] == '.' || IsBlank(body[1]))) {
        open = body[1] == '.' ? 2 : 1;
        while (open < body.size() && IsBlank(body[open])) {
            ++open;
        }
    }
    if (open < body.size() && body[open] == '[') {
        const std::size_t close = body.find(']', open);
        // An unclosed bracket, or one whose label is longer than kMaxLabelBytes, falls through to
        // the colon search.
        if (close != std::string_view::npos && close - open <= kMaxLabelBytes) {
            line.labelled = true;
            line.label = NormalizedLabel(body.substr(open + 1, close - open - 1));
            line.value = CleanValue(body.substr(close + 1));
            return line;
        }
    }
    const std::size_t colon = body.find(':');
    // A colon in the first position gives no label. Example: "Domain Name: EXAMPLE.COM" gives
    // label "domain name" and the cleaned text after the colon as its value.
    if (colon != std::string_view::npos && colon > 0 && colon <= kMaxLabelBytes) {
        line.labelled = true;
        line.label = NormalizedLabel(body.substr(0, colon));
        line.value = CleanValue(body.substr(colon + 1));
        return line;
    }
    // Taking the min picks whichever gap comes first; when neither exists both are npos. Example:
    // "Registrar    Foo Ltd" gives gap 9 and spacedLabel "registrar".
    const std::size_t gap = std::min(body.find('\t'), body.find("  "));
    if (gap != std::string_view::npos && gap > 0 && gap <= kMaxLabelBytes) {
        line.spacedLabel = NormalizedLabel(body.substr(0, gap));
        line.spacedValue = CleanValue(body.substr(gap));
    }
    return line;
}

// The tables, with their labels normalized once.
class Forms {
  public:
    // Built once on first use; initialization of a function-local static is thread-safe in C++11
    // and later.
    static const Forms& Get()
    {
        static const Forms forms;
        return forms;
    }

    // Rows whose label matches, in table order.
    std::vector<std::size_t> RowsFor(const std::string& label) const
    {
        // Exact matches come first and patterned matches are appended. Sorting puts them back in
        // table order because row numbers are table positions. A row is either exact or patterned,
        // never both, so no row appears twice.
        std::vector<std::size_t> rows;
        if (const auto found = exact_.find(label); found != exact_.end()) {
            rows = found->second;
        }
        for (const std::size_t row : patterned_) {
            if (LabelMatches(labels_[row], label)) {
                rows.push_back(row);
            }
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::optional<Section> SectionFor(const std::string& label) const
    {
        const auto found = sections_.find(label);
        return found == sections_.end() ? std::nullopt : std::optional(found->second);
    }

    ObjectRole RoleFor(const std::string& label, std::string_view server) const
    {
        // objectLabels_ was filled from ObjectRows() in the same order, so index `row` refers to
        // the same entry in both. The first matching row in table order wins.
        const auto rows = ObjectRows();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (objectLabels_[row] == label &&
                (rows[row].server.empty() || EqualsIgnoringCase(rows[row].server, server))) {
                return rows[row].role;
            }
        }
        return ObjectRole::Object;
    }

    // Whether the label's value is its paragraph's handle, on the paragraph's first line or
    // on another.
    bool IsHandleLabel(const std::string& label, bool firstLine) const
    {
        // The bool stored per label is firstLineOnly, so such labels count only on the paragraph's
        // first valued line.
        const auto found = handles_.find(label);
        return found != handles_.end() && (firstLine || !found->second);
    }

  private:
    Forms()
    {
        const auto rows = FieldRows();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            labels_.push_back(NormalizedLabel(rows[row].label));
            // After normalization a leading '*' is already gone, so only a '#' anywhere or a
            // trailing '*' makes a label a pattern.
            if (labels_.back().find('#') != std::string::npos || labels_.back().ends_with('*')) {
                patterned_.push_back(row);
            } else {
                exact_[labels_.back()].push_back(row);
            }
        }
        for (const SectionRow& row : SectionRows()) {
            // emplace keeps the first row when two rows normalize to the same label.
            sections_.emplace(NormalizedLabel(row.label), row.section);
        }
        for (const ObjectRow& row : ObjectRows()) {
            objectLabels_.push_back(NormalizedLabel(row.label));
        }
        for (const HandleRow& row : HandleRows()) {
            handles_.emplace(NormalizedLabel(row.label), row.firstLineOnly);
        }
    }

    // Normalized FieldRows labels, indexed by row number.
    std::vector<std::string> labels_;
    // Exact label to every row that shares it, in table order.
    std::unordered_map<std::string, std::vector<std::size_t>> exact_;
    std::vector<std::size_t> patterned_;
    std::unordered_map<std::string, Section> sections_;
    std::vector<std::string> objectLabels_;
    // Normalized label to that row's firstLineOnly flag.
    std::unordered_map<std::string, bool> handles_;
};

// A known heading: a label with nothing after it, or a line that is the heading alone. A
// label repeated from the line before is an empty field of a list (.me "Nameservers: ").
std::optional<Section> HeadingOf(const Line& line, const Line* before)
{
    // An unlabelled line is looked up by its whole text, so "** Registrant" on its own counts as a
    // heading.
    if (!line.labelled) {
        return Forms::Get().SectionFor(NormalizedLabel(line.text));
    }
    // A labelled line with a value is a field, never a heading.
    if (!line.value.empty() ||
        (before != nullptr && before->labelled && before->label == line.label)) {
        return std::nullopt;
    }
    return Forms::Get().SectionFor(line.label);
}

std::vector<Line> ReadLines(std::string_view answer)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    // Lines past kMaxLines are ignored. A final '\n' adds no empty line, because `start` then
    // equals the answer's size.
    while (start < answer.size() && lines.size() < kMaxLines) {
        std::size_t end = answer.find('\n', start);
        if (end == std::string_view::npos) {
            end = answer.size();
        }
        lines.push_back(ReadLine(answer.substr(start, end - start)));
        start = end + 1;
    }
    // `before` is the last line that is neither blank nor a rule. It carries across blank lines,
    // so a repeated empty label is caught even with a blank line in between.
    const Line* before = nullptr;
    for (Line& line : lines) {
        if (!line.blank && !line.rule) {
            line.heading = HeadingOf(line, before);
            before = &line;
        }
    }
    // Lines further in under a labelled line that is not a heading continue its value
    // (.pl name servers, addresses) or are its notes (Nominet "Data validation:").
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Headings and unlabelled lines never collect continuations.
        if (!lines[i].labelled || lines[i].heading) {
            continue;
        }
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            Line& next = lines[j];
            // Example: "nserver: a.ns.pl" at indent 0 followed by "         b.ns.pl" marks the
            // second line as a continuation, and `more` becomes {"b.ns.pl"}. Each continuation
            // belongs to the nearest labelled line above it, because a labelled line ends the
            // scan.
            if (next.blank || next.rule || next.labelled || next.indent <= lines[i].indent) {
                break;
            }
            next.continuation = true;
            lines[i].more.push_back(next.text);
        }
    }
    return lines;
}

// `role` and `handle` are set by Paragraphs; `linked` is set later, when another paragraph names
// this one's handle.
struct Paragraph {
    ObjectRole role = ObjectRole::Object;
    std::string handle;
    bool linked = false;
};

// Paragraphs are the runs of lines between blank ones; each line's paragraph number.
std::vector<std::size_t> Paragraphs(const std::vector<Line>& lines, std::string_view server,
                                    std::vector<Paragraph>& paragraphs)
{
    // Blank lines keep paragraph 0 here, which is harmless because Entries never makes an entry of
    // them.
    std::vector<std::size_t> of(lines.size(), 0);
    bool inParagraph = false;
    bool classified = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.blank) {
            inParagraph = false;
            continue;
        }
        if (!inParagraph) {
            paragraphs.emplace_back();
            inParagraph = true;
            classified = false;
        }
        of[i] = paragraphs.size() - 1;
        Paragraph& paragraph = paragraphs.back();
        // Only labelled lines with a value can set the handle or the role; rules and unlabelled
        // lines only join the paragraph.
        if (!line.labelled || line.value.empty()) {
            continue;
        }
        // The handle test runs before `classified` is set, so `firstLine` is true exactly for the
        // first valued labelled line. Only the first matching handle is kept.
        if (paragraph.handle.empty() && Forms::Get().IsHandleLabel(line.label, !classified)) {
            paragraph.handle = line.value;
        }
        if (!classified) {
            classified = true;
            paragraph.role = Forms::Get().RoleFor(line.label, server);
        }
    }
    // An answer with no non-blank line still gets one paragraph.
    if (paragraphs.empty()) {
        paragraphs.emplace_back();
    }
    return of;
}

// One line that may hold a value, with the paragraph it belongs to and the heading it sits under.
struct Entry {
    std::size_t line;
    std::size_t paragraph;
    std::optional<Section> section;
    bool firstUnlabelled; // the first unlabelled line under its heading
};

// Each line that may hold a value, with the heading it is under.
std::vector<Entry> Entries(const std::vector<Line>& lines,
                           const std::vector<std::size_t>& paragraphOf)
{
    // A section opened by a heading is either flat, meaning its first content line is no further
    // in than the heading, or indented. A flat section ends at a blank line. An indented section
    // ends at the first line at or left of the heading's indent.
    std::vector<Entry> entries;
    std::optional<Section> section;
    std::size_t headingIndent = 0;
    bool haveContent = false;
    bool indented = false;
    bool usedUnlabelled = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.blank) {
            // A blank line right after a heading, before any content, keeps the section open.
            if (section && haveContent && !indented) {
                section.reset();
            }
            continue;
        }
        // Rules and continuation lines neither end a section nor become entries; continuation text
        // reaches candidates only through `more`.
        if (line.rule || line.continuation) {
            continue;
        }
        // Example: "Registrant:" at indent 0, then "    Foo Ltd" at indent 4, makes the section
        // indented; a later line at indent 0 closes it.
        if (section && haveContent && indented && line.indent <= headingIndent) {
            section.reset();
        }
        if (line.heading) {
            section = line.heading;
            headingIndent = line.indent;
            haveContent = false;
            usedUnlabelled = false;
            continue;
        }
        // Whether a section is indented is decided by its first content line only.
        if (section && !haveContent) {
            haveContent = true;
            indented = line.indent > headingIndent;
        }
        const bool unlabelled = !line.labelled;
        // Lines outside any section are entries too, with no section. usedUnlabelled is reset only
        // by a heading.
        entries.push_back({i, paragraphOf[i], section, unlabelled && !usedUnlabelled});
        usedUnlabelled = usedUnlabelled || unlabelled;
    }
    return entries;
}

// `rank` is the FieldRow index, or kUnlabelledRank; `order` is the line index; `kinds` is the
// row's bitmask of record kinds the field applies to.
struct Candidate {
    Field field;
    std::uint8_t kinds;
    std::size_t rank;
    std::size_t order;
    std::size_t paragraph;
    std::string value;
    std::vector<std::string> more;
};

// Object and Other headings both fall back to Scope::Object.
Scope ScopeOf(Section section)
{
    switch (section) {
    case Section::Domain:
        return Scope::Domain;
    case Section::Registrant:
        return Scope::Registrant;
    case Section::Registrar:
        return Scope::Registrar;
    case Section::NameServers:
        return Scope::NameServers;
    case Section::Object:
    case Section::Other:
        break;
    }
    return Scope::Object;
}

std::optional<Field> UnlabelledField(Section section)
{
    switch (section) {
    case Section::Domain:
        return Field::Domain;
    case Section::Registrant:
        return Field::RegistrantOrganization;
    case Section::Registrar:
        return Field::Registrar;
    case Section::NameServers:
        return Field::NameServer;
    case Section::Object:
    case Section::Other:
        break;
    }
    return std::nullopt;
}

// Holds references to the lines and paragraphs, so it must not outlive them. It is built twice:
// once before linking and once after, to see the new `linked` flags.
class CandidateReader {
  public:
    CandidateReader(const std::vector<Line>& lines, const std::vector<Paragraph>& paragraphs,
                    std::string_view server)
        : lines_(lines), paragraphs_(paragraphs), server_(server)
    {
    }

    void Read(const Entry& entry, std::vector<Candidate>& out) const
    {
        const Line& line = lines_[entry.line];
        const Paragraph& paragraph = paragraphs_[entry.paragraph];
        // Foreign paragraphs and Other sections give nothing unless another paragraph links to
        // them.
        if (paragraph.role == ObjectRole::Foreign && !paragraph.linked) {
            return;
        }
        if (entry.section == Section::Other && !paragraph.linked) {
            return;
        }
        std::string_view value = line.value;
        std::vector<std::size_t> rows;
        // A spaced label is tried only on lines with no bracket or colon label.
        if (line.labelled) {
            rows = RowsFor(line.label, entry, paragraph);
        } else if (!line.spacedLabel.empty()) {
            rows = RowsFor(line.spacedLabel, entry, paragraph);
            value = line.spacedValue;
        }
        // The unlabelled fallback also takes labelled lines whose label matches no row, but only
        // under a heading and outside linked paragraphs.
        if (rows.empty() && !paragraph.linked && entry.section) {
            ReadUnlabelled(entry, line, out);
            return;
        }
        for (const std::size_t row : rows) {
            const FieldRow& each = FieldRows()[row];
            // In a linked paragraph its own handle is skipped, so the handle is not read as, for
            // example, the holder's organization.
            if (value.empty() ||
                (paragraph.linked && EqualsIgnoringCase(value, paragraph.handle))) {
                continue;
            }
            // Lower table rows rank higher, so an earlier row wins in Resolver::First.
            out.push_back({each.field, each.kinds, row, entry.line, entry.paragraph,
                           std::string(value), line.more});
        }
    }

  private:
    std::vector<std::size_t> RowsFor(const std::string& label, const Entry& entry,
                                     const Paragraph& paragraph) const
    {
        const auto all = Forms::Get().RowsFor(label);
        const auto pick = [&](auto&& wanted) {
            std::vector<std::size_t> rows;
            for (const std::size_t row : all) {
                const FieldRow& each = FieldRows()[row];
                // A row with no server applies to every answer; one with a server applies only
                // when it matches the asking server, ignoring case.
                if ((each.server.empty() || EqualsIgnoringCase(each.server, server_)) &&
                    wanted(each)) {
                    rows.push_back(row);
                }
            }
            return rows;
        };
        // Linked paragraphs read only Linked-scope rows, whatever heading they sit under.
        if (paragraph.linked) {
            return pick([](const FieldRow& row) { return row.scope == Scope::Linked; });
        }
        // In a name-server paragraph or under a name-server heading, only NameServer rows can
        // match.
        const bool nameServersOnly =
            paragraph.role == ObjectRole::NameServers || entry.section == Section::NameServers;
        const Scope scope = entry.section ? ScopeOf(*entry.section) : Scope::Object;
        // With no heading, or under an Object or Other heading, the scope is Object and this pass
        // yields nothing.
        auto rows = pick([&](const FieldRow& row) {
            return row.scope == scope && scope != Scope::Object &&
                   (!nameServersOnly || row.field == Field::NameServer);
        });
        // Under the holder's or the registrar's heading, the record's own labels are theirs
        // ("changed:" is when the contact changed); under the others they are the record's.
        const bool ownLabels = scope != Scope::Registrant && scope != Scope::Registrar;
        // Example: "changed:" under a Registrant heading has no Registrant row and gets no Object
        // fallback. Read then goes to ReadUnlabelled, where a labelled line is never
        // firstUnlabelled, so nothing is produced.
        if (rows.empty() && ownLabels) {
            rows = pick([&](const FieldRow& row) {
                return row.scope == Scope::Object &&
                       (!nameServersOnly || row.field == Field::NameServer);
            });
        }
        return rows;
    }

    void ReadUnlabelled(const Entry& entry, const Line& line, std::vector<Candidate>& out) const
    {
        const auto field = UnlabelledField(*entry.section);
        if (!field) {
            return;
        }
        // Under name servers every line is one (an IPv6 address beside a name holds colons);
        // under other headings only the first line without a label is the name.
        if (*field == Field::NameServer) {
            // Example: "ns1.example.net 2001:db8::1" splits at its first colon into the label
            // "ns1.example.net 2001", which contains a dot, so the whole text is kept as the
            // name-server value.
            if (!line.labelled || line.label.find('.') != std::string::npos) {
                // Unlabelled candidates carry only kDomainKind, so they are dropped from network
                // and AS records. With kUnlabelledRank they lose to any labelled row of the same
                // field.
                out.push_back({*field,
                               kDomainKind,
                               kUnlabelledRank,
                               entry.line,
                               entry.paragraph,
                               line.text,
                               {}});
            }
        } else if (entry.firstUnlabelled) {
            out.push_back(
                {*field, kDomainKind, kUnlabelledRank, entry.line, entry.paragraph, line.text, {}});
        }
    }

    const std::vector<Line>& lines_;
    const std::vector<Paragraph>& paragraphs_;
    std::string_view server_;
};

// Whether the candidate names an object a record is of (a domain, an address block, an AS
// number), and which kind.
bool FitsKind(const Candidate& candidate, std::uint8_t& kind)
{
    // `kind` is written before the check. Because the caller's any_of stops at the first true
    // result, it then holds the kind of that first match.
    switch (candidate.field) {
    case Field::Domain:
        kind = kDomainKind;
        return DomainNameFrom(candidate.value).has_value();
    case Field::Range:
    case Field::Cidr:
        kind = kIpNetworkKind;
        return AddressBlockFrom(candidate.value).has_value();
    case Field::Number:
        kind = kAsNumberKind;
        return AsNumberFrom(candidate.value).has_value();
    default:
        return false;
    }
}

bool IsPrefixList(std::string_view value)
{
    return value.find('/') != std::string_view::npos && value.find(" - ") == std::string_view::npos;
}

// The identity of the object a kind-defining value names: the domain, the block's first and
// last address, or the number. Nothing when the value names none.
std::optional<std::string> ObjectKey(const Candidate& candidate)
{
    switch (candidate.field) {
    case Field::Domain:
        if (const auto name = DomainNameFrom(candidate.value)) {
            return name->ascii;
        }
        return std::nullopt;
    case Field::Range:
    case Field::Cidr:
        if (const auto block = AddressBlockFrom(candidate.value)) {
            // Both addresses are concatenated, so two blocks are the same only when both ends
            // agree.
            return std::string(block->first.begin(), block->first.end()) +
                   std::string(block->last.begin(), block->last.end());
        }
        return std::nullopt;
    case Field::Number:
        return AsNumberFrom(candidate.value);
    default:
        return std::nullopt;
    }
}

// An answer may tell of several objects of its kind: ARIN lists every network that holds the
// address asked for, the widest first. Each object runs from its paragraph to the next
// one's; the record is the narrowest network, or the first domain or AS number. An object
// told twice (whois.kr in Korean, then in English) is one.
void KeepOneObject(std::vector<Candidate>& candidates, std::uint8_t kind,
                   const std::vector<std::size_t>& paragraphStart)
{
    struct Start {
        std::size_t line;
        std::string key;
    };
    std::vector<Start> starts;
    std::set<std::size_t> paragraphs;
    // Only the first keyed candidate of each paragraph can start an object. A key already seen,
    // for example the same domain told twice, starts nothing.
    for (const Candidate& candidate : candidates) {
        const auto key = ObjectKey(candidate);
        if (!key || paragraphs.contains(candidate.paragraph)) {
            continue;
        }
        paragraphs.insert(candidate.paragraph);
        const bool told = std::any_of(starts.begin(), starts.end(),
                                      [&](const Start& start) { return start.key == *key; });
        if (!told) {
            starts.push_back({paragraphStart[candidate.paragraph], *key});
        }
    }
    // With fewer than two distinct objects, nothing is removed.
    if (starts.size() < 2) {
        return;
    }
    // For domains and AS numbers the first object is kept.
    std::size_t chosen = 0;
    if (kind == kIpNetworkKind) {
        // Keys are the first then the last address: the narrowest block of nested ones
        // starts last and, of those, ends first.
        const auto narrower = [](const std::string& a, const std::string& b) {
            const auto firstA = std::string_view(a).substr(0, 16);
            const auto firstB = std::string_view(b).substr(0, 16);
            // The first 16 bytes of a key are taken as the first address and compared bytewise. Of
            // two blocks with the same first address, the one with the smaller remainder, its last
            // address, wins.
            return firstA != firstB ? firstA > firstB : a.substr(16) < b.substr(16);
        };
        for (std::size_t i = 1; i < starts.size(); ++i) {
            if (narrower(starts[i].key, starts[chosen].key)) {
                chosen = i;
            }
        }
    }
    // When the first object is kept, lines before its paragraph stay with it; otherwise the kept
    // range starts at its paragraph and ends at the next object's paragraph.
    const std::size_t from = chosen == 0 ? 0 : starts[chosen].line;
    const std::size_t to = chosen + 1 < starts.size() ? starts[chosen + 1].line
                                                      : std::numeric_limits<std::size_t>::max();
    std::erase_if(candidates,
                  [&](const Candidate& each) { return each.order < from || each.order >= to; });
}

class Resolver {
  public:
    Resolver(std::vector<Candidate> candidates, const DateContext& dates)
        : candidates_(std::move(candidates)), dates_(dates)
    {
        // Stable sort: a lower row rank wins first, and between equal ranks the earlier line wins.
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) {
                             return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
                         });
    }

    // The first value of the field, by rank then answer order, that `read` accepts.
    template <typename Read> auto First(Field field, Read read) const -> decltype(read(""))
    {
        // If `read` rejects every candidate, the result is a default-constructed value, an empty
        // optional for the readers used here.
        for (const Candidate& candidate : candidates_) {
            if (candidate.field == field) {
                if (auto value = read(candidate.value)) {
                    return value;
                }
            }
        }
        return {};
    }

    std::string Text(Field field) const
    {
        return First(field,
                     [](std::string_view value) -> std::optional<std::string> {
                         std::string clean = CleanValue(value);
                         // A withheld value is skipped, so the next candidate of the field gets
                         // its turn.
                         if (IsWithheld(clean)) {
                             return std::nullopt;
                         }
                         return clean;
                     })
            .value_or("");
    }

    std::string Date(Field field) const
    {
        return First(field,
                     [&](std::string_view value) -> std::optional<std::string> {
                         const auto date = ReadDateValue(value, dates_);
                         return date ? std::optional(date->utc) : std::nullopt;
                     })
            .value_or("");
    }

    // Every value of the field in answer order, each once.
    template <typename Read> std::vector<std::string> All(Field field, Read read) const
    {
        // Answer order is restored here. The stable sort keeps rank order among candidates from
        // the same line.
        std::vector<const Candidate*> inOrder;
        for (const Candidate& candidate : candidates_) {
            if (candidate.field == field) {
                inOrder.push_back(&candidate);
            }
        }
        std::stable_sort(
            inOrder.begin(), inOrder.end(),
            [](const Candidate* a, const Candidate* b) { return a->order < b->order; });
        std::vector<std::string> values;
        std::unordered_set<std::string> seen;
        // `read` returns a string, and an empty string means rejected. Equal strings are kept
        // once, at their first place.
        const auto add = [&](std::string_view text) {
            std::string value = read(text);
            if (!value.empty() && seen.insert(value).second) {
                values.push_back(std::move(value));
            }
        };
        for (const Candidate* candidate : inOrder) {
            add(candidate->value);
            // Continuation texts follow their own line's value.
            for (const std::string& more : candidate->more) {
                add(more);
            }
        }
        return values;
    }

  private:
    std::vector<Candidate> candidates_;
    DateContext dates_;
};

// The zone named by a date of the answer ("(JST)"), for its dates that name none.
std::optional<int> AnswerZone(const std::vector<Candidate>& candidates, std::string_view server)
{
    // Finds the earliest date candidate, by line, that names a zone. Candidates re-read after
    // linking are appended at the end, so vector order is not line order, and the `order` check
    // handles that.
    const Candidate* first = nullptr;
    std::optional<int> zone;
    for (const Candidate& candidate : candidates) {
        const bool isDate = candidate.field == Field::Created ||
                            candidate.field == Field::Updated || candidate.field == Field::Expires;
        if (!isDate || (first != nullptr && first->order < candidate.order)) {
            continue;
        }
        // Parsed with no default offset, so only zones written in the value count.
        const auto date = ReadDateValue(candidate.value, DateContext{server, std::nullopt});
        if (date && date->namedZoneOffset) {
            first = &candidate;
            zone = date->namedZoneOffset;
        }
    }
    return zone;
}

DomainRecord ResolveDomain(const Resolver& resolve)
{
    DomainRecord record;
    if (const auto name = resolve.First(Field::Domain, DomainNameFrom)) {
        record.domain = name->ascii;
        record.unicode = name->unicode;
    }
    record.registrar = resolve.Text(Field::Registrar);
    record.registrarIanaId =
        resolve
            .First(Field::RegistrarIanaId,
                   [](std::string_view value) -> std::optional<std::string> {
                       const std::string id = CleanValue(value);
                       // Accepts one to ten ASCII digits.
                       const bool digits = !id.empty() && id.size() <= 10 &&
                                           id.find_first_not_of("0123456789") == std::string::npos;
                       return digits ? std::optional(id) : std::nullopt;
                   })
            .value_or("");
    record.created = resolve.Date(Field::Created);
    record.updated = resolve.Date(Field::Updated);
    record.expires = resolve.Date(Field::Expires);
    record.status = resolve.All(Field::Status, EppStatusFromWhois);
    record.nameServers = resolve.All(Field::NameServer, [](std::string_view value) {
        return NameServerFrom(value).value_or("");
    });
    record.dnssec = resolve.First(Field::Dnssec, DnssecFrom);
    record.registrantOrganization = resolve.Text(Field::RegistrantOrganization);
    record.registrantCountry = CountryFrom(resolve.Text(Field::RegistrantCountry));
    return record;
}

IpNetworkRecord ResolveNetwork(const Resolver& resolve)
{
    IpNetworkRecord record;
    record.range =
        resolve
            .First(Field::Range,
                   [](std::string_view value) {
                       // A prefix list is kept out of the range so that it can become the CIDR
                       // below.
                       return IsPrefixList(value) ? std::nullopt : AddressRangeFrom(value);
                   })
            .value_or("");
    const auto prefixes = [](std::string_view value) -> std::optional<std::string> {
        const std::string clean = CleanValue(value);
        return IsPrefixList(clean) ? std::optional(clean) : std::nullopt;
    };
    record.cidr = resolve.First(Field::Cidr, prefixes).value_or("");
    if (record.cidr.empty()) {
        record.cidr = resolve.First(Field::Range, prefixes).value_or("");
    }
    record.name = resolve.Text(Field::Name);
    record.handle = resolve.Text(Field::Handle);
    record.country = CountryFrom(resolve.Text(Field::Country));
    record.organization = resolve.Text(Field::Organization);
    return record;
}

AsNumberRecord ResolveAsNumber(const Resolver& resolve)
{
    AsNumberRecord record;
    record.number = resolve.First(Field::Number, AsNumberFrom).value_or("");
    record.name = resolve.Text(Field::Name);
    record.handle = resolve.Text(Field::Handle);
    record.country = CountryFrom(resolve.Text(Field::Country));
    record.organization = resolve.Text(Field::Organization);
    return record;
}

} // namespace

Record RecordFromWhoisText(std::string_view answer, const WhoisAnswerHints& hints)
{
    const std::vector<Line> lines = ReadLines(answer);
    std::vector<Paragraph> paragraphs;
    const std::vector<std::size_t> paragraphOf = Paragraphs(lines, hints.server, paragraphs);
    const std::vector<Entry> entries = Entries(lines, paragraphOf);

    std::vector<Candidate> candidates;
    {
        const CandidateReader reader(lines, paragraphs, hints.server);
        for (const Entry& entry : entries) {
            reader.Read(entry, candidates);
        }
    }

    // The object is the one the first name, block or number of the answer is of.
    std::uint8_t kind = 0;
    // Candidates are still in answer order here, so the kind comes from the first one that names a
    // domain, block or number.
    const bool named = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const Candidate& each) { return FitsKind(each, kind); });
    if (!named) {
        return std::monostate{};
    }
    // Drops every candidate whose row does not apply to the chosen kind.
    std::erase_if(candidates, [&](const Candidate& each) { return (each.kinds & kind) == 0; });
    std::vector<std::size_t> paragraphStart(paragraphs.size(), 0);
    for (std::size_t line = lines.size(); line-- > 0;) {
        paragraphStart[paragraphOf[line]] = line;
    }
    KeepOneObject(candidates, kind, paragraphStart);

    // Lines that name another object of the answer by its handle link that object: its
    // lines then say who holds the domain or the block.
    std::map<std::string, std::set<std::size_t>> handles;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (!paragraphs[i].handle.empty()) {
            // Handles are normalized so they match NormalizedLabel of candidate values.
            handles[NormalizedLabel(paragraphs[i].handle)].insert(i);
        }
    }
    const auto namesOther = [&](const Candidate& each, const std::string& key) {
        const auto found = handles.find(key);
        return found != handles.end() &&
               std::any_of(found->second.begin(), found->second.end(),
                           [&](std::size_t paragraph) { return paragraph != each.paragraph; });
    };
    std::set<std::size_t> linked;
    // Every Reference candidate is removed. A holder field is removed only when its value is
    // another paragraph's handle. In both cases the paragraphs holding that handle, other than the
    // candidate's own, become linked. Example: "Registrant: ABC1-XX" with a later paragraph whose
    // handle is "ABC1-XX" links that paragraph.
    std::erase_if(candidates, [&](const Candidate& each) {
        const std::string key = NormalizedLabel(each.value);
        const bool namesHolder =
            each.field == Field::RegistrantOrganization || each.field == Field::Organization;
        if (each.field != Field::Reference && !(namesHolder && namesOther(each, key))) {
            return false;
        }
        if (const auto found = handles.find(key); found != handles.end()) {
            for (const std::size_t paragraph : found->second) {
                if (paragraph != each.paragraph) {
                    paragraphs[paragraph].linked = true;
                    linked.insert(paragraph);
                }
            }
        }
        return true;
    });
    if (!linked.empty()) {
        // The linked paragraphs' earlier candidates are replaced by a re-read in which only
        // Linked-scope rows apply. The new candidates are appended, so `order`, not vector
        // position, carries answer order. KeepOneObject is not rerun on them.
        std::erase_if(candidates,
                      [&](const Candidate& each) { return linked.contains(each.paragraph); });
        const CandidateReader reader(lines, paragraphs, hints.server);
        for (const Entry& entry : entries) {
            if (linked.contains(entry.paragraph)) {
                reader.Read(entry, candidates);
            }
        }
        std::erase_if(candidates, [&](const Candidate& each) { return (each.kinds & kind) == 0; });
    }

    DateContext dates{hints.server, hints.utcOffsetMinutes};
    // An offset given in the hints takes precedence over the zone named in the answer's own dates.
    if (!dates.defaultOffsetMinutes) {
        dates.defaultOffsetMinutes = AnswerZone(candidates, hints.server);
    }
    const Resolver resolve(std::move(candidates), dates);
    switch (kind) {
    case kDomainKind:
        return ResolveDomain(resolve);
    case kIpNetworkKind:
        return ResolveNetwork(resolve);
    // FitsKind sets only three kinds, so the remaining case is the AS number.
    default:
        return ResolveAsNumber(resolve);
    }
}

} // namespace whois
