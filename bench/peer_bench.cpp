// Peer benchmark: the same PRBS stream checked by our checker and by the two checkers a user could take
// instead, both from Debian and both bit by bit: spandsp's bert receiver and one built on libosmocore's
// osmo_prbs generator. Then the gamma checker beside memcmp of the same bytes. One run, CPU time of this
// thread, and a check that every checker counted the bit errors that were put in.
//
//   vornburst_peer_bench [--seconds S] [--quick]
//
// The stream: one E1 (framed, data timeslots 1-31) of kStreamBuffers buffers of 128 frames, made by our
// generator, which sends the pattern on every Li alike. Our checker gets the whole frames as the receiver
// gives them and checks all 8 Li; a second row has Li 1-7 idle (0xFF), so that seven of its streams hunt
// for ever. The peers get Li 0's data bytes, gathered beforehand into one serial stream (their natural
// input; the gather is not timed). The first buffer is clean, so that every checker is in sync before the
// first error; with errors, each must count exactly the errors the inserter put into Li 0 (ours: into
// every Li), or the run fails. Each row repeats whole passes (every checker started afresh) until it has
// used S CPU seconds (default 0.5); --quick makes one pass of each (CI: the counts are checked, the
// figures mean nothing). Exits 1 on a wrong count, 2 on bad arguments.
// SPDX-License-Identifier: MIT
#include <time.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "burst/receiver.h"
#include "burst/sender.h"
#include "core/lock.h"
#include "pattern/gamma/gamma.h"
#include "pattern/pattern_tests.h"
#include "pattern/prbs/prbs.h"
extern "C" {
#include <osmocom/core/bits.h>
#include <osmocom/core/prbs.h>
}
#include <spandsp/telephony.h>
#include <spandsp/bert.h>

