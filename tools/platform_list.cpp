// Lists what the program needs of a driver library and OS layer, read from the headers in src/platform:
// the calls, the records with their byte offsets, the constants and types. The README's "With a real
// board" section is this output, so it cannot drift from the headers.
//   vorn_platform_list PLATFORM_DIR                    prints the section
//   vorn_platform_list PLATFORM_DIR --check README.md  status 1 when the README's section differs
//   vorn_platform_list PLATFORM_DIR --update README.md rewrites the README's section
// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kBeginMarker = "<!-- platform list: generated from src/platform by tools/platform_list.cpp -->";
const char* const kEndMarker = "<!-- platform list: end -->";

// The headers in the order they are listed, with the heading of their calls.
struct PlatformHeader {
    const char* pszFile;
    const char* pszCallsHeading;
};
const PlatformHeader kHeaders[] = {
    {"zem_drv.h", "Driver library calls"},
    {"osa.h", "OS layer calls"},
};

struct RecordField {
    std::string szType;
    std::string szName;
    int32_t nOffset = 0;
};

struct Record {
    std::string szName;
    std::vector<RecordField> fields;
    int32_t nComputedSize = 0;  // natural layout: each field on its own alignment, the end on the largest
    int32_t nAlignment = 1;
    int32_t nAssertedSize = -1;  // from static_assert(sizeof(NAME) == N), -1 when there is none
};

struct HeaderContent {
    std::vector<std::string> types;      // "using" lines
    std::vector<std::string> constants;  // table rows
    std::vector<Record> records;
    std::vector<std::string> calls;      // one declaration per entry, blanks collapsed
};

// Natural alignment of the fixed-width types the records use; 0 for any other type.
int32_t FieldSize(const std::string& szType) {
    static const struct { const char* pszType; int32_t cb; } kSizes[] = {
        {"uint8_t", 1}, {"int8_t", 1}, {"uint16_t", 2}, {"int16_t", 2},
        {"uint32_t", 4}, {"int32_t", 4}, {"uint64_t", 8}, {"int64_t", 8},
    };
    for (const auto& size : kSizes) {
        if (szType == size.pszType) return size.cb;
    }
    return 0;
}

std::string Trim(const std::string& szText) {
    const size_t nFirst = szText.find_first_not_of(" \t\r");
    if (nFirst == std::string::npos) return "";
    const size_t nLast = szText.find_last_not_of(" \t\r");
    return szText.substr(nFirst, nLast - nFirst + 1);
}

std::string CollapseBlanks(const std::string& szText) {
    std::string szOut;
    bool bBlank = false;
    for (char c : szText) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            bBlank = true;
            continue;
        }
        if (bBlank && !szOut.empty() && szOut.back() != '(' && c != ')' && c != ',') szOut += ' ';
        bBlank = false;
        szOut += c;
    }
    return szOut;
}

std::string StripLineComment(const std::string& szLine) {
    const size_t nComment = szLine.find("//");
    return nComment == std::string::npos ? szLine : szLine.substr(0, nComment);
}

// The members of an enumeration on one line (the part after its brace, or a line of its own, up to a
// closing "};") as rows of the constants table; szComment is the line's comment. False when a part is
// not "NAME = VALUE".
bool ReadEnumMembers(const std::string& szCode, const std::string& szType, const std::string& szComment,
                     const std::regex& member, HeaderContent* pContent) {
    std::string szMembers = szCode.substr(0, szCode.find('}'));
    std::string szMeaning = szComment.rfind("//", 0) == 0 ? Trim(szComment.substr(2)) : "";
    std::stringstream parts(szMembers);
    std::string szPart;
    while (std::getline(parts, szPart, ',')) {
        if (Trim(szPart).empty()) continue;
        std::smatch match;
        if (!std::regex_match(szPart, match, member)) return false;
        pContent->constants.push_back("| `" + match[1].str() + "` | " + szType + " | " + match[2].str() + " | " +
                                      szMeaning + " |");
    }
    return true;
}

