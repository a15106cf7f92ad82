// The machine's price of a wake-up: one thread that sleeps until its next moment and wakes RATE times a
// second for SECONDS seconds, doing nothing else, then prints its CPU use (getrusage of the process).
// The line-rate script runs it at the rate the program's threads woke, as the floor under its figure.
// SPDX-License-Identifier: MIT
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vornburst_wake_cost RATE SECONDS\n");
        return 2;
    }
    const double dRate = std::strtod(argv[1], nullptr);
    const double dSeconds = std::strtod(argv[2], nullptr);
    if (!(dRate > 0 && dRate <= 100000 && dSeconds > 0 && dSeconds <= 3600)) {
        std::fprintf(stderr, "vornburst_wake_cost: RATE 1-100000, SECONDS 1-3600\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / dRate));
    const long nWakes = static_cast<long>(dRate * dSeconds);
    const Clock::time_point tStart = Clock::now();
    Clock::time_point tNext = tStart;
    for (long i = 0; i < nWakes; ++i) {
        tNext += period;
        std::this_thread::sleep_until(tNext);
    }
    const double dWall = std::chrono::duration<double>(Clock::now() - tStart).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double dCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("wake-up reference: %ld wake-ups in %.3f s (%.0f a second), doing nothing: CPU %.3f%% of one core, "
                "%.1f us a wake-up\n",
                nWakes, dWall, static_cast<double>(nWakes) / dWall, 100.0 * dCpu / dWall,
                1e6 * dCpu / static_cast<double>(nWakes));
    return 0;
}
