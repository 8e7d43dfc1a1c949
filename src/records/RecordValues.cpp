/*
 * Normalises single values taken from registry answers. Text is cleaned of control characters and
 * malformed UTF-8, and placeholders and redaction notes are recognised as withheld. Domain and
 * name server names become lower-case A-labels, DNSSEC words become true or false, and country
 * codes, AS numbers, ranges and address blocks are reduced to one form. Address blocks are turned
 * into first and last 16-byte addresses through inet_pton. The helpers in the unnamed namespace
 * split words, check UTF-8 sequences and host labels, and parse addresses for the public
 * functions. A public function gives nothing, or returns the cleaned text, when a value does not
 * fit its form.
 */
#include "records/RecordValues.h"

#include "naming/IdnaHostName.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <arpa/inet.h>

namespace whois {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters change; bytes from 0x80 up are untouched, so UTF-8 text stays intact.
std::string Lowered(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The length of the well-formed UTF-8 sequence at `index` and its code point; 0 when the
// bytes there are not one.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t index, char32_t& point)
{
    // Overlong forms are refused through `minimum`, along with surrogates and values above
    // 0x10FFFF. A sequence cut off by the end of the text gives 0. For example, C0 80 decodes to
    // 0, which is below 0x80, so it is refused; E2 82 AC gives 0x20AC with length 3.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(index);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (index + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(index + k) & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (byte(index + k) & 0x3F);
    }
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Only spaces and tabs split words, so a run of blanks never produces an empty word.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// The input must already be lower case. Each label must be 1 to 63 letters, digits, hyphens or
// underscores, and may not start or end with '-'; the whole name may be at most 253 characters.
// The loop runs one step past the last dot, so the final label is checked too, and a trailing dot
// or "a..b" fails on its empty label.
bool IsAsciiHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253) {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        const bool valid = std::all_of(label.begin(), label.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        });
        if (!valid) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// An "AS" prefix in any case is dropped only when something follows it. More than ten digits, or a
// value above 4294967295, is refused. Printing again through to_string removes leading zeros, so
// "AS015169" gives "15169".
std::optional<std::string> DecimalAsNumber(std::string_view text)
{
    if (text.size() > 2 && LowerAscii(text[0]) == 'a' && LowerAscii(text[1]) == 's') {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::uint64_t value = std::stoull(std::string(text));
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return std::to_string(value);
}

// An IPv4 address mapped into IPv6, or an IPv6 address; `v4` tells which it was.
std::optional<std::array<unsigned char, 16>> Address(std::string_view text, bool& v4)
{
    const std::string address(text);
    std::array<unsigned char, 16> bytes{};
    unsigned char four[4];
    if (inet_pton(AF_INET, address.c_str(), four) == 1) {
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(bytes.data() + 12, four, 4);
        v4 = true;
        return bytes;
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
        v4 = false;
        return bytes;
    }
    return std::nullopt;
}

} // namespace

// Each run of C0 or C1 controls, DEL, spaces or line breaks collapses to one space. A space is
// written only before a following visible character and once something has been written, so
// leading and trailing runs vanish; for example, "\t a\r\n b " gives "a b". Each byte that does
// not start a well-formed sequence becomes one replacement sequence.
std::string CleanValue(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    bool pendingBlank = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t point = 0;
        const std::size_t length = Utf8SequenceAt(text, i, point);
        const bool blank =
            length != 0 && (point <= 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F));
        if (blank) {
            pendingBlank = true;
            i += length;
            continue;
        }
        if (pendingBlank && !clean.empty()) {
            clean += ' ';
        }
        pendingBlank = false;
        if (length == 0) {
            clean += kReplacement;
            ++i;
        } else {
            clean.append(text.substr(i, length));
            i += length;
        }
    }
    return clean;
}

