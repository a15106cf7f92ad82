// SPDX-License-Identifier: MIT
// The HTML report in a real browser: a run with one corrupted byte (Li 1 timeslot 2) is rendered by
// headless Chromium; the picture shows that cell of the heat map coloured with its count written in it
// and every other cell blank, and the table of seconds marking Li 1's errored second alone; the page's
// text holds the verdict, its reason, the count and the table's UAS column. The picture stays in the
// build folder.
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/e2e.h"

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kGridLines{0x2b, 0x4c, 0x7e};   // the heat map's lines between cells, used nowhere else
constexpr Rgb kNoErrors{0xf4, 0xf6, 0xf8};
constexpr Rgb kTwoToNine{0xff, 0x92, 0x2b};
constexpr Rgb kMarkedSecond{0xff, 0xe3, 0xe3};   // a cell of the table of seconds above 0 that should be 0

// The dark of a count written in a light cell, and the edges of its letters.
bool IsDark(const Rgb& c) { return c.r + c.g + c.b < 360; }

// A decoded PNG of 8-bit RGB or RGBA without interlacing, as Chromium writes its screenshots.
struct Image {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t nChannels = 0;
    std::vector<uint8_t> pixels;   // rows of nWidth x nChannels bytes
    Rgb At(uint32_t x, uint32_t y) const {
        const size_t i = (static_cast<size_t>(y) * nWidth + x) * nChannels;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

uint32_t BigEndian(const std::string& data, size_t nAt) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + nAt);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Empty string when it worked, else what was wrong.
std::string DecodePng(const std::string& file, Image* pImage) {
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return "not a PNG";
    std::string compressed;
    uint32_t nBitDepth = 0;
    uint32_t nColourType = 0;
    uint32_t nInterlace = 0;
    for (size_t nAt = 8; nAt + 12 <= file.size();) {
        const uint32_t cbData = BigEndian(file, nAt);
        const std::string type = file.substr(nAt + 4, 4);
        if (nAt + 12 + cbData > file.size()) return "chunk past the end";
        if (type == "IHDR") {
            pImage->nWidth = BigEndian(file, nAt + 8);
            pImage->nHeight = BigEndian(file, nAt + 12);
            nBitDepth = static_cast<unsigned char>(file[nAt + 16]);
            nColourType = static_cast<unsigned char>(file[nAt + 17]);
            nInterlace = static_cast<unsigned char>(file[nAt + 20]);
        } else if (type == "IDAT") {
            compressed += file.substr(nAt + 8, cbData);
        }
        nAt += 12 + cbData;
    }
    if (nBitDepth != 8 || (nColourType != 2 && nColourType != 6) || nInterlace != 0) return "unexpected PNG form";
    pImage->nChannels = nColourType == 6 ? 4 : 3;
    const size_t cbRow = static_cast<size_t>(pImage->nWidth) * pImage->nChannels;
    std::vector<uint8_t> raw((cbRow + 1) * pImage->nHeight);
    uLongf cbRaw = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &cbRaw, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        cbRaw != raw.size()) {
        return "image data did not inflate";
    }
    pImage->pixels.assign(cbRow * pImage->nHeight, 0);
    const size_t bpp = pImage->nChannels;
    for (size_t y = 0; y < pImage->nHeight; ++y) {
        const uint8_t nFilter = raw[y * (cbRow + 1)];
        const uint8_t* in = &raw[y * (cbRow + 1) + 1];
        uint8_t* out = &pImage->pixels[y * cbRow];
        const uint8_t* up = y > 0 ? out - cbRow : nullptr;
        for (size_t i = 0; i < cbRow; ++i) {
            const int a = i >= bpp ? out[i - bpp] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = up != nullptr && i >= bpp ? up[i - bpp] : 0;
            int nPredict = 0;
            switch (nFilter) {
            case 0: nPredict = 0; break;
            case 1: nPredict = a; break;
            case 2: nPredict = b; break;
            case 3: nPredict = (a + b) / 2; break;
            case 4: nPredict = Paeth(a, b, c); break;
            default: return "unknown row filter";
            }
            out[i] = static_cast<uint8_t>(in[i] + nPredict);
        }
    }
    return "";
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Chromium(const std::string& dir, const std::string& what) {
    return std::string("timeout 120 ") + kChromium + " --headless --no-sandbox --disable-gpu --hide-scrollbars " +
           "--no-first-run --user-data-dir=" + Quote(dir + "/profile") + " --force-device-scale-factor=1 " + what;
}

}  // namespace

