/*
 * Checks RdapErrorText, which turns an HTTP status, the response body and the name asked for into
 * text for the user. Each row gives those three inputs and the exact text expected, so any change
 * in wording, trimming or line order fails a row.
 */
#include "rdap/RdapErrorText.h"

#include "rdap/RdapSample.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

struct ErrorCase : test::NamedCase {
    // 404 reads as no match; any other status is named in the message.
    int status;
    std::string body;
    // The name the user asked for, echoed in quotes on the first line.
    std::string asked;
    std::string text;
};

class RdapErrorTextTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(RdapErrorTextTest, TellsTheUserWhatWentWrong)
{
    const ErrorCase& row = GetParam();
    EXPECT_EQ(RdapErrorText(row.status, row.body, row.asked), row.text);
}

// Traced from the rows: a body adds Title and Description lines only when it is an error object
// whose title is a string and whose description is an array. A web page, an empty body or fields
// of other types add nothing. A line break in the name or title becomes a space, so "\r\n" gives
// two, and the edges are trimmed. Each description string splits at line breaks into one line per
// piece, with empty pieces and non-strings such as 3 dropped.
INSTANTIATE_TEST_SUITE_P(
    Errors, RdapErrorTextTest,
    testing::Values(
        ErrorCase{
            {"NotFoundWithoutBody"}, 404, "", "example.com", "No match for \"example.com\".\n"},
        ErrorCase{{"NotFoundWithErrorObject"},
                  404,
                  test::ReadRdapSample("rdap.apnic.net__entity_AS5496JP.json"),
                  "AS5496JP",
                  "No match for \"AS5496JP\".\n"
                  "Title: Not Found\n"
                  "Description: The server has not found anything matching the Request-URI.\n"
                  "Description: The syntax used for this request is invalid for this particular "
                  "server.\n"},
        ErrorCase{{"NotFoundWithWebPage"},
                  404,
                  "<html><body>Not Found</body></html>",
                  "example.com",
                  "No match for \"example.com\".\n"},
        ErrorCase{{"NotImplementedWithErrorObject"},
                  501,
                  test::ReadRdapSample("rdap.db.ripe.net__nameserver_error501.json"),
                  "ns1.example.net",
                  "The RDAP server answered with HTTP status 501.\n"
                  "Title: 501 Not Implemented\n"
                  "Description: Nameserver not supported\n"},
        ErrorCase{{"ServerErrorWithoutBody"},
                  503,
                  "",
                  "example.com",
                  "The RDAP server answered with HTTP status 503.\n"},
        ErrorCase{{"ErrorObjectOfOddTypes"},
                  429,
                  R"({"errorCode":"x","title":["Slow down"],"description":"wait",
                      "notices":[{"title":"T"}]})",
                  "example.com",
                  "The RDAP server answered with HTTP status 429.\n"},
        ErrorCase{{"LineBreaksInNameAndBody"},
                  404,
                  R"({"title":"Gone\r\nAway","description":["a\nb",3,"c  "]})",
                  "example.com\r\nInjected: line",
                  "No match for \"example.com  Injected: line\".\n"
                  "Title: Gone  Away\nDescription: a\nDescription: b\nDescription: c\n"},
        // Each line of the server's words stays behind its key: no line of a record, which
        // the text may follow, can be forged.
        ErrorCase{{"ForgedFieldsStayBehindTheirKey"},
                  500,
                  R"({"title":"\nRegistrar: Evil","description":["\r\nRegistrar: Evil\r\n\n"]})",
                  "example.com",
                  "The RDAP server answered with HTTP status 500.\n"
                  "Title: Registrar: Evil\nDescription: Registrar: Evil\n"}),
    test::CaseName());

} // namespace
} // namespace whois