bool IsWithheld(std::string_view value)
{
    static constexpr std::array<std::string_view, 11> kPlaceholders = {"",
                                                                       "-",
                                                                       "--",
                                                                       ".",
                                                                       "n/a",
                                                                       "na",
                                                                       "none",
                                                                       "null",
                                                                       "not assigned",
                                                                       "not applicable",
                                                                       "not available"};
    // Notes registries put where the data would be.
    static constexpr std::array<std::string_view, 10> kNotes = {
        "redacted",           "data protected", "not disclosed",
        "non-public",         "withheld",       "hidden upon user request",
        "statutory masking",  "gdpr masked",    "please query the rdds",
        "private information"};
    // The whole lowered value must equal a placeholder, while a note may appear anywhere inside
    // it. So "N/A" is withheld, "Nav" is not, and "REDACTED FOR PRIVACY" is.
    const std::string lower = Lowered(value);
    if (std::find(kPlaceholders.begin(), kPlaceholders.end(), lower) != kPlaceholders.end()) {
        return true;
    }
    return std::any_of(kNotes.begin(), kNotes.end(), [&](std::string_view note) {
        return lower.find(note) != std::string::npos;
    });
}

// Only the first word is used, so notes after a blank are ignored, and one trailing dot is
// dropped. Pure ASCII is just lowered, while other text goes through IdnaHostNameFromUtf8; either
// result must pass IsAsciiHostName. For example, "Example.COM. (active)" gives "example.com".
std::optional<DomainName> DomainNameFrom(std::string_view text)
{
    const auto words = Words(text);
    if (words.empty()) {
        return std::nullopt;
    }
    std::string_view word = words.front();
    if (!word.empty() && word.back() == '.') {
        word.remove_suffix(1);
    }
    std::string ascii;
    if (std::all_of(word.begin(), word.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        ascii = Lowered(word);
    } else if (const auto converted = IdnaHostNameFromUtf8(std::string(word))) {
        ascii = Lowered(*converted);
    } else {
        return std::nullopt;
    }
    if (!IsAsciiHostName(ascii)) {
        return std::nullopt;
    }
    DomainName name{ascii, {}};
    // unicode stays empty unless the Unicode form differs from the A-label, which matches
    // DomainRecord's rule for that field.
    if (const auto unicode = UnicodeHostName(ascii); unicode && *unicode != ascii) {
        name.unicode = *unicode;
    }
    return name;
}

std::optional<std::string> NameServerFrom(std::string_view text)
{
    const auto words = Words(text);
    if (words.empty()) {
        return std::nullopt;
    }
    std::string_view host = words.front();
    const auto isNs = [](std::string_view word) { return Lowered(word) == "ns"; };
    // The last word is used instead of the first when the second word is "ns", or, with four or
    // more words, when the third is. For example, "x NS ns1.example.net" gives "ns1.example.net".
    if (words.size() >= 3 && (isNs(words[1]) || (words.size() >= 4 && isNs(words[2])))) {
        host = words.back();
    }
    const auto name = DomainNameFrom(host);
    // A name without a dot is refused, so a bare label is never taken for a server.
    if (!name || name->ascii.find('.') == std::string::npos) {
        return std::nullopt;
    }
    return name->ascii;
}

std::optional<bool> DnssecFrom(std::string_view text)
{
    static constexpr std::array<std::string_view, 7> kSigned = {
        "signeddelegation",        "signed delegation", "signed", "yes", "y", "true",
        "\xEC\x84\x9C\xEB\xAA\x85"}; // "서명", Korean for signed
    static constexpr std::array<std::string_view, 10> kUnsigned = {
        "unsigned",
        "unsigned delegation",
        "unsigneddelegation",
        "not signed",
        "no",
        "n",
        "false",
        "inactive",
        "none",
        "\xEB\xAF\xB8\xEC\x84\x9C\xEB\xAA\x85"}; // "미서명", Korean for unsigned
    // The cleaned, ASCII-lowered text must equal one of the words exactly; "signedDelegation"
    // gives true. Any other sentence gives nothing and leaves the record's dnssec unset.
    const std::string lower = Lowered(CleanValue(text));
    if (std::find(kSigned.begin(), kSigned.end(), lower) != kSigned.end()) {
        return true;
    }
    if (std::find(kUnsigned.begin(), kUnsigned.end(), lower) != kUnsigned.end()) {
        return false;
    }
    return std::nullopt;
}

std::string CountryFrom(std::string_view text)
{
    std::string country = CleanValue(text);
    // Only a value shaped as two ASCII letters, a space and a bracketed name is reduced, for
    // example "jp (Japan)" to "JP". Any other value is returned cleaned but otherwise as given,
    // keeping its case.
    const bool codeThenName =
        country.size() > 5 && country[2] == ' ' && country[3] == '(' && country.back() == ')' &&
        std::all_of(country.begin(), country.begin() + 2,
                    [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    if (codeThenName) {
        country.resize(2);
        std::transform(country.begin(), country.end(), country.begin(), [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        });
    }
    return country;
}

std::optional<std::string> AsNumberFrom(std::string_view text)
{
    // Blanks are removed anywhere first, so "AS 15169" and "1 - 2" both read.
    std::string compact;
    for (const char c : text) {
        if (!IsBlank(c)) {
            compact += c;
        }
    }
    const std::size_t dash = compact.find('-');
    if (dash == std::string::npos) {
        return DecimalAsNumber(compact);
    }
    const auto first = DecimalAsNumber(std::string_view(compact).substr(0, dash));
    const auto last = DecimalAsNumber(std::string_view(compact).substr(dash + 1));
    if (!first || !last) {
        return std::nullopt;
    }
    // Only the first dash splits the text. Ends that are equal collapse to one number, so "AS100 -
    // AS100" gives "100".
    return *first == *last ? *first : *first + "-" + *last;
}

std::optional<std::string> AddressRangeFrom(std::string_view text)
{
    const std::size_t dash = text.find('-');
    // The text needs exactly one dash with one word on each side. The words are not parsed here,
    // only joined as "<first> - <last>", the form IpNetworkRecord.range holds.
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto start = Words(text.substr(0, dash));
    const auto end = Words(text.substr(dash + 1));
    if (start.size() != 1 || end.size() != 1) {
        return std::nullopt;
    }
    return std::string(start.front()) + " - " + std::string(end.front());
}

std::optional<AddressBlock> AddressBlockFrom(std::string_view text)
{
    AddressBlock block;
    bool firstV4 = false;
    bool lastV4 = false;
    if (const auto range = AddressRangeFrom(text)) {
        const std::size_t dash = range->find(" - ");
        const auto first = Address(std::string_view(*range).substr(0, dash), firstV4);
        const auto last = Address(std::string_view(*range).substr(dash + 3), lastV4);
        // Both ends must belong to one family and must not be reversed. std::array compares bytes
        // in lexicographic order, which matches numeric order for these big-endian bytes.
        if (!first || !last || firstV4 != lastV4 || *last < *first) {
            return std::nullopt;
        }
        return AddressBlock{*first, *last};
    }
    // Without a range, only the part before the first comma is read, and it must be a single
    // prefix/length word.
    const auto words = Words(text.substr(0, text.find(',')));
    const std::size_t slash = words.empty() ? std::string_view::npos : words.front().find('/');
    if (words.size() != 1 || slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto prefix = Address(words.front().substr(0, slash), firstV4);
    const std::string_view lengthText = words.front().substr(slash + 1);
    if (!prefix || lengthText.empty() || lengthText.size() > 3 ||
        lengthText.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // The length text has at most three digits, so stoi stays small. An IPv4 length gains 96 bits
    // because of the mapped form, so an IPv4 /33 gives 129 and is refused.
    const int length = std::stoi(std::string(lengthText)) + (firstV4 ? 96 : 0);
    if (length > 128) {
        return std::nullopt;
    }
    block.first = *prefix;
    block.last = *prefix;
    for (int bit = length; bit < 128; ++bit) {
        const auto mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        block.first[static_cast<std::size_t>(bit / 8)] &= static_cast<unsigned char>(~mask);
        block.last[static_cast<std::size_t>(bit / 8)] |= mask;
    }
    return block;
}

} // namespace whois
