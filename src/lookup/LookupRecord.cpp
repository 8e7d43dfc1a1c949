/*
 * Turns a finished lookup into a Record. RDAP answers are read from their JSON, and port-43
 * answers from their text, with the server's known date offset as a hint. When the registry's
 * answer was also kept, the shown answer's record goes first to MergeRecords and the registry's
 * record second.
 */
#include "lookup/LookupRecord.h"

#include "records/RdapRecord.h"
#include "records/WhoisRecord.h"
#include "servers/ServerTable.h"

namespace whois {
namespace {

Record FromWhois(const std::string& answer, const std::string& server)
{
    WhoisAnswerHints hints;
    hints.server = server;
    if (const ServerFacts* facts = FactsForServer(server); facts && facts->dateUtcOffset) {
        hints.utcOffsetMinutes = static_cast<int>(facts->dateUtcOffset->count());
    }
    return RecordFromWhoisText(answer, hints);
}

} // namespace

Record RecordOf(const LookupOutcome& outcome)
{
    // Every ending other than Answered gives an empty Record, whatever text the outcome holds.
    if (outcome.ending != LookupEnding::Answered) {
        return {};
    }
    if (outcome.protocol == Protocol::Rdap) {
        const Record found = RecordFromRdap(outcome.json);
        return outcome.registryJson.empty()
                   ? found
                   : MergeRecords(found, RecordFromRdap(outcome.registryJson));
    }
    const Record found = FromWhois(outcome.answer, outcome.server);
    return outcome.registryAnswer.empty()
               ? found
               : MergeRecords(found, FromWhois(outcome.registryAnswer, outcome.registryServer));
}

} // namespace whois