// Reads one header; false with a message on standard error when it cannot be read or understood.
bool ReadHeader(const std::string& szPath, HeaderContent* pContent) {
    std::ifstream file(szPath);
    if (!file) {
        std::fprintf(stderr, "%s: cannot read\n", szPath.c_str());
        return false;
    }
    static const std::regex kUsing(R"(^using\s+\w+\s*=.*;$)");
    static const std::regex kConstant(R"(^constexpr\s+(\w+)\s+(\w+)\s*=\s*([^;]+);\s*(//\s*(.*))?$)");
    static const std::regex kStructBegin(R"(^struct\s+(\w+)\s*\{$)");
    static const std::regex kField(R"(^(\w+)\s+(\w+)(\[(\d+)\])?;$)");
    // Constants as an enumeration with a fixed type: "enum NAME : TYPE {", its members one a line
    // ("NAME = VALUE,  // meaning"), or all on the line of the brace ("{ A = 1, B = 2 };").
    static const std::regex kEnumBegin(R"(^enum\s+\w+\s*:\s*(\w+)\s*\{(.*)$)");
    static const std::regex kEnumMember(R"(^\s*(\w+)\s*=\s*([^,]+?)\s*$)");
    static const std::regex kSizeAssert(R"(static_assert\(sizeof\((\w+)\)\s*==\s*(\d+))");
    static const std::regex kFormatMacro(R"(\s*OSA_V?PRINTF_FORMAT\([^)]*\))");
    bool bInExternC = false;
    std::string szEnumType;   // inside an enumeration: its type
    Record* pRecord = nullptr;
    std::string szPending;
    std::string szLine;
    int32_t nLine = 0;
    while (std::getline(file, szLine)) {
        ++nLine;
        const std::string szCode = Trim(StripLineComment(szLine));
        const std::string szWhole = Trim(szLine);
        std::smatch match;
        if (std::regex_search(szCode, match, kSizeAssert)) {
            for (Record& record : pContent->records) {
                if (record.szName == match[1].str()) record.nAssertedSize = std::stoi(match[2].str());
            }
        }
        if (pRecord != nullptr) {
            if (szCode == "};") {
                pRecord->nComputedSize =
                    (pRecord->nComputedSize + pRecord->nAlignment - 1) / pRecord->nAlignment * pRecord->nAlignment;
                pRecord = nullptr;
            } else if (std::regex_match(szCode, match, kField)) {
                RecordField field;
                field.szType = match[1].str();
                field.szName = match[2].str() + match[3].str();
                const int32_t nCount = match[4].matched ? std::stoi(match[4].str()) : 1;
                const int32_t cb = FieldSize(field.szType);
                if (cb == 0) {
                    std::fprintf(stderr, "%s:%d: record field of unknown size: %s\n", szPath.c_str(), nLine,
                                 szCode.c_str());
                    return false;
                }
                pRecord->nComputedSize = (pRecord->nComputedSize + cb - 1) / cb * cb;
                field.nOffset = pRecord->nComputedSize;
                pRecord->nComputedSize += cb * nCount;
                if (cb > pRecord->nAlignment) pRecord->nAlignment = cb;
                pRecord->fields.push_back(field);
            } else if (!szCode.empty()) {
                std::fprintf(stderr, "%s:%d: not a record field: %s\n", szPath.c_str(), nLine, szCode.c_str());
                return false;
            }
            continue;
        }
        if (!szEnumType.empty()) {
            if (!ReadEnumMembers(szCode, szEnumType, Trim(szWhole.substr(szCode.size())), kEnumMember, pContent)) {
                std::fprintf(stderr, "%s:%d: not an enumeration member: %s\n", szPath.c_str(), nLine, szCode.c_str());
                return false;
            }
            if (szCode.find('}') != std::string::npos) szEnumType.clear();
            continue;
        }
        if (bInExternC) {
            if (szCode == "}") {
                bInExternC = false;
                continue;
            }
            szPending += " " + szCode;
            if (!szPending.empty() && szPending.back() == ';') {
                pContent->calls.push_back(CollapseBlanks(std::regex_replace(szPending, kFormatMacro, "")));
                szPending.clear();
            }
            continue;
        }
        if (szCode == "extern \"C\" {") {
            bInExternC = true;
        } else if (std::regex_match(szCode, kUsing)) {
            pContent->types.push_back(CollapseBlanks(szCode));
        } else if (std::regex_match(szWhole, match, kConstant)) {
            pContent->constants.push_back("| `" + match[2].str() + "` | " + match[1].str() + " | " +
                                          Trim(match[3].str()) + " | " + Trim(match[5].str()) + " |");
        } else if (std::regex_match(szCode, match, kEnumBegin)) {
            szEnumType = match[1].str();
            const std::string szRest = match[2].str();
            if (!ReadEnumMembers(szRest, szEnumType, "", kEnumMember, pContent)) {
                std::fprintf(stderr, "%s:%d: not an enumeration member: %s\n", szPath.c_str(), nLine, szCode.c_str());
                return false;
            }
            if (szRest.find('}') != std::string::npos) szEnumType.clear();
        } else if (std::regex_match(szCode, match, kStructBegin)) {
            pContent->records.push_back(Record{match[1].str(), {}, 0, 1, -1});
            pRecord = &pContent->records.back();
        }
    }
    if (bInExternC || pRecord != nullptr || !Trim(szPending).empty()) {
        std::fprintf(stderr, "%s: ends inside a block\n", szPath.c_str());
        return false;
    }
    for (const Record& record : pContent->records) {
        // Every record is locked by a static_assert; one the natural layout does not reproduce would be
        // listed with wrong offsets.
        if (record.nAssertedSize != record.nComputedSize) {
            std::fprintf(stderr, "%s: record %s: offsets add up to %d bytes, its static_assert says %d\n",
                         szPath.c_str(), record.szName.c_str(), record.nComputedSize, record.nAssertedSize);
            return false;
        }
    }
    return true;
}

