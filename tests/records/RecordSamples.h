#pragma once

#include "records/Record.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace whois::test {

// One row of expected-records.json: a recorded answer and the record a reader finds in it.
struct RecordSample {
    std::string name; // the answer's file name as an identifier
    std::string file; // under tests/data/whois-samples or tests/data/rdap-samples
    bool rdap = false;
    std::string server;              // the host before "__" in the file name
    bool latin1 = false;             // sent in ISO-8859-1: read as a caller that knows it would
    nlohmann::json expected;         // the record's members
    std::vector<std::string> missed; // members of `expected` the reader does not yield
};

std::vector<RecordSample> RecordSamples();

// The sample's answer read into a record, as the lookup will.
Record ReadSample(const RecordSample& sample);

} // namespace whois::test
