// Data path benchmarks: the per-buffer work of the sender, the receiver and the gamma checker over one
// 32 KiB buffer, beside memcpy of the same size as the reference. Every benchmark counts one buffer per
// iteration: bytes/s is buffer bytes served per second, items/s buffers per second, and xLineRate how
// many times the board's rate (62.5 buffers/s per direction) one core would serve.
// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>
#include <cstring>
#include "pattern/gamma/gamma.h"
#include "pattern/pattern_tests.h"
#include "pattern/prbs/prbs.h"
#include "burst/receiver.h"
#include "burst/record_writer.h"
#include "burst/sender.h"

namespace {

constexpr double kLineBuffersPerSecond = 8000.0 / kBufferFrames;   // 62.5
constexpr int32_t kBenchSingleTs = 17;                              // Li 1, TS 2

alignas(64) uint8_t s_bufA[kBufferBytes];
alignas(64) uint8_t s_bufB[kBufferBytes];

// A record of its own: the program's records stay untouched.
BurstReceiverState s_record;

void DemoBenchCount(benchmark::State& state) {
    const auto nBuffers = static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(nBuffers * kBufferBytes);
    state.SetItemsProcessed(nBuffers);
    state.counters["xLineRate"] =
        benchmark::Counter(static_cast<double>(nBuffers) / kLineBuffersPerSecond, benchmark::Counter::kIsRate);
}

void BM_Memcpy32K(benchmark::State& state) {
    std::memset(s_bufA, 0x5A, sizeof(s_bufA));
    for (auto _ : state) {
        std::memcpy(s_bufB, s_bufA, sizeof(s_bufB));
        benchmark::DoNotOptimize(s_bufB);
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_Memcpy32K);

// Two gamma buffers in a row bring every position back to its start (2 x 128 frames, modulo 256), so a
// checker fed them in turn stays in step for ever.
uint8_t* DemoGammaPair(void) {
    uint8_t pattern[kFrameBytes];
    for (int32_t i = 0; i < kFrameBytes; ++i) {
        pattern[i] = static_cast<uint8_t>(i);
        s_record.gammaExpected[i] = static_cast<uint8_t>(i + 1);
    }
    DemoFillGammaPattern(s_bufA, pattern);
    DemoFillGammaPattern(s_bufB, pattern);
    std::memset(s_record.gammaErrors, 0, sizeof(s_record.gammaErrors));
    return s_bufA;
}

bool DemoNoGammaErrors(void) {
    for (int32_t nErrors : s_record.gammaErrors) {
        if (nErrors != 0) return false;
    }
    return true;
}

// A looped-back gamma stream checked by a receiver in step with it: no frame differs.
void BM_GammaCheckInStep(benchmark::State& state) {
    DemoGammaPair();
    uint8_t* pBuffers[2] = {s_bufA, s_bufB};
    size_t n = 0;
    for (auto _ : state) {
        DemoGammaCheck(&s_record, pBuffers[n++ & 1], kBufferBytes);
        benchmark::ClobberMemory();
    }
    if (!DemoNoGammaErrors()) state.SkipWithError("in-step buffers counted errors");
    DemoBenchCount(state);
}
BENCHMARK(BM_GammaCheckInStep);

// Every byte of every frame differs from what the checker expects: the per-byte path throughout.
void BM_GammaCheckErrorsEverywhere(benchmark::State& state) {
    std::memset(s_bufA, 0, sizeof(s_bufA));
    std::memset(s_record.gammaErrors, 0, sizeof(s_record.gammaErrors));
    for (auto _ : state) {
        // Expecting 0x80 before a frame of zeros, then 1, 2, ... after each frame of zeros.
        std::memset(s_record.gammaExpected, 0x80, sizeof(s_record.gammaExpected));
        DemoGammaCheck(&s_record, s_bufA, kBufferBytes);
        benchmark::ClobberMemory();
    }
    const auto nWant = static_cast<int64_t>(state.iterations()) * kBufferFrames;
    for (int32_t nErrors : s_record.gammaErrors) {
        if (nErrors != nWant && nErrors != INT32_MAX) state.SkipWithError("not every byte counted an error");
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_GammaCheckErrorsEverywhere);

// The PRBS checker on a clean buffer, in sync: the buffer a generator made after the one the checker has
// seen. The checker's received history (the last 11 frames, 2816 bytes) is put back before each pass, so
// the same buffer is checked in step every time.
PrbsChecker s_prbsChecker;
PrbsGenerator s_prbsGenerator;

void DemoPrbsCheckInStep(benchmark::State& state, int32_t nPattern) {
    const PrbsTimeslots ts = DemoPrbsTimeslotsFor(2, 1);   // E1 CRC4: timeslots 1-31
    DemoPrbsGeneratorStart(&s_prbsGenerator, nPattern, ts);
    DemoPrbsCheckerStart(&s_prbsChecker, nPattern, ts);
    DemoPrbsFill(&s_prbsGenerator, s_bufA, kBufferBytes);
    DemoPrbsCheck(&s_prbsChecker, s_bufA, kBufferBytes);
    DemoPrbsFill(&s_prbsGenerator, s_bufA, kBufferBytes);
    DemoPrbsCheckerClear(&s_prbsChecker);
    uint8_t history[sizeof(s_prbsChecker.history)];
    std::memcpy(history, s_prbsChecker.history, sizeof(history));
    for (auto _ : state) {
        std::memcpy(s_prbsChecker.history, history, sizeof(history));
        DemoPrbsCheck(&s_prbsChecker, s_bufA, kBufferBytes);
        benchmark::ClobberMemory();
    }
    DemoPrbsSettle(&s_prbsChecker);
    for (int32_t s = s_prbsChecker.nFirstStream; s < s_prbsChecker.nEndStream; ++s) {
        const PrbsStream& stream = s_prbsChecker.streams[s];
        if (stream.bInSync == 0 || stream.nBitErrors != 0 || stream.nBits == 0) {
            state.SkipWithError("the clean buffer was not checked in sync without errors");
        }
    }
    DemoBenchCount(state);
}

void BM_PrbsCheck15InStep(benchmark::State& state) { DemoPrbsCheckInStep(state, kPrbsPattern15); }
BENCHMARK(BM_PrbsCheck15InStep);
void BM_PrbsCheck11InStep(benchmark::State& state) { DemoPrbsCheckInStep(state, kPrbsPattern11); }
BENCHMARK(BM_PrbsCheck11InStep);

// Every Li (position) hunting on idle frames: the byte-by-byte path throughout.
void BM_PrbsCheck15Hunting(benchmark::State& state) {
    DemoPrbsCheckerStart(&s_prbsChecker, kPrbsPattern15, DemoPrbsTimeslotsFor(2, 1));
    std::memset(s_bufA, 0xFF, sizeof(s_bufA));
    for (auto _ : state) {
        DemoPrbsCheck(&s_prbsChecker, s_bufA, kBufferBytes);
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_PrbsCheck15Hunting);

void DemoPrbsFillBench(benchmark::State& state, int32_t nPattern) {
    DemoPrbsGeneratorStart(&s_prbsGenerator, nPattern, DemoPrbsTimeslotsFor(2, 1));
    for (auto _ : state) {
        DemoPrbsFill(&s_prbsGenerator, s_bufA, kBufferBytes);
        benchmark::DoNotOptimize(s_bufA);
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
void BM_PrbsFill15(benchmark::State& state) { DemoPrbsFillBench(state, kPrbsPattern15); }
BENCHMARK(BM_PrbsFill15);
void BM_PrbsFill11(benchmark::State& state) { DemoPrbsFillBench(state, kPrbsPattern11); }
BENCHMARK(BM_PrbsFill11);

void BM_FillCountingPattern(benchmark::State& state) {
    for (auto _ : state) {
        DemoFillCountingPattern(s_bufA);
        benchmark::DoNotOptimize(s_bufA);
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_FillCountingPattern);

void BM_FillFixedValue(benchmark::State& state) {
    uint32_t nValue = 0x12345678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nValue);
        DemoFillFixedValue(s_bufA, nValue);
        benchmark::DoNotOptimize(s_bufA);
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_FillFixedValue);

void BM_FillGammaPattern(benchmark::State& state) {
    uint8_t pattern[kFrameBytes];
    for (int32_t i = 0; i < kFrameBytes; ++i) pattern[i] = static_cast<uint8_t>(i);
    for (auto _ : state) {
        DemoFillGammaPattern(s_bufA, pattern);
        benchmark::DoNotOptimize(s_bufA);
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_FillGammaPattern);

// The 128 file bytes of one buffer placed one per frame in a single timeslot.
void BM_ScatterSingleTs(benchmark::State& state) {
    uint8_t side[kBufferFrames];
    for (int32_t j = 0; j < kBufferFrames; ++j) side[j] = static_cast<uint8_t>(j);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DemoScatterSingleTs(s_bufA, kBenchSingleTs, side, kBufferFrames));
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_ScatterSingleTs);

// One byte per frame of a received buffer gathered for the single-timeslot receive file.
void BM_GatherSingleTs(benchmark::State& state) {
    std::memset(s_bufA, 0x3C, sizeof(s_bufA));
    uint8_t side[kBufferFrames];
    for (auto _ : state) {
        benchmark::DoNotOptimize(DemoGatherSingleTs(s_bufA, kBufferBytes, kBenchSingleTs, side));
        benchmark::DoNotOptimize(side);
        benchmark::ClobberMemory();
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_GatherSingleTs);

// The frame reference check of a buffer whose id rose by exactly its 128 frames (nothing printed).
void BM_FrameRefContinuity(benchmark::State& state) {
    uint64_t nPrev = 1000;
    for (auto _ : state) {
        const uint64_t nThis = nPrev + kBufferFrames;
        DemoCheckFrameRefContinuity(0, nPrev, nThis, kBufferBytes);
        nPrev = nThis;
        benchmark::DoNotOptimize(nPrev);
    }
    DemoBenchCount(state);
}
BENCHMARK(BM_FrameRefContinuity);

// Everything the receiver does with a buffer once the driver returned it, gamma test on, no file.
void BM_ReceiverHandleBufferGamma(benchmark::State& state) {
    DemoPatternTestsInstall();   // as the program at start-up: the step reaches the gamma checker
    DemoGammaPair();
    uint8_t* pBuffers[2] = {s_bufA, s_bufB};
    s_record.bGammaMode.store(1);
    s_record.nPrevFrameRefId = 0;
    uint64_t nId = 0;
    size_t n = 0;
    for (auto _ : state) {
        nId += kBufferFrames;
        DemoReceiverHandleBuffer(0, &s_record, pBuffers[n++ & 1], kBufferBytes, nId, 0);
        benchmark::ClobberMemory();
    }
    s_record.bGammaMode.store(0);
    if (!DemoNoGammaErrors()) state.SkipWithError("in-step buffers counted errors");
    DemoBenchCount(state);
}
BENCHMARK(BM_ReceiverHandleBufferGamma);

}  // namespace
