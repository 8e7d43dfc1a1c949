/*
 * Builds user-facing text from an RDAP server's error answer. RdapErrorText writes a status line
 * first and then, only when ParseRdapObject accepts the body, the error's title and description
 * lines; RdapErrorWords reads the same two members into a single line. A body that does not parse
 * still yields the status line from RdapErrorText and an empty string from RdapErrorWords.
 */
#include "rdap/RdapErrorText.h"
#include "rdap/RdapJson.h"
#include "rdap/RdapLines.h"

namespace whois {

std::string RdapErrorText(int httpStatus, std::string_view body, std::string_view name)
{
    RdapLines lines;
    if (httpStatus == 404) {
        // The name is trimmed before quoting; any status other than 404 gets the generic line
        // below.
        lines.Line("No match for \"" + std::string(TrimBlank(name)) + "\".");
    } else {
        lines.Line("The RDAP server answered with HTTP status " + std::to_string(httpStatus) + ".");
    }
    const auto error = ParseRdapObject(body);
    if (!error) {
        return lines.Take();
    }
    // The server's words behind a key on each line, so that none of them reads as a field of
    // a record shown with them.
    lines.Field("Title", StringMember(*error, "title"));
    if (const auto* description = ArrayMember(*error, "description")) {
        for (const Json& line : *description) {
            // Non-string description entries are skipped; each string goes through MultiLineField
            // so embedded line ends stay under the key.
            if (const auto* text = line.get_ptr<const Json::string_t*>()) {
                lines.MultiLineField("Description", *text);
            }
        }
    }
    return lines.Take();
}

std::string RdapErrorWords(std::string_view body)
{
    const auto error = ParseRdapObject(body);
    if (!error) {
        return {};
    }
    std::string words;
    // Appends text with each run of blank bytes turned into one space, leading blanks dropped
    // while words is empty, and a trailing space so the next piece does not run into it; title
    // "Not  Found" then description "no\nrecord" give "Not Found no record ", trimmed below.
    const auto add = [&words](std::string_view text) {
        for (const char c : text) {
            if (IsBlankByte(c)) {
                if (!words.empty() && words.back() != ' ') {
                    words += ' ';
                }
            } else {
                words += c;
            }
        }
        if (!words.empty() && words.back() != ' ') {
            words += ' ';
        }
    };
    add(StringMember(*error, "title"));
    if (const auto* description = ArrayMember(*error, "description")) {
        for (const Json& line : *description) {
            if (const auto* text = line.get_ptr<const Json::string_t*>()) {
                add(*text);
            }
        }
    }
    while (!words.empty() && words.back() == ' ') {
        words.pop_back();
    }
    return words;
}

} // namespace whois