TEST(ReportBrowser, HeatMapShowsTheCorruptedCellAloneAndThePageHoldsTheVerdict) {
    if (std::system((std::string("test -x ") + kChromium).c_str()) != 0) {
        GTEST_SKIP() << "chromium is not installed (" << kChromium << "): tools/deps report installs it";
    }
    E2eOptions options;
    options.args = {"/TU", "/X5", "/Rr.json", "/Rr.xml", "/Rr.html"};
    options.scenario = "rx 300 flip 17 0x01\n";
    options.nTimeoutMs = 60000;
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    ASSERT_EQ(2, run.nExitStatus) << run.out;
    const std::string page = "file://" + run.dir + "/r.html";

    const std::string png = std::string(VORN_ARTIFACT_DIR) + "/report.png";
    std::system(("mkdir -p " + Quote(VORN_ARTIFACT_DIR) + "; rm -f " + Quote(png)).c_str());
    const std::string shot = Chromium(run.dir, "--window-size=1000,1600 --screenshot=" + Quote(png) + " " +
                                                   Quote(page) + " >" + Quote(run.dir + "/shot.txt") + " 2>&1");
    ASSERT_EQ(0, std::system(shot.c_str())) << ReadFileText(run.dir + "/shot.txt");
    Image image;
    ASSERT_EQ("", DecodePng(ReadFileText(png), &image)) << png;

    // The grid is where its lines are; its cells are the 32 x 8 equal parts of it.
    uint32_t nLeft = image.nWidth, nTop = image.nHeight, nRight = 0, nBottom = 0;
    for (uint32_t y = 0; y < image.nHeight; ++y) {
        for (uint32_t x = 0; x < image.nWidth; ++x) {
            if (!(image.At(x, y) == kGridLines)) continue;
            nLeft = std::min(nLeft, x);
            nRight = std::max(nRight, x);
            nTop = std::min(nTop, y);
            nBottom = std::max(nBottom, y);
        }
    }
    ASSERT_LT(nLeft, nRight) << "no heat map in " << png;
    const double dCellWidth = (nRight + 1 - nLeft) / 32.0;
    const double dCellHeight = (nBottom + 1 - nTop) / 8.0;
    EXPECT_GT(dCellWidth, 10.0);
    EXPECT_NEAR(dCellWidth, dCellHeight, 1.0);
    for (int li = 0; li < 8; ++li) {
        for (int ts = 0; ts < 32; ++ts) {
            // The fill is read near the cell's corner, clear of the count in its middle.
            const Rgb colour = image.At(static_cast<uint32_t>(nLeft + (ts + 0.2) * dCellWidth),
                                        static_cast<uint32_t>(nTop + (li + 0.2) * dCellHeight));
            const Rgb expected = li == 1 && ts == 2 ? kTwoToNine : kNoErrors;
            EXPECT_EQ(expected, colour) << "Li " << li << " TS " << ts << ": " << colour.r << "," << colour.g << ","
                                        << colour.b;
            // Inside the cell's lines: the dark of a written count, in the corrupted cell only.
            int nDark = 0;
            for (uint32_t y = static_cast<uint32_t>(nTop + li * dCellHeight + 3);
                 y < static_cast<uint32_t>(nTop + (li + 1) * dCellHeight - 3); ++y) {
                for (uint32_t x = static_cast<uint32_t>(nLeft + ts * dCellWidth + 3);
                     x < static_cast<uint32_t>(nLeft + (ts + 1) * dCellWidth - 3); ++x) {
                    nDark += IsDark(image.At(x, y)) ? 1 : 0;
                }
            }
            if (li == 1 && ts == 2) {
                EXPECT_GE(nDark, 8) << "no count written in Li 1 TS 2";
            } else {
                EXPECT_EQ(0, nDark) << "Li " << li << " TS " << ts;
            }
        }
    }

    // The table of seconds, above the heat map, marks one Li's row: two cells of it (ES and %ES).
    uint32_t nMarkTop = image.nHeight, nMarkBottom = 0;
    for (uint32_t y = 0; y < image.nHeight; ++y) {
        for (uint32_t x = 0; x < image.nWidth; ++x) {
            if (!(image.At(x, y) == kMarkedSecond)) continue;
            nMarkTop = std::min(nMarkTop, y);
            nMarkBottom = std::max(nMarkBottom, y);
        }
    }
    ASSERT_LT(nMarkTop, nMarkBottom) << "no marked second in " << png;
    EXPECT_LT(nMarkBottom, nTop) << "the table of seconds is below the heat map";
    EXPECT_LT(nMarkBottom - nMarkTop, 40u) << "more than one row marked";
    // Along the row's middle a cell's background is broken only by its number's letters.
    int nMarkedCells = 0;
    int64_t nLastMarked = -100;
    const uint32_t yMiddle = (nMarkTop + nMarkBottom) / 2;
    for (uint32_t x = 0; x < image.nWidth; ++x) {
        if (!(image.At(x, yMiddle) == kMarkedSecond)) continue;
        if (static_cast<int64_t>(x) - nLastMarked > 12) ++nMarkedCells;
        nLastMarked = x;
    }
    EXPECT_EQ(2, nMarkedCells);

    const std::string dump = Chromium(run.dir, "--dump-dom " + Quote(page) + " >" + Quote(run.dir + "/dom.html") +
                                                   " 2>" + Quote(run.dir + "/dom.txt"));
    ASSERT_EQ(0, std::system(dump.c_str())) << ReadFileText(run.dir + "/dom.txt");
    const std::string dom = ReadFileText(run.dir + "/dom.html");
    EXPECT_NE(std::string::npos, dom.find("id=\"verdict\">FAIL</p>")) << dom;
    EXPECT_NE(std::string::npos, dom.find("<li>2 gamma errors at Li 1 timeslot 2</li>")) << dom;
    EXPECT_NE(std::string::npos, dom.find("<title>Li 1 TS 2: 2 errors</title></rect><text class=\"count\"")) << dom;
    const size_t nCount = dom.find("<text class=\"count\"");
    ASSERT_NE(std::string::npos, nCount) << dom;
    EXPECT_EQ(">2</text>", dom.substr(dom.find('>', nCount), 9)) << dom;
    EXPECT_EQ(std::string::npos, dom.find("<text class=\"count\"", nCount + 1)) << "a count in another cell";
    // The table's columns, and Li 1's errored second under ES with no unavailable one under UAS.
    const size_t nHead = dom.find("<table class=\"seconds\"");
    ASSERT_NE(std::string::npos, nHead) << dom;
    std::vector<std::string> heads;
    const size_t nHeadEnd = dom.find("</thead>", nHead);
    const std::string head = "<th scope=\"col\"";
    for (size_t nAt = dom.find(head, nHead); nAt < nHeadEnd; nAt = dom.find(head, nAt + 1)) {
        const size_t nText = dom.find('>', nAt) + 1;
        heads.push_back(dom.substr(nText, dom.find('<', nText) - nText));
    }
    const std::vector<std::string> kHeads = {"Li", "seconds", "available", "ES", "SES", "UAS", "EFS", "%ES", "%SES"};
    EXPECT_EQ(kHeads, heads);
    const size_t nRow = dom.find("<tr id=\"seconds-li1\">");
    ASSERT_NE(std::string::npos, nRow) << dom;
    std::vector<std::string> cells;
    const size_t nRowEnd = dom.find("</tr>", nRow);
    for (size_t nAt = dom.find("<td", nRow); nAt < nRowEnd; nAt = dom.find("<td", nAt + 1)) {
        const size_t nText = dom.find('>', nAt) + 1;
        cells.push_back(dom.substr(nText, dom.find('<', nText) - nText));
    }
    ASSERT_EQ(kHeads.size(), cells.size()) << dom.substr(nRow, 400);
    EXPECT_EQ("Li 1", cells[0]);
    EXPECT_EQ("1", cells[3]) << "ES";
    EXPECT_EQ("0", cells[5]) << "UAS";
}
