// The bytes the command line keeps from a terminal: each row names what it guards. Whole
// answers on a terminal are checked with the real binary; these are the edges of UTF-8.
#include "EscapeControls.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois::cli {
namespace {

struct EscapeCase : test::NamedCase {
    std::string text;
    LineBreaks lineBreaks;
    std::string shown;
};

class EscapeControlsTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, ShowsControlsAsHexEscapes)
{
    EXPECT_EQ(EscapeControls(GetParam().text, GetParam().lineBreaks), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeControlsTest,
    testing::Values(
        EscapeCase{{"LayoutKept"}, "a\tb\r\nc\n", LineBreaks::Keep, "a\tb\r\nc\n"},
        EscapeCase{
            {"LayoutEscapedInOneLine"}, "a\tb\r\nc", LineBreaks::Escape, "a\\x09b\\x0d\\x0ac"},
        EscapeCase{{"CarriageReturnAtTheEnd"}, "a\r", LineBreaks::Keep, "a\\x0d"},
        EscapeCase{{"NulAndDelete"}, std::string("a\0b\x7f", 4), LineBreaks::Keep, "a\\x00b\\x7f"},
        EscapeCase{{"C1ControlsInUtf8"},
                   "\xC2\x80\xC2\x9F\xC2\xA0",
                   LineBreaks::Keep,
                   "\\x80\\x9f\xC2\xA0"},
        // Continuation bytes in 0x80-0x9F belong to their characters: "€", "䀀", an emoji.
        EscapeCase{{"ContinuationBytesKept"},
                   "\xE2\x82\xAC \xE4\x80\x80 \xF0\x9F\x98\x80",
                   LineBreaks::Keep,
                   "\xE2\x82\xAC \xE4\x80\x80 \xF0\x9F\x98\x80"},
        EscapeCase{{"LoneC1Byte"},
                   "a\x9B"
                   "1m",
                   LineBreaks::Keep,
                   "a\\x9b1m"},
        EscapeCase{{"OverlongLeadDoesNotHideAC1Byte"}, "\xC0\x9B", LineBreaks::Keep, "\xC0\\x9b"},
        EscapeCase{{"CharacterCutShortAtTheEnd"}, "a\xE2\x82", LineBreaks::Keep, "a\xE2\\x82"},
        EscapeCase{{"Latin1Kept"}, "M\xFCller", LineBreaks::Keep, "M\xFCller"}),
    test::CaseName());

} // namespace
} // namespace whois::cli