// The whole section, markers included.
bool MakeSection(const std::string& szPlatformDir, std::string* pszSection) {
    std::ostringstream out;
    out << kBeginMarker << "\n";
    std::vector<HeaderContent> contents;
    for (const PlatformHeader& header : kHeaders) {
        HeaderContent content;
        if (!ReadHeader(szPlatformDir + "/" + header.pszFile, &content)) return false;
        out << "\n**" << header.pszCallsHeading << "** (`src/platform/" << header.pszFile << "`, "
            << content.calls.size() << "):\n\n";
        for (const std::string& szCall : content.calls) out << "    " << szCall << "\n";
        contents.push_back(content);
    }
    out << "\n**Records** (byte offsets; each size locked by a `static_assert` in `src/platform`):\n\n";
    for (const HeaderContent& content : contents) {
        for (const Record& record : content.records) {
            out << "    struct " << record.szName << "  // " << record.nAssertedSize << " bytes\n";
            for (const RecordField& field : record.fields) {
                char szRow[160];
                std::snprintf(szRow, sizeof(szRow), "    %6d  %-9s %s\n", field.nOffset, field.szType.c_str(),
                              field.szName.c_str());
                out << szRow;
            }
        }
    }
    out << "\n**Types**:\n\n";
    for (const HeaderContent& content : contents) {
        for (const std::string& szType : content.types) out << "    " << szType << "\n";
    }
    out << "\n**Constants** the program passes or expects:\n\n| Name | Type | Value | Meaning |\n|---|---|---|---|\n";
    for (const HeaderContent& content : contents) {
        for (const std::string& szRow : content.constants) out << szRow << "\n";
    }
    out << "\n" << kEndMarker << "\n";
    *pszSection = out.str();
    return true;
}

bool ReadText(const std::string& szPath, std::string* pszText) {
    std::ifstream file(szPath, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    *pszText = text.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s PLATFORM_DIR [--check|--update README.md]\n", argv[0]);
        return 2;
    }
    std::string szSection;
    if (!MakeSection(argv[1], &szSection)) return 2;
    if (argc == 2) {
        std::fputs(szSection.c_str(), stdout);
        return 0;
    }
    const std::string szMode = argv[2];
    const std::string szReadme = argv[3];
    std::string szText;
    if ((szMode != "--check" && szMode != "--update") || !ReadText(szReadme, &szText)) {
        std::fprintf(stderr, "%s: cannot read, or unknown mode %s\n", szReadme.c_str(), szMode.c_str());
        return 2;
    }
    const size_t nBegin = szText.find(kBeginMarker);
    const size_t nEnd = szText.find(kEndMarker);
    if (nBegin == std::string::npos || nEnd == std::string::npos || nEnd < nBegin) {
        std::fprintf(stderr, "%s: no section between\n  %s\nand\n  %s\n", szReadme.c_str(), kBeginMarker,
                     kEndMarker);
        return 1;
    }
    size_t nAfter = nEnd + std::string(kEndMarker).size();
    if (szText.compare(nAfter, 1, "\n") == 0) ++nAfter;
    const std::string szCurrent = szText.substr(nBegin, nAfter - nBegin);
    if (szMode == "--check") {
        if (szCurrent == szSection) return 0;
        std::fprintf(stderr, "%s: the section generated from src/platform differs; rewrite it with\n"
                     "  %s %s --update %s\nIt should read:\n%s", szReadme.c_str(), argv[0], argv[1],
                     szReadme.c_str(), szSection.c_str());
        return 1;
    }
    std::ofstream out(szReadme, std::ios::binary | std::ios::trunc);
    out << szText.substr(0, nBegin) << szSection << szText.substr(nAfter);
    return out ? 0 : 2;
}