namespace {

constexpr int32_t kStreamBuffers = 64;                        // 2 MiB: 8192 frames, 1 s of an E1
constexpr int32_t kStreamFrames = kStreamBuffers * kBufferFrames;
constexpr int32_t kDataTs = 31;                               // E1 framed: timeslots 1-31
constexpr int32_t kLiBitsPerFrame = kDataTs * 8;              // 248
constexpr int32_t kErrorRateExp = 3;                          // 1e-3
constexpr uint64_t kInserterSeed = 0x5EED;
// Loss of sync for the peers, as O.150 has it: a fifth of the bits wrong over a window. No stream at
// 1e-3 comes near it.
constexpr int32_t kPeerWindowBits = 1000;
constexpr int32_t kPeerLossPercent = 20;
// The osmo_prbs checker takes sync after predicting this many bits right from a loaded register.
constexpr int32_t kOsmoVerifyBits = 64;

struct PatternCase {
    int32_t nPattern;
    const char* pszName;
    int nBertPattern;
    osmo_prbs prbs;       // the register as osmo_prbs describes its own (osmo_prbs15 has the same taps)
    ubit_t nInvert;       // O.151/O.150 send these two inverted; osmo_prbs generates them plain
};

// libosmocore has no 2^23-1: the same description for x^23 + x^18 + 1.
const PatternCase kPatterns[] = {
    {kPrbsPattern15, "2^15-1", BERT_PATTERN_ITU_O151_15, {"PRBS-15", 15, (1u << 14) | (1u << 13)}, 1},
    {kPrbsPattern23, "2^23-1", BERT_PATTERN_ITU_O151_23, {"PRBS-23", 23, (1u << 22) | (1u << 17)}, 1},
};

// One stream as every checker sees it, and the errors put into it.
struct PeerStream {
    std::vector<uint8_t> frames;       // kStreamFrames whole frames, the pattern on every Li
    std::vector<uint8_t> framesLi0;    // the same with Li 1-7 idle in the data timeslots
    std::vector<uint8_t> li0;          // Li 0's data bytes in line order
    uint64_t inserted[kPrbsMaxStreams] = {};
};

PeerStream DemoPeerStream(int32_t nPattern, bool bErrors) {
    PeerStream stream;
    const PrbsTimeslots ts = DemoPrbsTimeslotsFor(2, 1);
    const PrbsPatternDef& def = *DemoPrbsPatternDef(nPattern);
    static PrbsGenerator s_gen;
    DemoPrbsGeneratorStart(&s_gen, nPattern, ts);
    PrbsInserter inserter{};
    DemoPrbsInserterStart(&inserter, bErrors ? kErrorRateExp : 0, kInserterSeed);
    stream.frames.resize(static_cast<size_t>(kStreamFrames) * kFrameBytes);
    for (int32_t b = 0; b < kStreamBuffers; ++b) {
        uint8_t* pBuffer = stream.frames.data() + static_cast<size_t>(b) * kBufferBytes;
        DemoPrbsFill(&s_gen, pBuffer, kBufferBytes);
        if (b > 0) DemoPrbsInsertErrors(&inserter, def, ts, pBuffer, kBufferBytes, stream.inserted);
    }
    stream.framesLi0 = stream.frames;
    for (int32_t f = 0; f < kStreamFrames; ++f) {
        for (int32_t t = 1; t <= kDataTs; ++t) {
            const size_t nAt = static_cast<size_t>(f) * kFrameBytes + static_cast<size_t>(t) * kLiCount;
            stream.li0.push_back(stream.frames[nAt]);
            std::memset(stream.framesLi0.data() + nAt + 1, 0xFF, kLiCount - 1);
        }
    }
    return stream;
}

double DemoThreadCpu(void) {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A pass's result: the bit errors it counted on the stream compared (Li 0).
struct PassResult {
    uint64_t nErrors = 0;
    bool bOk = true;       // the checker's own view: in sync at the end, every other stream as expected
};

struct Measured {
    double dPerCpuSecond = 0;
    PassResult last;
    int32_t nPasses = 0;
};

// Repeats pass (dItems bits or frames a pass) until dMinSeconds of CPU are used; one pass when 0.
Measured DemoMeasure(const std::function<PassResult()>& pass, double dItems, double dMinSeconds) {
    Measured m;
    const double t0 = DemoThreadCpu();
    double dUsed = 0;
    do {
        m.last = pass();
        ++m.nPasses;
        dUsed = DemoThreadCpu() - t0;
    } while (dUsed < dMinSeconds);
    m.dPerCpuSecond = dItems * m.nPasses / std::max(dUsed, 1e-9);
    return m;
}

PrbsChecker s_checker;

// Ours: whole 32 KiB buffers; bAllLi compares every Li's errors with what went into it.
PassResult DemoOursPass(const PatternCase& c, const std::vector<uint8_t>& frames, const PeerStream& stream,
                        bool bAllLi) {
    const PrbsTimeslots ts = DemoPrbsTimeslotsFor(2, 1);
    DemoPrbsCheckerStart(&s_checker, c.nPattern, ts);
    for (int32_t b = 0; b < kStreamBuffers; ++b) {
        DemoPrbsCheck(&s_checker, frames.data() + static_cast<size_t>(b) * kBufferBytes, kBufferBytes);
    }
    DemoPrbsSettle(&s_checker);
    const PrbsPatternDef& def = *DemoPrbsPatternDef(c.nPattern);
    PassResult r;
    const int32_t nLi0 = DemoPrbsStreamAt(def, ts, kLiCount);   // Li 0, TS 1
    r.nErrors = s_checker.streams[nLi0].nBitErrors;
    r.bOk = s_checker.streams[nLi0].bInSync != 0;
    for (int32_t li = 1; li < kLiCount && bAllLi; ++li) {
        const int32_t s = DemoPrbsStreamAt(def, ts, kLiCount + li);
        if (s_checker.streams[s].bInSync == 0 || s_checker.streams[s].nBitErrors != stream.inserted[s]) r.bOk = false;
    }
    return r;
}

PassResult DemoBertPass(const PatternCase& c, const std::vector<uint8_t>& li0) {
    bert_state_t* pBert = bert_init(nullptr, 0, c.nBertPattern, kPeerWindowBits, kPeerLossPercent);
    for (uint8_t nByte : li0) {
        for (int32_t i = 7; i >= 0; --i) bert_put_bit(pBert, (nByte >> i) & 1);
    }
    bert_results_t results{};
    bert_result(pBert, &results);
    bert_free(pBert);
    PassResult r;
    r.nErrors = static_cast<uint64_t>(results.bad_bits);
    r.bOk = results.resyncs == 0 && results.total_bits > 0;
    return r;
}

// A checker on osmo_prbs: the received bits unpacked (osmo_pbit2ubit) a buffer's worth at a time and
// compared with the generator's. Hunting loads the register from the last len bits (the register of a
// Galois generator after len bits depends on those bits alone) and takes sync once it predicts
// kOsmoVerifyBits more right.
struct OsmoChecker {
    const PatternCase* pCase;
    osmo_prbs_state state;
    bool bInSync;
    uint64_t nErrors;
    int32_t nWindowBits;
    int32_t nWindowErrors;
    std::vector<ubit_t> rx;
    std::vector<ubit_t> ref;
};

osmo_prbs_state DemoOsmoLoad(const PatternCase& c, const ubit_t* pBits) {
    osmo_prbs_state st{};
    osmo_prbs_state_init(&st, &c.prbs);
    st.state = 0;
    for (uint32_t i = 0; i < c.prbs.len; ++i) {
        st.state >>= 1;
        if ((pBits[i] ^ c.nInvert) != 0) st.state ^= c.prbs.coeff;
    }
    return st;
}

void DemoOsmoCheck(OsmoChecker* pChecker, const uint8_t* pBytes, uint32_t cbBytes) {
    const PatternCase& c = *pChecker->pCase;
    const uint32_t nBits = cbBytes * 8;
    pChecker->rx.resize(nBits);
    pChecker->ref.resize(nBits);
    osmo_pbit2ubit(pChecker->rx.data(), pBytes, nBits);
    const ubit_t* pRx = pChecker->rx.data();
    uint32_t nAt = 0;
    while (nAt < nBits) {
        if (!pChecker->bInSync) {
            if (nAt + c.prbs.len + kOsmoVerifyBits > nBits) return;   // hunts on in the next bytes
            osmo_prbs_state st = DemoOsmoLoad(c, pRx + nAt);
            osmo_prbs_get_ubits(pChecker->ref.data(), kOsmoVerifyBits, &st);
            bool bMatch = true;
            for (int32_t k = 0; k < kOsmoVerifyBits && bMatch; ++k) {
                bMatch = (pChecker->ref[static_cast<size_t>(k)] ^ c.nInvert) == pRx[nAt + c.prbs.len + static_cast<uint32_t>(k)];
            }
            if (!bMatch) {
                ++nAt;
                continue;
            }
            pChecker->state = st;
            pChecker->bInSync = true;
            pChecker->nWindowBits = 0;
            pChecker->nWindowErrors = 0;
            nAt += c.prbs.len + kOsmoVerifyBits;
            continue;
        }
        const uint32_t nRun = nBits - nAt;
        osmo_prbs_get_ubits(pChecker->ref.data(), nRun, &pChecker->state);
        for (uint32_t k = 0; k < nRun; ++k) {
            const int32_t nBad = (pChecker->ref[k] ^ c.nInvert ^ pRx[nAt + k]) & 1;
            pChecker->nErrors += static_cast<uint64_t>(nBad);
            pChecker->nWindowErrors += nBad;
            if (++pChecker->nWindowBits < kPeerWindowBits) continue;
            if (pChecker->nWindowErrors * 100 >= kPeerWindowBits * kPeerLossPercent) {
                pChecker->bInSync = false;   // hunts again from the next bit
                nAt += k + 1;
                break;
            }
            pChecker->nWindowBits = 0;
            pChecker->nWindowErrors = 0;
        }
        if (pChecker->bInSync) nAt = nBits;
    }
}

PassResult DemoOsmoPass(const PatternCase& c, const std::vector<uint8_t>& li0) {
    static OsmoChecker s_osmo;
    s_osmo.pCase = &c;
    s_osmo.bInSync = false;
    s_osmo.nErrors = 0;
    const uint32_t cbChunk = kBufferFrames * kDataTs;   // one buffer's bytes of Li 0
    for (size_t n = 0; n < li0.size(); n += cbChunk) DemoOsmoCheck(&s_osmo, li0.data() + n, cbChunk);
    PassResult r;
    r.nErrors = s_osmo.nErrors;
    r.bOk = s_osmo.bInSync;
    return r;
}

bool s_bFailed = false;

void DemoRow(const char* pszWhat, const Measured& m, uint64_t nWant, double dRef) {
    const bool bRight = m.last.bOk && m.last.nErrors == nWant;
    if (!bRight) s_bFailed = true;
    std::printf("  %-34s %10.1f Mbit/s CPU  %9.2f x the faster peer  errors %llu of %llu%s\n", pszWhat,
                m.dPerCpuSecond / 1e6, dRef > 0 ? m.dPerCpuSecond / dRef : 0.0,
                static_cast<unsigned long long>(m.last.nErrors), static_cast<unsigned long long>(nWant),
                bRight ? "" : "   ERROR: wrong count or out of sync");
}

void DemoPrbsCase(const PatternCase& c, bool bErrors, double dSeconds) {
    const PeerStream stream = DemoPeerStream(c.nPattern, bErrors);
    const PrbsTimeslots ts = DemoPrbsTimeslotsFor(2, 1);
    const uint64_t nWant = stream.inserted[DemoPrbsStreamAt(*DemoPrbsPatternDef(c.nPattern), ts, kLiCount)];
    const double dLiBits = static_cast<double>(kStreamFrames) * kLiBitsPerFrame;
    const Measured ours = DemoMeasure([&] { return DemoOursPass(c, stream.frames, stream, true); },
                                      dLiBits * kLiCount, dSeconds);
    const Measured oursIdle = DemoMeasure([&] { return DemoOursPass(c, stream.framesLi0, stream, false); },
                                          dLiBits, dSeconds);
    const Measured bert = DemoMeasure([&] { return DemoBertPass(c, stream.li0); }, dLiBits, dSeconds);
    const Measured osmo = DemoMeasure([&] { return DemoOsmoPass(c, stream.li0); }, dLiBits, dSeconds);
    const double dPeer = std::max(bert.dPerCpuSecond, osmo.dPerCpuSecond);
    std::printf("%s, %s:\n", c.pszName, bErrors ? "errors at 1e-3 from the second buffer" : "no errors");
    DemoRow("ours, DemoPrbsCheck, 8 Li", ours, nWant, dPeer);
    DemoRow("ours, Li 1-7 idle (Li 0's bits)", oursIdle, nWant, dPeer);
    DemoRow("spandsp bert_put_bit, Li 0", bert, nWant, dPeer);
    DemoRow("libosmocore osmo_prbs checker, Li 0", osmo, nWant, dPeer);
}

// The gamma checker on a looped-back stream in step with it (two buffers bring every position back to
// its start), beside memcmp of each received buffer with the expected one.
BurstReceiverState s_record;
alignas(64) uint8_t s_gammaA[kBufferBytes];
alignas(64) uint8_t s_gammaB[kBufferBytes];

void DemoGammaCase(double dSeconds) {
    uint8_t pattern[kFrameBytes];
    for (int32_t i = 0; i < kFrameBytes; ++i) pattern[i] = static_cast<uint8_t>(i);
    DemoFillGammaPattern(s_gammaA, pattern);
    DemoFillGammaPattern(s_gammaB, pattern);
    static uint8_t s_wantA[kBufferBytes];
    static uint8_t s_wantB[kBufferBytes];
    std::memcpy(s_wantA, s_gammaA, kBufferBytes);
    std::memcpy(s_wantB, s_gammaB, kBufferBytes);
    constexpr int32_t kPassBuffers = 64;
    const double dFrames = static_cast<double>(kPassBuffers) * kBufferFrames;
    DemoRecordGuard guard(s_record.lock);
    for (int32_t i = 0; i < kFrameBytes; ++i) s_record.gammaExpected[i] = static_cast<uint8_t>(i + 1);
    std::memset(s_record.gammaErrors, 0, sizeof(s_record.gammaErrors));
    const Measured gamma = DemoMeasure(
        [&] {
            for (int32_t b = 0; b < kPassBuffers; ++b) DemoGammaCheck(&s_record, (b & 1) ? s_gammaB : s_gammaA, kBufferBytes);
            return PassResult{};
        },
        dFrames, dSeconds);
    int64_t nErrors = 0;
    for (int32_t n : s_record.gammaErrors) nErrors += n;
    volatile int nDiffer = 0;
    const Measured cmp = DemoMeasure(
        [&] {
            for (int32_t b = 0; b < kPassBuffers; ++b) {
                nDiffer = nDiffer + ((b & 1) ? std::memcmp(s_gammaB, s_wantB, kBufferBytes)
                                             : std::memcmp(s_gammaA, s_wantA, kBufferBytes));
            }
            return PassResult{};
        },
        dFrames, dSeconds);
    if (nErrors != 0 || nDiffer != 0) s_bFailed = true;
    std::printf("gamma, in step, no errors (frames of 256 bytes):\n");
    std::printf("  %-34s %10.0f frames/s CPU  %6.1f %% of memcmp  errors %lld%s\n", "ours, DemoGammaCheck",
                gamma.dPerCpuSecond, 100.0 * gamma.dPerCpuSecond / cmp.dPerCpuSecond,
                static_cast<long long>(nErrors), nErrors == 0 ? "" : "   ERROR: errors counted on a clean stream");
    std::printf("  %-34s %10.0f frames/s CPU\n", "memcmp with the expected bytes", cmp.dPerCpuSecond);
}

}  // namespace

int main(int argc, char** argv) {
    double dSeconds = 0.5;
    for (int i = 1; i < argc; ++i) {
        const std::string szArg = argv[i];
        if (szArg == "--quick") {
            dSeconds = 0;
        } else if (szArg == "--seconds" && i + 1 < argc) {
            dSeconds = std::strtod(argv[++i], nullptr);
        } else {
            std::fprintf(stderr, "usage: vornburst_peer_bench [--seconds S] [--quick]\n");
            return 2;
        }
    }
    std::printf("PRBS on one E1 (timeslots 1-31), %d buffers of %d frames a pass; CPU time of one thread;\n"
                "our checker gets whole frames, the peers Li 0's bits; ratio: bits per CPU second over the "
                "faster peer's\n",
                kStreamBuffers, kBufferFrames);
    for (const PatternCase& c : kPatterns) {
        DemoPrbsCase(c, false, dSeconds);
        DemoPrbsCase(c, true, dSeconds);
    }
    DemoGammaCase(dSeconds);
    if (s_bFailed) {
        std::printf("ERROR: a checker counted other bit errors than were put in\n");
        return 1;
    }
    return 0;
}
