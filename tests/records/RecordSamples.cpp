/*
 * Loads the rows of the expected-records file into RecordSample values and reads each sample's
 * answer file into a record. RecordSamples derives the name, server and charset flag from each
 * row. ReadSample picks the RDAP or whois reader from the rdap flag and, for whois, passes the
 * server as a hint with no offset.
 */
#include "RecordSamples.h"

#include "records/RdapRecord.h"
#include "records/WhoisRecord.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace whois::test {
namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes unchanged, so a Latin-1 or broken answer reaches the reader as
    // sent.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each byte is taken as the code point of the same value: below 0x80 it is copied, otherwise two
// bytes are written, e.g. 0xFA becomes 0xC3 0xBA.
std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string utf8;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string Identifier(std::string_view file)
{
    std::string name;
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole name is used.
    for (const char c : file.substr(file.rfind('/') + 1)) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += alnum ? c : '_';
    }
    return name;
}

} // namespace

std::vector<RecordSample> RecordSamples()
{
    const auto rows = nlohmann::json::parse(ReadFile(WHOIS_EXPECTED_RECORDS));
    std::vector<RecordSample> samples;
    for (const auto& row : rows) {
        RecordSample sample;
        sample.rdap = row.contains("rdap");
        // A row without "rdap" must have "answer"; at() throws when that key is missing too.
        sample.file = row.at(sample.rdap ? "rdap" : "answer").get<std::string>();
        sample.name = Identifier(sample.file);
        const std::string base = sample.file.substr(sample.file.rfind('/') + 1);
        // With no "__" in the file name, find gives npos and the whole base name becomes the
        // server.
        sample.server = base.substr(0, base.find("__"));
        // A row with no "charset" member is read as UTF-8.
        sample.latin1 = row.value("charset", "") == "ISO-8859-1";
        sample.expected = row.at("record");
        if (row.contains("missed")) {
            sample.missed = row.at("missed").get<std::vector<std::string>>();
        }
        samples.push_back(std::move(sample));
    }
    return samples;
}

Record ReadSample(const RecordSample& sample)
{
    const std::filesystem::path data(WHOIS_TEST_DATA_DIR);
    if (sample.rdap) {
        return RecordFromRdap(ReadFile(data / "rdap-samples" / sample.file));
    }
    std::string answer = ReadFile(data / "whois-samples" / sample.file);
    if (sample.latin1) {
        answer = Latin1ToUtf8(answer);
    }
    return RecordFromWhoisText(answer, WhoisAnswerHints{sample.server, std::nullopt});
}

} // namespace whois::test
