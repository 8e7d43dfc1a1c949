#pragma once

#include <string>
#include <string_view>

namespace whois::cli {

// Whether tab, LF and CR before LF are escaped too, or kept to lay the text out.
enum class LineBreaks { Escape, Keep };

// `text` with every control character written as "\x" and the two lower-case hex digits of
// its code: bytes 0x00-0x1F and 0x7F, C1 controls (U+0080-U+009F) in UTF-8, and lone bytes
// 0x80-0x9F that are no part of a UTF-8 character (an 8-bit terminal takes them as C1
// controls). Every other byte, invalid UTF-8 included, is kept. Never fails.
std::string EscapeControls(std::string_view text, LineBreaks lineBreaks);

} // namespace whois::cli
