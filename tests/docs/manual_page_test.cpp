// The manual page's switch and key lists against the usage text, the help and the key table.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "console/dispatcher.h"
#include "support/e2e.h"

namespace {

using Names = std::set<std::string>;

// The manual page's source, two folders above the transcripts.
const char kManualPage[] = VORN_E2E_DIR "/../../docs/VornBurstUsb.1.in";

// The lines of one section of the page, from its .SH line to the next.
std::vector<std::string> ManualSection(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    bool bInside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            bInside = line == ".SH " + name;
            continue;
        }
        if (bInside) lines.push_back(line);
    }
    return lines;
}

// A roff request's words: blanks separate them, double quotes hold blanks; \- is a minus, \e a backslash.
std::vector<std::string> RoffWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool bQuoted = false;
    bool bHaveWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            bQuoted = !bQuoted;
            bHaveWord = true;
        } else if (c == ' ' && !bQuoted) {
            if (bHaveWord) words.push_back(word);
            word.clear();
            bHaveWord = false;
        } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
            word += line[++i] == '-' ? '-' : '\\';
            bHaveWord = true;
        } else {
            word += c;
            bHaveWord = true;
        }
    }
    if (bHaveWord) words.push_back(word);
    return words;
}

// FIRST to LAST, two names that differ only in their last character ("/O0", "/O7").
void AddRange(const std::string& first, const std::string& last, Names* pNames) {
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), last.size()) << first << " to " << last;
    ASSERT_EQ(first.substr(0, first.size() - 1), last.substr(0, last.size() - 1)) << first << " to " << last;
    for (char c = first.back(); c <= last.back(); ++c) pNames->insert(first.substr(0, first.size() - 1) + c);
}

// The names in the tags of a section's .TP paragraphs: the bold words of .B, .BI and .BR, a range
// written "A to B" taken whole. A tag in another form fails, so that the page cannot drift out of reach.
Names ManualTags(const std::vector<std::string>& section) {
    Names names;
    for (size_t i = 0; i + 1 < section.size(); ++i) {
        if (section[i] != ".TP") continue;
        const std::vector<std::string> words = RoffWords(section[i + 1]);
        if (words.size() < 2 || (words[0] != ".B" && words[0] != ".BI" && words[0] != ".BR")) {
            ADD_FAILURE() << "tag line not read: " << section[i + 1];
            continue;
        }
        if (words[0] != ".BR") {
            // .B names one thing; .BI one bold word and its italic argument.
            names.insert(words[1]);
            continue;
        }
        for (size_t w = 1; w < words.size(); w += 2) {
            if (w + 2 < words.size() && words[w + 1] == " to ") {
                AddRange(words[w], words[w + 2], &names);
                w += 2;
            } else {
                names.insert(words[w]);
            }
        }
    }
    return names;
}

// Every switch the usage text offers: a switch line " /X... : ", its values from the lines below it
// ("  N = ...", "  x = 0 through 7 ..."), from the brackets when there are none ("/P[15|11]"), or the
// switch itself ("/ME", "/L<fileName>").
Names UsageSwitches(const std::string& usage) {
    static const std::regex kSwitch(R"(^ /(\S)(\S*)\s+: .*)");
    static const std::regex kValue(R"(^ {18}(\S+) = (.*))");
    static const std::regex kThrough(R"(^(\S) through (\S)\b.*)");
    struct Switch {
        std::string letter;
        std::string rest;
        std::vector<std::string> values;
    };
    std::vector<Switch> switches;
    std::istringstream in(usage);
    Names names;
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (line.rfind(" @<", 0) == 0) {
            names.insert("@");   // a profile: not a switch, but an argument the page lists among them
        } else if (std::regex_match(line, match, kSwitch)) {
            switches.push_back({match[1].str(), match[2].str(), {}});
        } else if (!switches.empty() && std::regex_match(line, match, kValue)) {
            const std::string value = match[1].str();
            const std::string text = match[2].str();
            std::smatch through;
            if (value != "x") {
                switches.back().values.push_back(value);
            } else if (std::regex_match(text, through, kThrough)) {
                for (char c = through[1].str()[0]; c <= through[2].str()[0]; ++c) {
                    switches.back().values.emplace_back(1, c);
                }
            } else {
                switches.back().values.push_back(text.substr(0, text.find(' ')));
            }
        }
    }
    for (Switch& entry : switches) {
        if (entry.values.empty() && entry.rest.size() > 2 && entry.rest.front() == '[' && entry.rest.back() == ']') {
            std::istringstream alternatives(entry.rest.substr(1, entry.rest.size() - 2));
            for (std::string value; std::getline(alternatives, value, '|');) entry.values.push_back(value);
        }
        if (entry.values.empty()) entry.values.push_back(entry.rest.substr(0, entry.rest.find('<')));
        for (const std::string& value : entry.values) names.insert("/" + entry.letter + value);
    }
    return names;
}

