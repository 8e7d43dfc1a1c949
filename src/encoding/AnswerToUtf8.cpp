#include "encoding/AnswerToUtf8.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace whois {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::size_t kChunk = 16 * 1024;

// ESC $ @, ESC $ B, ESC $ A, ESC $ ( C or ESC $ ( D: a switch to one of the double-byte sets of
// ISO-2022-JP or its -2 extension. Other escapes, such as a terminal's colours, are not one.
bool HasIso2022JpDesignation(std::string_view bytes)
{
    for (std::size_t at = bytes.find('\x1B'); at != std::string_view::npos;
         at = bytes.find('\x1B', at + 1)) {
        const std::string_view next = bytes.substr(at + 1, 3);
        if (next.starts_with("$@") || next.starts_with("$B") || next.starts_with("$A") ||
            next == "$(C" || next == "$(D") {
            return true;
        }
    }
    return false;
}

struct Utf8Scan {
    std::size_t validPrefix = 0; // bytes of whole, well-formed characters from the start
    bool cutShort = false;       // the bytes after them begin a character the text ends inside
    bool multibyte = false;      // the valid prefix holds a character above U+007F
};

// Well-formed UTF-8 as the Unicode standard's table 3-7 has it: no overlong forms, no
// surrogates, nothing above U+10FFFF. Runs of ASCII are checked eight bytes at a time.
Utf8Scan ScanUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    Utf8Scan scan;
    std::size_t i = 0;
    while (i < size) {
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i == size) {
            break;
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80; // the range of the second byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if (lead == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (lead >= 0xE1 && lead <= 0xEF) {
            length = 3;
        } else if (lead == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            scan.validPrefix = i;
            return scan;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k == size) {
                scan.validPrefix = i;
                scan.cutShort = true;
                return scan;
            }
            const unsigned char next = bytes[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                scan.validPrefix = i;
                return scan;
            }
        }
        scan.multibyte = true;
        i += length;
    }
    scan.validPrefix = size;
    return scan;
}

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Every byte a character set lacks becomes U+FFFD; ICU's default gives U+001A for some sets.
void SubstituteReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                           UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        *status = U_ZERO_ERROR;
        const UChar replacement = 0xFFFD;
        ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
    }
}

const char* IcuName(Charset charset)
{
    switch (charset) {
    case Charset::Utf8:
        return "UTF-8";
    case Charset::Latin1:
        // ICU's Windows-1252 gives the five bytes Windows leaves unassigned the C1 controls,
        // as ISO-8859-1 does.
        return "windows-1252";
    case Charset::Iso2022Jp:
        return "ISO_2022,locale=ja,version=2";
    case Charset::Windows1251:
        return "windows-1251";
    }
    return "UTF-8";
}

// This thread's converter for `charset`: opening one costs more than converting a line.
UConverter* Reused(Charset charset)
{
    thread_local std::array<Converter, 4> converters;
    Converter& kept = converters[static_cast<std::size_t>(charset)];
    if (!kept) {
        UErrorCode status = U_ZERO_ERROR;
        Converter opened(ucnv_open(IcuName(charset), &status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
        ucnv_setToUCallBack(opened.get(), SubstituteReplacement, nullptr, nullptr, nullptr,
                            &status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        kept = std::move(opened);
    }
    return kept.get();
}

// `bytes` read in `charset`, appended to `out` in UTF-8.
void AppendDecoded(std::string& out, std::string_view bytes, Charset charset)
{
    UConverter* const from = Reused(charset);
    UConverter* const to = Reused(Charset::Utf8);
    if (from == nullptr || to == nullptr) {
        for (const char byte : bytes) {
            if (static_cast<unsigned char>(byte) < 0x80) {
                out += byte;
            } else {
                out += kReplacement;
            }
        }
        return;
    }
    char chunk[kChunk];
    UChar pivot[kChunk / 2];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    const char* source = bytes.data();
    const char* const sourceEnd = bytes.data() + bytes.size();
    bool reset = true;
    UErrorCode status = U_ZERO_ERROR;
    do {
        status = U_ZERO_ERROR;
        char* target = chunk;
        ucnv_convertEx(to, from, &target, chunk + kChunk, &source, sourceEnd, pivot, &pivotSource,
                       &pivotTarget, pivot + std::size(pivot), reset, true, &status);
        reset = false;
        out.append(chunk, static_cast<std::size_t>(target - chunk));
    } while (status == U_BUFFER_OVERFLOW_ERROR);
}

} // namespace

std::string AnswerToUtf8(std::string_view bytes, std::optional<Charset> serverCharset)
{
    if (HasIso2022JpDesignation(bytes)) {
        std::string out;
        out.reserve(bytes.size() + bytes.size() / 2);
        AppendDecoded(out, bytes, Charset::Iso2022Jp);
        return out;
    }
    const Utf8Scan whole = ScanUtf8(bytes);
    if (whole.validPrefix == bytes.size()) {
        return std::string(bytes);
    }

    // Not UTF-8 as a whole: a server that mixes in a line of another character set, or one
    // that never sends UTF-8. The lines before the first bad byte are UTF-8.
    const Charset fallback =
        serverCharset == Charset::Windows1251 ? Charset::Windows1251 : Charset::Latin1;
    const bool singleByteServer =
        serverCharset == Charset::Latin1 || serverCharset == Charset::Windows1251;
    const std::size_t lastGoodLineEnd = bytes.rfind('\n', whole.validPrefix);
    const std::size_t from = lastGoodLineEnd == std::string_view::npos ? 0 : lastGoodLineEnd + 1;
    std::string out(bytes.substr(0, from));
    out.reserve(bytes.size() + bytes.size() / 2);

    // Lines to read in the fallback set gather into runs, ASCII lines joining them, so that a
    // Latin-1 answer converts in a few calls rather than one a line.
    std::size_t runStart = std::string_view::npos;
    const auto flushRun = [&](std::size_t end) {
        if (runStart != std::string_view::npos) {
            AppendDecoded(out, bytes.substr(runStart, end - runStart), fallback);
            runStart = std::string_view::npos;
        }
    };
    for (std::size_t start = from; start < bytes.size();) {
        const std::size_t newline = bytes.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        const std::string_view line = bytes.substr(start, end - start);
        const Utf8Scan scan = ScanUtf8(line);
        if (scan.validPrefix == line.size()) {
            if (scan.multibyte) {
                flushRun(start);
                out += line;
            } else if (runStart == std::string_view::npos) {
                out += line;
            }
        } else if (scan.cutShort && !singleByteServer) {
            // The answer was cut off inside its last character.
            flushRun(start);
            out += line.substr(0, scan.validPrefix);
            out += kReplacement;
        } else if (runStart == std::string_view::npos) {
            runStart = start;
        }
        start = end;
    }
    flushRun(bytes.size());
    return out;
}

} // namespace whois
