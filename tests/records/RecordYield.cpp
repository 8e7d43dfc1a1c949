// Prints, per record member, how many of the recorded answers that hold it (by
// expected-records.json) yield it, and which do not with -v.
#include "RecordSamples.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace whois;
    // Only the first argument is checked; anything else leaves out the list of misses.
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    // held counts answers whose expected record has the member; yielded counts those where the
    // reader's value equals the expected one exactly.
    struct Count {
        int held = 0;
        int yielded = 0;
        std::vector<std::string> missing;
    };
    // A std::map keeps members in name order, so table rows and the verbose list come out sorted.
    std::map<std::string, Count> counts;
    int answers = 0;
    for (const test::RecordSample& sample : test::RecordSamples()) {
        ++answers;
        const nlohmann::json record = RecordJson(test::ReadSample(sample));
        for (const auto& [member, value] : sample.expected.items()) {
            Count& count = counts[member];
            ++count.held;
            // A member present with a different value counts as not yielded, the same as an absent
            // one.
            if (record.contains(member) && record.at(member) == value) {
                ++count.yielded;
            } else {
                count.missing.push_back(sample.file);
            }
        }
    }
    int held = 0;
    int yielded = 0;
    // Output is a Markdown table headed by the number of answers.
    std::printf("%d answers\n| member | answers holding it | yielded |\n|---|---|---|\n", answers);
    for (const auto& [member, count] : counts) {
        std::printf("| %s | %d | %d |\n", member.c_str(), count.held, count.yielded);
        held += count.held;
        yielded += count.yielded;
    }
    // The total sums every member over every answer, so the percentage weights each member by how
    // often answers hold it.
    std::printf("| all | %d | %d (%.1f%%) |\n", held, yielded, 100.0 * yielded / held);
    if (verbose) {
        for (const auto& [member, count] : counts) {
            for (const std::string& file : count.missing) {
                std::printf("not yielded: %s in %s\n", member.c_str(), file.c_str());
            }
        }
    }
    return 0;
}
