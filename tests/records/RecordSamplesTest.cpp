// Every recorded whois and RDAP answer against the record a reader finds in it
// (expected-records.json). Members a row lists as missed must stay absent until the reader
// learns their form; no member the reader did not find may appear.
#include "RecordSamples.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

class RecordSamplesTest : public testing::TestWithParam<test::RecordSample> {};

TEST_P(RecordSamplesTest, GivesTheFieldsAReaderFinds)
{
    const test::RecordSample& sample = GetParam();
    nlohmann::json wanted = sample.expected;
    for (const std::string& member : sample.missed) {
        ASSERT_TRUE(wanted.contains(member)) << member;
        wanted.erase(member);
    }
    EXPECT_EQ(RecordJson(test::ReadSample(sample)), wanted) << sample.file;
}

INSTANTIATE_TEST_SUITE_P(Answers, RecordSamplesTest, testing::ValuesIn(test::RecordSamples()),
                         [](const auto& row) { return row.param.name; });

} // namespace
} // namespace whois
