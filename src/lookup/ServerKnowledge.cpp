#include "lookup/ServerKnowledge.h"

#include "encoding/CodePageConversion.h"
#include "text/TextOperations.h"

namespace whois {
namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return CompareTexts(ToLowerAscii(a), ToLowerAscii(b)) == 0;
}

} // namespace

ServerReading ReadServerAnswer(const std::string& /*server*/, std::string_view bytes)
{
    ServerReading reading;
    reading.text = Utf16ToMultiByte(MultiByteToUtf16(bytes, CodePage::Utf8), CodePage::Utf8);
    return reading;
}

std::string DecorateRequestFor(const std::string& /*server*/, const std::string& request,
                               QueryKind /*kind*/, bool /*japaneseLocale*/)
{
    return request;
}

bool IsIanaOwnRecord(const Text& decoded, const std::string& named, const std::string& request,
                     const std::string& ianaServer)
{
    if (!named.empty() && (SameName(named, ianaServer) || SameName(named, "whois.iana.org"))) {
        return true;
    }
    // "domain:       WHO.INT" names the record; IANA's record for a top-level domain names
    // only the label.
    for (const Text& line : SplitText(decoded, "\n")) {
        const std::string_view view = line;
        if (view.size() > 7 && SameName(view.substr(0, 7), "domain:")) {
            const Text value = TrimSpaces(ReplaceText(Text(view.substr(7)), "\r", ""));
            return SameName(value, request);
        }
    }
    return false;
}

} // namespace whois
