/*
 * Builds one query's JSON line with an ordered_json, so keys come out in the order they are set:
 * query, outcome, protocol and server, record, text, failures and rdap, each only where it
 * applies. A refused query, or one with no outcome, takes a short path: it is reported as failed
 * with one reason. Dumping replaces bytes that are not UTF-8 instead of throwing.
 */
#include "JsonResult.h"

#include "lookup/LookupRecord.h"

#include <nlohmann/json.hpp>

namespace whois::cli {
namespace {

const char* ProtocolName(Protocol protocol)
{
    return protocol == Protocol::Rdap ? "rdap" : "port43";
}

} // namespace

std::string JsonResult(const BatchResult& result, const FailureBounds& bounds)
{
    using Json = nlohmann::ordered_json;
    Json line;
    line["query"] = result.query;
    Json failures = Json::array();
    if (!result.refusal.empty() || !result.outcome) {
        line["outcome"] = LookupEndingName(LookupEnding::Failed);
        line["record"] = Json::object();
        failures.push_back(
            {{"reason", result.refusal.empty() ? "no end within the bound" : result.refusal}});
        line["failures"] = std::move(failures);
        // Indent -1 gives compact output on one line, with no line end.
        return line.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    const LookupOutcome& outcome = *result.outcome;
    line["outcome"] = LookupEndingName(outcome.ending);
    // A failed lookup has no meaningful protocol, server or text, so those keys are left out.
    const bool shown = outcome.ending != LookupEnding::Failed;
    if (shown) {
        line["protocol"] = ProtocolName(outcome.protocol);
        line["server"] = outcome.server;
    }
    line["record"] = Json::parse(RecordJsonText(RecordOf(outcome)), nullptr, false);
    if (shown) {
        line["text"] = outcome.text;
    }
    for (const ServerFailure& failure : outcome.failures) {
        Json item;
        item["server"] = failure.server;
        item["protocol"] = failure.rdap ? "rdap" : "port43";
        item["reason"] = DescribeFailure(failure, Language::English, bounds);
        failures.push_back(std::move(item));
    }
    line["failures"] = std::move(failures);
    if (shown && outcome.protocol == Protocol::Rdap && !outcome.json.empty()) {
        Json rdap = Json::parse(outcome.json, nullptr, false);
        // An RDAP body that does not parse as JSON is kept as a JSON string holding the raw text.
        line["rdap"] = rdap.is_discarded() ? Json(outcome.json) : std::move(rdap);
    }
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace whois::cli