// The keys of the help: the first word of each line from the "===" rule on to the first line that does
// not begin with a blank; "0-7" is a range, "i/I" two keys.
Names HelpKeys(const std::string& help) {
    Names names;
    std::istringstream in(help);
    bool bInside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("===", 0) == 0) {
            bInside = true;
            continue;
        }
        if (!bInside) continue;
        if (line.size() < 2 || line[0] != ' ') break;
        const std::string word = line.substr(1, line.find(' ', 1) - 1);
        if (word.size() == 3 && word[1] == '-') {
            AddRange(word.substr(0, 1), word.substr(2, 1), &names);
        } else if (word.size() == 3 && word[1] == '/') {
            names.insert(word.substr(0, 1));
            names.insert(word.substr(2, 1));
        } else {
            names.insert(word);
        }
    }
    return names;
}

std::string Missing(const Names& from, const Names& in) {
    std::string text;
    for (const std::string& name : from) {
        if (in.count(name) == 0) text += " " + name;
    }
    return text;
}

}  // namespace

TEST(ManualPage, OptionsListEverySwitchOfTheUsageTextAndNoOther) {
    E2eOptions options;
    options.args = {"--help"};
    const E2eResult run = RunProgram(options);
    ASSERT_EQ(0, run.nExitStatus) << run.out;
    Names usage = UsageSwitches(run.out);
    // The reading of the usage text itself, on switches of each form.
    for (const char* pszSwitch : {"/L", "/TU", "/MT", "/DR", "/OI", "/O7", "/OH", "/2", "/YZ", "/F4", "/P11", "/R", "@"}) {
        EXPECT_EQ(1u, usage.count(pszSwitch)) << pszSwitch;
    }
    // The usage text has never listed /Z; the long options are read before the switches.
    usage.insert({"/Z", "--help", "--version"});
    const Names manual = ManualTags(ManualSection(ReadFileText(kManualPage), "OPTIONS"));
    EXPECT_EQ("", Missing(usage, manual)) << "in the usage text, not in the manual page's OPTIONS";
    EXPECT_EQ("", Missing(manual, usage)) << "in the manual page's OPTIONS, not in the usage text";
}

TEST(ManualPage, KeysListEveryKeyOfTheKeyTableAndTheHelpNamesNoOther) {
    Names table;
    for (int nCode = 1; nCode < 256; ++nCode) {
        const char key = static_cast<char>(nCode);
        if (DemoIsCommandKey(key)) table.insert(std::string(1, key));
    }
    const Names manual = ManualTags(ManualSection(ReadFileText(kManualPage), "KEYS"));
    EXPECT_EQ("", Missing(table, manual)) << "in the key table, not in the manual page's KEYS";
    EXPECT_EQ("", Missing(manual, table)) << "in the manual page's KEYS, not in the key table";

    const E2eResult run = E2eRunKeys("?");
    const Names help = HelpKeys(E2eAfterStartup(run.out));
    for (const char* pszKey : {"?", "0", "7", "i", "I", "w"}) EXPECT_EQ(1u, help.count(pszKey)) << pszKey;
    EXPECT_EQ("", Missing(help, manual)) << "in the help, not in the manual page's KEYS";
}
