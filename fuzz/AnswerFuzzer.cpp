// Drives the reading of answers into UTF-8 and their verdicts with arbitrary bytes, as from
// servers of each kind the table knows and from an unknown one, and checks what holds for
// every input: the text is valid UTF-8 (by glibc's iconv, which shares nothing with the
// reader), an answer in UTF-8 comes back as it is, and only a limit carries a wait.
#include "encoding/AnswerToUtf8.h"
#include "servers/ClassifyAnswer.h"
#include "servers/ServerTable.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <optional>
#include <string>

namespace {

using namespace whois;

void Require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

bool IsValidUtf8(const std::string& text)
{
    static const iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    Require(converter != reinterpret_cast<iconv_t>(-1));
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char out[4096];
    while (inLeft > 0) {
        char* next = out;
        std::size_t outLeft = sizeof out;
        if (iconv(converter, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1) &&
            errno != E2BIG) {
            return false;
        }
    }
    return true;
}

// Servers of each character set and with texts of their own, and one the table lacks.
constexpr const char* kServers[] = {
    "whois.example.test",   "whois.registro.br", "whois.kg", "whois.nic.ad.jp", "whois.jprs.jp",
    "uk.whois-servers.net", "whois.nic.fr",      "whois.eu", "whois.dns.be",    "whois.denic.de",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const ServerFacts* server = FactsForServer(data.PickValueInArray(kServers));
    const std::string answer = data.ConsumeRemainingBytesAsString();

    const std::optional<Charset> charset = server != nullptr ? server->charset : std::nullopt;
    const std::string text = AnswerToUtf8(answer, charset);
    Require(IsValidUtf8(text));
    if (answer.find('\x1B') == std::string::npos && IsValidUtf8(answer)) {
        Require(text == answer);
    }
    if (text.find('\x1B') == std::string::npos) {
        Require(AnswerToUtf8(text, charset) == text);
    }

    const AnswerVerdict verdict = ClassifyAnswer(text, server);
    Require(!verdict.wait || (verdict.verdict == Verdict::Limited && verdict.wait->count() >= 0));
    Require(ClassifyAnswer(text, server) == verdict);
    return 0;
}
