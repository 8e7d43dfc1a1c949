// The options the real whois-lookup lists in --help against its manual page and its bash and
// zsh completion: an option added to the program and not documented, or documented and not
// in the program, fails here.
#include "support/CaseName.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace whois {
namespace {

using Words = std::set<std::string>;

// The words of `text` that name an option ("-h", "--no-follow"), but not "non-ASCII" or "--".
Words OptionsIn(const std::string& text)
{
    static const std::regex option(R"((?:^|[\s,(\[|])(--?[A-Za-z][-A-Za-z0-9]*))");
    Words options;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert((*it)[1]);
    }
    return options;
}

Words SplitWords(const std::string& text)
{
    Words words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.insert(word);
    }
    return words;
}

std::string Listed(const Words& words)
{
    std::string listed;
    for (const std::string& word : words) {
        listed += (listed.empty() ? "" : " ") + word;
    }
    return listed.empty() ? "(none)" : listed;
}

Words HelpOptions()
{
    const test::ChildResult help = test::RunChild({WHOIS_LOOKUP_PATH, "--help"});
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    return OptionsIn(help.out);
}

// The options in the OPTIONS section of the roff page, with "\-" read as the minus sign it
// is and font changes ("\fB", "\fR") dropped.
Words ManualPageOptions()
{
    std::ifstream page(WHOIS_MANUAL_PAGE);
    EXPECT_TRUE(page.is_open()) << WHOIS_MANUAL_PAGE;
    std::string section;
    bool inOptions = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH")) {
            inOptions = line == ".SH OPTIONS";
        } else if (inOptions) {
            section += line + "\n";
        }
    }
    EXPECT_NE(section, "") << "no OPTIONS section in " << WHOIS_MANUAL_PAGE;
    section = std::regex_replace(section, std::regex(R"(\\f(\[[^\]]*\]|\(..|.))"), "");
    section = std::regex_replace(section, std::regex(R"(\\-)"), "-");
    return OptionsIn(section);
}

// What the shell offers when Tab is pressed after `words`, the last of which is being typed.
Words OfferedByBash(const std::vector<std::string>& words)
{
    std::vector<std::string> argv = {WHOIS_BASH, WHOIS_TEST_SCRIPTS "/complete-with-bash.sh",
                                     WHOIS_COMPLETION_DIR "/whois-lookup"};
    argv.insert(argv.end(), words.begin(), words.end());
    const test::ChildResult offered = test::RunChild(argv);
    EXPECT_EQ(offered.exitStatus, 0) << offered.err;
    return SplitWords(offered.out);
}

Words OfferedByZsh(const std::vector<std::string>& words)
{
    std::vector<std::string> argv = {WHOIS_ZSH, "-f", WHOIS_TEST_SCRIPTS "/complete-with-zsh.zsh",
                                     WHOIS_COMPLETION_DIR};
    argv.insert(argv.end(), words.begin(), words.end());
    const test::ChildResult offered = test::RunChild(argv);
    EXPECT_EQ(offered.exitStatus, 0)
        << "zsh (" << WHOIS_ZSH << ", scripts/setup.sh installs it) " << offered.err;
    return SplitWords(offered.out);
}

// The options offered when Tab is pressed after "whois-lookup -".
Words BashOptions()
{
    return OfferedByBash({"whois-lookup", "-"});
}

Words ZshOptions()
{
    return OfferedByZsh({"whois-lookup", "-"});
}

struct DocumentCase : test::NamedCase {
    Words (*options)();
    const char* file; // where the options are written down
};

class DocumentedOptionsTest : public testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentedOptionsTest, HoldsEveryOptionOfTheHelpAndNoOther)
{
    const Words help = HelpOptions();
    ASSERT_FALSE(help.empty());
    const Words documented = GetParam().options();
    Words undocumented;
    Words unknown;
    std::ranges::set_difference(help, documented, std::inserter(undocumented, undocumented.end()));
    std::ranges::set_difference(documented, help, std::inserter(unknown, unknown.end()));
    EXPECT_TRUE(undocumented.empty()) << "whois-lookup --help lists options that "
                                      << GetParam().file << " does not: " << Listed(undocumented);
    EXPECT_TRUE(unknown.empty()) << GetParam().file << " has options that whois-lookup --help "
                                 << "does not list: " << Listed(unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentedOptionsTest,
    testing::Values(DocumentCase{{"ManualPage"}, &ManualPageOptions, "docs/man/whois-lookup.1"},
                    DocumentCase{{"BashCompletion"}, &BashOptions, "data/completion/whois-lookup"},
                    DocumentCase{{"ZshCompletion"}, &ZshOptions, "data/completion/_whois-lookup"}),
    test::CaseName());

// What follows an option is its value, not another option; after "--" come queries only.
struct ValueCase : test::NamedCase {
    Words (*offered)(const std::vector<std::string>&);
    std::vector<std::string> words; // "@" stands for a directory holding trusted.pem
    const char* expected;           // a word offered ends with it; nothing offered when empty
};

class CompletedValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(CompletedValueTest, OffersWhatTheOptionTakes)
{
    const std::filesystem::path directory =
        std::filesystem::path(testing::TempDir()) / GetParam().name;
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "trusted.pem") << "";
    std::vector<std::string> words = GetParam().words;
    for (std::string& word : words) {
        if (word.starts_with("@")) {
            word = directory.string() + word.substr(1);
        }
    }

    const Words offered = GetParam().offered(words);
    const std::string expected = GetParam().expected;
    if (expected.empty()) {
        EXPECT_TRUE(offered.empty()) << Listed(offered);
    } else {
        EXPECT_TRUE(std::ranges::any_of(offered, [&](const std::string& word) {
            return word.ends_with(expected);
        })) << Listed(offered);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletedValueTest,
    testing::Values(
        ValueCase{{"BashCaFileTakesAFile"},
                  &OfferedByBash,
                  {"whois-lookup", "--ca-file", "@/tr"},
                  "trusted.pem"},
        ValueCase{{"ZshCaFileTakesAFile"},
                  &OfferedByZsh,
                  {"whois-lookup", "--ca-file", "@/tr"},
                  "trusted.pem"},
        ValueCase{{"BashPortTakesNoOption"}, &OfferedByBash, {"whois-lookup", "-p", "-"}, ""},
        ValueCase{{"ZshPortTakesNoOption"}, &OfferedByZsh, {"whois-lookup", "-p", "-"}, ""},
        ValueCase{{"BashNoOptionAfterDoubleDash"}, &OfferedByBash, {"whois-lookup", "--", "-"}, ""},
        ValueCase{{"ZshNoOptionAfterDoubleDash"}, &OfferedByZsh, {"whois-lookup", "--", "-"}, ""}),
    test::CaseName());

} // namespace
} // namespace whois
