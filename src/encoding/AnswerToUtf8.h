#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace whois {

// The character sets whois servers are known to answer in.
enum class Charset {
    Utf8,
    Latin1,      // ISO-8859-1, with bytes 0x80-0x9F read as Windows-1252 (€, curly quotes)
    Iso2022Jp,   // 7-bit Japanese, told apart by its escape sequences
    Windows1251, // Cyrillic
};

// A server's answer in UTF-8. An answer holding ISO-2022-JP escape sequences is read as
// ISO-2022-JP whatever `serverCharset` says; an answer that is valid UTF-8 comes back as it
// is. Otherwise each line that is valid UTF-8 stays, and the others are read in the server's
// character set (Windows-1251 when it is that, else Latin-1); an answer cut inside its last
// character ends in U+FFFD unless the server's character set is a single-byte one. Never
// fails; the result is always valid UTF-8, and zero bytes pass through.
std::string AnswerToUtf8(std::string_view bytes, std::optional<Charset> serverCharset);

} // namespace whois
