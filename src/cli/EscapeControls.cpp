/*
 * Rewrites text so that control characters appear as \xHH escapes, reading it one UTF-8 character
 * or one stray byte at a time. Printable ASCII is copied. Other ASCII bytes are escaped unless
 * they lay out text and the caller keeps line breaks. A well-formed multi-byte character is
 * copied, except the two-byte forms of U+0080–U+009F. A byte that starts no well-formed character
 * is escaped if it lies in 0x80–0x9F and copied otherwise.
 */
#include "EscapeControls.h"

namespace whois::cli {
namespace {

unsigned char Byte(std::string_view text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]);
}

bool IsContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// The length of the UTF-8 character at `at`, or 0 when none starts there.
std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    const unsigned char lead = Byte(text, at);
    // Lead bytes 0xC0, 0xC1, 0xF5–0xFF and continuation bytes give length 0, so they are handled
    // as lone bytes.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A character cut off by the end of the text counts as no character.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(Byte(text, at + i))) {
            return 0;
        }
    }
    return length;
}

void AppendEscape(std::string& shown, unsigned char code)
{
    constexpr char kDigits[] = "0123456789abcdef";
    shown += "\\x";
    // The high digit comes first: 0x1B is written "\x1b".
    shown += kDigits[code >> 4];
    shown += kDigits[code & 0x0F];
}

} // namespace

std::string EscapeControls(std::string_view text, LineBreaks lineBreaks)
{
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = Byte(text, at);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += text[at++];
            continue;
        }
        if (byte < 0x80) {
            const bool layout = byte == '\t' || byte == '\n' ||
                                (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
            if (layout && lineBreaks == LineBreaks::Keep) {
                shown += text[at];
            } else {
                AppendEscape(shown, byte);
            }
            ++at;
            continue;
        }
        const std::size_t length = CharacterLength(text, at);
        if (length == 0) {
            if (byte <= 0x9F) {
                AppendEscape(shown, byte);
            } else {
                shown += text[at];
            }
            ++at;
            continue;
        }
        // C2 80–9F encodes U+0080–U+009F, and the escape shows the code point, so C2 85 becomes
        // "\x85".
        if (length == 2 && byte == 0xC2 && Byte(text, at + 1) <= 0x9F) {
            AppendEscape(shown, Byte(text, at + 1));
        } else {
            shown.append(text, at, length);
        }
        at += length;
    }
    return shown;
}

} // namespace whois::cli
