// Answers in the character sets servers use, recorded or re-encoded from recorded UTF-8
// answers, come out as the UTF-8 a reader expects. glibc's iconv, a converter independent
// of the one under test, makes the expected texts and judges what is valid UTF-8.
#include "encoding/AnswerToUtf8.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <optional>
#include <sstream>

namespace whois {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so no byte is translated. A file that cannot be opened gives an empty
// string, and each caller rejects that with ASSERT_FALSE(recorded.empty()) before using it.
std::string ReadSample(const std::string& name)
{
    std::ifstream in(fs::path(WHOIS_SAMPLES_DIR) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// `bytes` converted by iconv; nothing when iconv finds a byte it cannot read.
std::optional<std::string> Iconv(std::string_view bytes, const char* from, const char* to)
{
    // iconv_open takes the target set first. An unknown set name makes it fail, and that also
    // returns nothing.
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // iconv advances non-const char pointers, so the input is copied into a writable string first.
    std::string input(bytes);
    // The buffer allows four output bytes per input byte plus a margin. If the result still does
    // not fit, iconv fails with E2BIG and the function returns nothing rather than a truncated
    // text.
    std::string output(input.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    // An unreadable byte, or a multi-byte sequence cut off at the end of the input, makes this
    // return (size_t)-1.
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    // Null input asks iconv to write whatever returns a stateful set such as ISO-2022-JP to its
    // initial state. Output that ends inside Japanese text therefore still closes with its shift
    // back.
    const std::size_t flushed = iconv(converter, nullptr, nullptr, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || flushed == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    // outLeft is the unused tail of the buffer; cutting it off leaves only the converted bytes.
    output.resize(output.size() - outLeft);
    return output;
}

// A text counts as valid when iconv reads every byte as UTF-8 into UTF-16LE, which can hold any
// code point. An incomplete sequence at the very end counts as invalid too.
bool IsValidUtf8(std::string_view text)
{
    return Iconv(text, "UTF-8", "UTF-16LE").has_value();
}

// Holds the unknown-server case and four named sets. The loops below run each input under each
// entry, so an entry added here widens every such test.
const std::optional<Charset> kEveryCharset[] = {std::nullopt, Charset::Utf8, Charset::Latin1,
                                                Charset::Iso2022Jp, Charset::Windows1251};

// Recorded answers, and recorded UTF-8 answers re-encoded the way their servers send or once
// sent them, read back to UTF-8.
struct SampleCase : test::NamedCase {
    const char* file;
    const char* sentIn;            // iconv's name for the bytes the server sends
    std::optional<Charset> server; // what the table says of the server
    const char* expectedLetters;   // a line a reader must see
};

class AnswerSampleTest : public testing::TestWithParam<SampleCase> {};

TEST_P(AnswerSampleTest, ReadsAsTheServerWroteIt)
{
    const SampleCase& c = GetParam();
    const std::string recorded = ReadSample(c.file);
    ASSERT_FALSE(recorded.empty()) << c.file;
    // A recorded UTF-8 answer is sent again in the server's set; a recorded answer in that set
    // is compared with iconv's reading of it.
    const bool recordedInUtf8 = IsValidUtf8(recorded) && recorded.find('\x1B') == std::string::npos;
    // .value() throws and fails the test if the UTF-8 recording holds a character that sentIn
    // cannot express.
    const std::string sent = recordedInUtf8 ? Iconv(recorded, "UTF-8", c.sentIn).value() : recorded;
    const std::string expected =
        recordedInUtf8 ? recorded : Iconv(recorded, c.sentIn, "UTF-8").value();
    // A pure-ASCII recording would give the same bytes on both sides and would check nothing.
    ASSERT_NE(sent, expected) << "the case must cross character sets";

    const std::string utf8 = AnswerToUtf8(sent, c.server);
    EXPECT_EQ(utf8, expected);
    // A known line must appear, so iconv and the converter cannot pass by agreeing on a wrong
    // reading.
    EXPECT_NE(utf8.find(c.expectedLetters), std::string::npos);
}

// Several rows contradict the table: Chilean Latin-1 from a server listed as UTF-8, Spanish
// Windows-1252 from one listed as Latin-1, and Japanese ISO-2022-JP from one listed as UTF-8. Each
// must still read the way iconv reads the sent bytes.
INSTANTIATE_TEST_SUITE_P(Cases, AnswerSampleTest,
                         testing::Values(SampleCase{{"IcelandicLatin1"},
                                                    "whois.isnic.is__isnic.is.txt",
                                                    "ISO-8859-1",
                                                    Charset::Latin1,
                                                    "Katrínartúni 2"},
                                         SampleCase{{"IcelandicLatin1OfAnUnknownServer"},
                                                    "whois.isnic.is__isnic.is.txt",
                                                    "ISO-8859-1",
                                                    std::nullopt,
                                                    "IS-105 Reykjavík"},
                                         SampleCase{{"BrazilianLatin1"},
                                                    "whois.registro.br__nic.br.txt",
                                                    "ISO-8859-1",
                                                    Charset::Latin1,
                                                    "Núcleo de Inf."},
                                         SampleCase{{"PortugueseSentInLatin1"},
                                                    "forms/whois.dns.pt__pt__status_registered.txt",
                                                    "ISO-8859-1",
                                                    std::nullopt,
                                                    "Responsável Técnico"},
                                         SampleCase{{"ChileanSentInLatin1"},
                                                    "forms/whois.nic.cl__cl__status_registered.txt",
                                                    "ISO-8859-1",
                                                    Charset::Utf8,
                                                    "Última modificación"},
                                         SampleCase{{"EstonianSentInLatin1"},
                                                    "forms/whois.tld.ee__ee__status_registered.txt",
                                                    "ISO-8859-1",
                                                    std::nullopt,
                                                    "Jaana Järve"},
                                         SampleCase{{"SpanishCurlyQuotesSentInWindows1252"},
                                                    "forms/whois.nic.es__es__status_registered.txt",
                                                    "WINDOWS-1252",
                                                    Charset::Latin1,
                                                    "legislation on “.es” domain"},
                                         SampleCase{{"JapaneseIso2022JpOfAServerListedAsUtf8"},
                                                    "whois.jprs.jp__www.jp.txt",
                                                    "ISO-2022-JP",
                                                    Charset::Utf8,
                                                    "[登録者名]                      電通関西支社"},
                                         SampleCase{{"JapaneseIso2022JpOfAnUnknownServer"},
                                                    "whois.jprs.jp__www.jp.txt",
                                                    "ISO-2022-JP",
                                                    std::nullopt,
                                                    "Domain Information: [ドメイン情報]"}),
                         test::CaseName());

// Short texts in one character set each, as one server or another sends them.
struct TextCase : test::NamedCase {
    std::string_view sent;
    std::optional<Charset> server;
    std::string_view expected;
};

class AnswerTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(AnswerTextTest, ReadsTheLetters)
{
    // Each row fixes the exact UTF-8 expected for its bytes under its server entry.
    EXPECT_EQ(AnswerToUtf8(GetParam().sent, GetParam().server), GetParam().expected);
}

// The same Cyrillic bytes give Latin-1 letters with no known server and Cyrillic with Windows1251.
// A truncated three-byte sequence at the end becomes one U+FFFD (EF BF BD), but a lone high byte
// at the end from a Latin-1 server is read as é. ESC followed by '[' is kept, while ESC $ B starts
// Japanese. The zero-byte row gives explicit lengths because a literal would otherwise stop at its
// embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTextTest,
    testing::Values(
        TextCase{{"EuroSignFromWindows1252"}, "Fee: \x80 10\n", std::nullopt, "Fee: € 10\n"},
        TextCase{{"CurlyQuotesFromWindows1252"},
                 "\x93quoted\x94 \x85\n",
                 Charset::Latin1,
                 "“quoted” …\n"},
        TextCase{{"ByteWindowsLeavesOutIsTheC1Control"}, "a\x81z", std::nullopt, "a\xC2\x81z"},
        TextCase{{"KobenhavnInLatin1"},
                 "address: K\xF8"
                 "benhavn \xC6\xD8\xC5\n",
                 Charset::Latin1,
                 "address: København ÆØÅ\n"},
        TextCase{{"CyrillicWindows1251"},
                 "address: \xE3. \xC1\xE8\xF8\xEA\xE5\xEA\r\n",
                 Charset::Windows1251,
                 "address: г. Бишкек\r\n"},
        TextCase{{"Windows1251ReadAsLatin1WhenTheServerIsUnknown"},
                 "\xC1\xE8\xF8\xEA\xE5\xEA",
                 std::nullopt,
                 "Áèøêåê"},
        TextCase{{"Utf8FromALatin1ServerStaysUtf8"},
                 "owner: Núcleo 中国\n",
                 Charset::Latin1,
                 "owner: Núcleo 中国\n"},
        TextCase{{"Utf8FromAWindows1251ServerStaysUtf8"},
                 "address: г. Бишкек\n",
                 Charset::Windows1251,
                 "address: г. Бишкек\n"},
        TextCase{{"TerminalEscapeIsNoJapanese"},
                 "\x1B[1mDomain:\x1B[0m 例子.中国\n",
                 std::nullopt,
                 "\x1B[1mDomain:\x1B[0m 例子.中国\n"},
        TextCase{{"Iso2022JpLine"}, "\x1B$B%I%a%$%s\x1B(B: jp\n", std::nullopt, "ドメイン: jp\n"},
        TextCase{{"Latin1LineAmongUtf8Lines"},
                 "registrant: 北京\nregistrar: Soci\xE9t\xE9 G\xE9n\xE9rale\nnserver: ns.中国\n",
                 Charset::Utf8,
                 "registrant: 北京\nregistrar: Société Générale\nnserver: ns.中国\n"},
        TextCase{{"CutInsideTheLastCharacter"},
                 "registrant: 北京\nname: 中\xE6\x96",
                 std::nullopt,
                 "registrant: 北京\nname: 中\xEF\xBF\xBD"},
        TextCase{
            {"LastByteOfALatin1ServerIsALetter"}, "descr: Caf\xE9", Charset::Latin1, "descr: Café"},
        TextCase{{"ZeroBytesPass"},
                 std::string_view("a\0b\xE9z", 5),
                 std::nullopt,
                 std::string_view("a\0b\xC3\xA9z", 6)}),
    test::CaseName());

// Bytes that are no text in any set never give invalid UTF-8, whatever the server's set.
struct InvalidCase : test::NamedCase {
    // Bytes that break UTF-8 in the way the row's name says.
    std::string_view sent;
};

class InvalidBytesTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidBytesTest, GiveValidUtf8)
{
    // Every entry of kEveryCharset must turn the same bytes into valid UTF-8. The failure message
    // prints the output escaped so that bad bytes show.
    for (const auto& charset : kEveryCharset) {
        const std::string utf8 = AnswerToUtf8(GetParam().sent, charset);
        EXPECT_TRUE(IsValidUtf8(utf8)) << testing::PrintToString(utf8);
        // Every row has at least one byte, so an empty result would mean input was dropped rather
        // than read.
        EXPECT_FALSE(utf8.empty());
    }
}

// ZeroBytes needs an explicit length of 4 because its first byte is NUL. The ISO-2022-JP rows
// cover high bytes inside a shift, an answer ending inside a character and one ending inside an
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidBytesTest,
    testing::Values(InvalidCase{{"LoneContinuationByte"}, "a\x80z"},
                    InvalidCase{{"OverlongSlash"}, "a\xC0\xAFz"},
                    InvalidCase{{"EncodedSurrogate"}, "a\xED\xA0\x80z"},
                    InvalidCase{{"AboveTheLastCodePoint"}, "a\xF4\x90\x80\x80z"},
                    InvalidCase{{"BytesNeverInUtf8"}, "\xF5\xF8\xFC\xFE\xFF"},
                    InvalidCase{{"SequenceBrokenByANewline"}, "a\xE4\xB8\nz"},
                    InvalidCase{{"Windows1251Gap"}, "\x98"},
                    InvalidCase{{"Iso2022JpWithHighBytes"}, "\x1B$B%I\xE9\x1B(Bz\xFF"},
                    InvalidCase{{"Iso2022JpCutInsideACharacter"}, "\x1B$B%I%"},
                    InvalidCase{{"Iso2022JpCutInsideAnEscape"}, "z\x1B$B%I\x1B("},
                    InvalidCase{{"ZeroBytes"}, std::string_view("\0\xC3\0\x80", 4)}),
    test::CaseName());

TEST(AnswerToUtf8Test, LeavesUtf8AnswersAsTheyAre)
{
    for (const char* file : {"whois.cnnic.cn__cnnic.cn.txt", "whois.kr__google.kr.txt",
                             "whois.jprs.jp__google.co.jp.txt", "whois.nic.cx__git.cx.txt"}) {
        const std::string recorded = ReadSample(file);
        ASSERT_FALSE(recorded.empty()) << file;
        // Valid UTF-8 must come back byte for byte even when the entry names Latin-1 or
        // Windows-1251, so a table entry never forces valid UTF-8 to be re-read.
        for (const auto& charset : kEveryCharset) {
            EXPECT_EQ(AnswerToUtf8(recorded, charset), recorded) << file;
        }
    }
}

} // namespace
} // namespace whois
