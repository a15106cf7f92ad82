// SPDX-License-Identifier: MIT
// The HTML report in a real browser: a run with one corrupted byte (Li 1 timeslot 2) is rendered by
// headless Chromium; the picture shows that cell of the heat map coloured and every other cell not, and
// the page's text holds the verdict and its reason. The picture stays in the build folder.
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
constexpr Rgb kTwoToNine{0xfc, 0x8d, 0x59};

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
            const Rgb colour = image.At(static_cast<uint32_t>(nLeft + (ts + 0.5) * dCellWidth),
                                        static_cast<uint32_t>(nTop + (li + 0.5) * dCellHeight));
            const Rgb expected = li == 1 && ts == 2 ? kTwoToNine : kNoErrors;
            EXPECT_EQ(expected, colour) << "Li " << li << " TS " << ts << ": " << colour.r << "," << colour.g << ","
                                        << colour.b;
        }
    }

    const std::string dump = Chromium(run.dir, "--dump-dom " + Quote(page) + " >" + Quote(run.dir + "/dom.html") +
                                                   " 2>" + Quote(run.dir + "/dom.txt"));
    ASSERT_EQ(0, std::system(dump.c_str())) << ReadFileText(run.dir + "/dom.txt");
    const std::string dom = ReadFileText(run.dir + "/dom.html");
    EXPECT_NE(std::string::npos, dom.find("id=\"verdict\">FAIL</p>")) << dom;
    EXPECT_NE(std::string::npos, dom.find("<li>2 gamma errors at Li 1 timeslot 2</li>")) << dom;
}
