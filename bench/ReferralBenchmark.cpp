// The answer handling's two steps on one answer: decoding the received bytes, then searching
// the text for the referral server. On the recorded answers and on large synthetic ones.
// Beside them, reading an answer into UTF-8 in the server's character set, which every
// answer goes through: UTF-8 and ASCII answers (most of them), and a Latin-1 one; and the
// verdict on an answer (record, no match, limited).
#include "encoding/AnswerToUtf8.h"
#include "encoding/DecodeResponse.h"
#include "lookup/FindReferralServer.h"
#include "servers/ClassifyAnswer.h"
#include "servers/ServerTable.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace whois;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Registry-style lines in UTF-8, ASCII mixed with Chinese, repeated to `size` bytes, with the
// referral line last.
std::string SyntheticAnswer(std::size_t size)
{
    const std::string lines[] = {
        "Domain Name: EXAMPLE.CN\r\n",
        "Registrant: \xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\x92\xE8\x81\x94\xE7\xBD\x91\xE7\xBB\x9C"
        "\xE4\xBF\xA1\xE6\x81\xAF\xE4\xB8\xAD\xE5\xBF\x83\r\n",
        "Registrant Contact Email: whois@example.cn\r\n",
        "Name Server: ns1.example.cn\r\n",
        "\xE6\xB3\xA8\xE5\x86\x8C\xE5\x95\x86: Example Registrar, Inc. "
        "\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82\r\n",
        "Updated Date: 2024-01-01T00:00:00Z\r\n",
    };
    const std::string referral = "Registrar WHOIS Server: whois.example-registrar.test\r\n";
    std::string answer;
    answer.reserve(size);
    for (std::size_t i = 0; answer.size() + referral.size() < size; ++i) {
        answer += lines[i % std::size(lines)];
    }
    answer += referral;
    return answer;
}

void Handle(benchmark::State& state, const std::string& answer)
{
    for (auto _ : state) {
        const Text text = DecodeResponse(answer);
        Text server = FindReferralServer(text);
        benchmark::DoNotOptimize(server);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answer.size()));
}

std::vector<std::string> RecordedAnswerFiles()
{
    std::vector<std::string> answers;
    for (const auto& entry : std::filesystem::directory_iterator(WHOIS_SAMPLES_DIR)) {
        if (entry.path().extension() == ".txt") {
            answers.push_back(ReadFile(entry.path()));
        }
    }
    return answers;
}

std::size_t TotalSize(const std::vector<std::string>& answers)
{
    std::size_t bytes = 0;
    for (const std::string& answer : answers) {
        bytes += answer.size();
    }
    return bytes;
}

void RecordedAnswers(benchmark::State& state)
{
    const std::vector<std::string> answers = RecordedAnswerFiles();
    const std::size_t bytes = TotalSize(answers);
    for (auto _ : state) {
        for (const std::string& answer : answers) {
            Text server = FindReferralServer(DecodeResponse(answer));
            benchmark::DoNotOptimize(server);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    state.counters["answers"] = static_cast<double>(answers.size());
}

void SyntheticAnswers(benchmark::State& state)
{
    const std::string answer = SyntheticAnswer(static_cast<std::size_t>(state.range(0)));
    if (FindReferralServer(DecodeResponse(answer)) != "whois.example-registrar.test") {
        state.SkipWithError("the referral was not found");
        return;
    }
    Handle(state, answer);
    state.SetComplexityN(state.range(0));
}

void RecordedAnswersToUtf8(benchmark::State& state)
{
    const std::vector<std::string> answers = RecordedAnswerFiles();
    const std::size_t bytes = TotalSize(answers);
    for (auto _ : state) {
        for (const std::string& answer : answers) {
            std::string utf8 = AnswerToUtf8(answer, std::nullopt);
            benchmark::DoNotOptimize(utf8);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

// The synthetic answer as it is (UTF-8), with its Chinese taken out (ASCII), or with Latin-1
// letters in place of the Chinese and the server's set unknown.
void SyntheticAnswerToUtf8(benchmark::State& state)
{
    std::string answer = SyntheticAnswer(static_cast<std::size_t>(state.range(0)));
    if (state.range(1) != 0) {
        std::string other;
        other.reserve(answer.size());
        for (const char byte : answer) {
            if (static_cast<unsigned char>(byte) < 0x80) {
                other += byte;
            } else if (state.range(1) == 2) {
                other += '\xE9';
            }
        }
        answer = std::move(other);
    }
    for (auto _ : state) {
        std::string utf8 = AnswerToUtf8(answer, std::nullopt);
        benchmark::DoNotOptimize(utf8);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answer.size()));
}

// The verdict on each recorded answer from its own server, and on a large record from one
// the table does not know.
void AnswerVerdicts(benchmark::State& state)
{
    std::vector<std::pair<std::string, const ServerFacts*>> answers;
    std::size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(WHOIS_SAMPLES_DIR)) {
        if (entry.path().extension() == ".txt") {
            const std::string name = entry.path().filename().string();
            answers.emplace_back(ReadFile(entry.path()),
                                 FactsForServer(name.substr(0, name.find("__"))));
            bytes += answers.back().first.size();
        }
    }
    for (auto _ : state) {
        for (const auto& [answer, server] : answers) {
            AnswerVerdict verdict = ClassifyAnswer(answer, server);
            benchmark::DoNotOptimize(verdict);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

void LargeAnswerVerdict(benchmark::State& state)
{
    const std::string answer = SyntheticAnswer(static_cast<std::size_t>(state.range(0)));
    const ServerFacts* server = FactsForServer(state.range(1) != 0 ? "whois.nic.uk" : "");
    for (auto _ : state) {
        AnswerVerdict verdict = ClassifyAnswer(answer, server);
        benchmark::DoNotOptimize(verdict);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answer.size()));
}

BENCHMARK(RecordedAnswers)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordedAnswersToUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(SyntheticAnswerToUtf8)
    ->ArgNames({"bytes", "ascii1_latin2"})
    ->ArgsProduct({{64 << 10, 4 << 20}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(AnswerVerdicts)->Unit(benchmark::kMicrosecond);
BENCHMARK(LargeAnswerVerdict)
    ->ArgNames({"bytes", "known_server"})
    ->ArgsProduct({{4 << 20}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SyntheticAnswers)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
