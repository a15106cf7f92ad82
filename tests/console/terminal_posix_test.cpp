// The program in a real terminal (a tmux pane): single keys without Enter, line prompts with backspace
// editing, and Ctrl-C, after which the terminal is back in its normal mode.
// SPDX-License-Identifier: MIT
#include <unistd.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/e2e.h"

namespace {

constexpr int kWaitMs = 60000;   // sanitizer builds start slowly

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command line and returns its standard output.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), pPipe)) > 0) out.append(buf, n);
    pclose(pPipe);
    return out;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The words of `stty -a` output, so that "echo" is told apart from "-echo" and "echoe".
std::vector<std::string> SttyWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == ';' || c == '\n' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

bool HasWord(const std::vector<std::string>& words, const std::string& word) {
    for (const std::string& w : words) {
        if (w == word) return true;
    }
    return false;
}

// A tmux server of our own (private socket), killed when the test ends whatever happens.
class TmuxServer {
public:
    TmuxServer() : m_socket("vornburst-term-" + std::to_string(getpid())) {}
    ~TmuxServer() { Run("kill-server 2>/dev/null"); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // The environment of an enclosing tmux must not lead the client to another server.
    std::string Run(const std::string& args) {
        return Capture("env -u TMUX tmux -L " + m_socket + " -f /dev/null " + args);
    }
    void Keys(const std::string& args) { Run("send-keys -t vorn " + args); }
    std::string Screen() { return Run("capture-pane -p -t vorn -S -3000"); }
    ::testing::AssertionResult WaitForScreen(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        std::string screen;
        while (std::chrono::steady_clock::now() < deadline) {
            screen = Screen();
            if (screen.find(text) != std::string::npos) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << "no \"" << text << "\" on the screen:\n" << screen;
    }

private:
    std::string m_socket;
};

::testing::AssertionResult WaitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (FileExists(path)) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << path << " did not appear";
}

}  // namespace

// ThreadSanitizer runs a signal's handler only once the thread the signal reached enters a call the
// sanitizer intercepts; in a program that waits for a key, that thread may wait where it does not look,
// and the Ctrl-C is never handled. The plain and the address-sanitizer builds run the test below.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

TEST(Terminal, KeysPromptsWithBackspaceAndCtrlCRestoreTheTerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    if (kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer defers the Ctrl-C handler of a waiting program";
    const std::string dir = MakeTempDir();
    // The shell keeps going after Ctrl-C (a trap, not an ignore, so the program still gets the signal)
    // and records what the program left behind: its status and the terminal's settings.
    WriteFileText(dir + "/run.sh", "cd " + Quote(dir) + " || exit 1\n"
                                   "trap : INT\n"
                                   "TZ=UTC " + Quote(VORN_PROGRAM_PATH) + " /TU 2>err.txt\n"
                                   "echo $? >status.tmp\n"
                                   "stty -a >stty.txt\n"
                                   "mv status.tmp status.txt\n");
    TmuxServer tmux;
    tmux.Run("new-session -d -s vorn -x 160 -y 50 " + Quote("sh " + Quote(dir + "/run.sh")));
    ASSERT_TRUE(tmux.WaitForScreen("Press 'h' for help"));

    // Single-key mode while the program runs.
    std::string tty = tmux.Run("display-message -p -t vorn '#{pane_tty}'");
    tty.erase(tty.find_last_not_of("\r\n") + 1);
    const std::vector<std::string> running = SttyWords(Capture("stty -a -F " + Quote(tty)));
    EXPECT_TRUE(HasWord(running, "-icanon")) << tty;
    EXPECT_TRUE(HasWord(running, "-echo")) << tty;

    // A key acts without Enter.
    tmux.Keys("h");
    ASSERT_TRUE(tmux.WaitForScreen("Key 'h' pressed"));
    ASSERT_TRUE(tmux.WaitForScreen(" U   Print Gamma Test Results (verbose form)"));

    // Line prompts: a wrong digit taken back with backspace, then Enter.
    tmux.Keys("'~'");
    ASSERT_TRUE(tmux.WaitForScreen("Enter milliseconds to sleep :"));
    tmux.Keys("1 BSpace 5 Enter");
    ASSERT_TRUE(tmux.WaitForScreen("Sleeping 5 milliseconds"));
    EXPECT_NE(std::string::npos, tmux.Screen().find("Enter milliseconds to sleep :5\n")) << tmux.Screen();
    tmux.Keys("N");
    // The screen capture drops blanks at the end of a line.
    ASSERT_TRUE(tmux.WaitForScreen("Enter queue notification value (1-32) [currently 16]:"));
    tmux.Keys("4 BSpace 2 0 Enter");
    ASSERT_TRUE(tmux.WaitForScreen("New queue notification value is 20"));

    tmux.Keys("C-c");
    ASSERT_TRUE(WaitForFile(dir + "/status.txt"));
    // The interrupt ends the program in order: the summary, the shutdown, status 1.
    EXPECT_EQ("1\n", ReadFileText(dir + "/status.txt")) << "ended by the interrupt";
    EXPECT_NE(std::string::npos, ReadFileText(dir + "/VornBurstEx.log").find("Verdict: ABORTED: SIGINT ended the program\n"));
    const std::vector<std::string> after = SttyWords(ReadFileText(dir + "/stty.txt"));
    EXPECT_TRUE(HasWord(after, "icanon")) << ReadFileText(dir + "/stty.txt");
    EXPECT_TRUE(HasWord(after, "echo")) << ReadFileText(dir + "/stty.txt");
    const std::string err = ReadFileText(dir + "/err.txt");
    for (const char* pszMarker : {"Sanitizer", "runtime error:"}) {
        EXPECT_EQ(std::string::npos, err.find(pszMarker)) << err;
    }
}

// Ctrl-Z and fg in a job-control shell: the stopped program leaves the terminal in its normal mode and
// takes single keys again when it goes on. Extended keys are one key each that runs no command: Down
// (ESC [ B) is not 'B', and at a file-name prompt Left puts nothing into the name.
TEST(Terminal, StopAndResumeKeepSingleKeysAndExtendedKeysRunNoCommand) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not installed";
    const std::string dir = MakeTempDir();
    TmuxServer tmux;
    // Without line editing the shell reads its commands in the terminal's normal mode.
    tmux.Run("new-session -d -s vorn -x 160 -y 50 " + Quote("env PS1='$ ' bash --norc --noprofile --noediting -i"));
    tmux.Keys(Quote("cd " + Quote(dir)) + " Enter");
    tmux.Keys(Quote("TZ=UTC " + Quote(VORN_PROGRAM_PATH) + " /TU 2>err.txt") + " Enter");
    ASSERT_TRUE(tmux.WaitForScreen("Press 'h' for help"));
    std::string tty = tmux.Run("display-message -p -t vorn '#{pane_tty}'");
    tty.erase(tty.find_last_not_of("\r\n") + 1);

    // Stopped: the terminal is in its normal mode. (bash also puts back its own modes when a job stops;
    // the program restores them itself for shells that do not.)
    tmux.Keys("C-z");
    ASSERT_TRUE(tmux.WaitForScreen("Stopped"));
    const std::vector<std::string> stopped = SttyWords(Capture("stty -a -F " + Quote(tty)));
    EXPECT_TRUE(HasWord(stopped, "icanon")) << tty;
    EXPECT_TRUE(HasWord(stopped, "echo")) << tty;

    // Going on: single keys again, a key acts without Enter.
    tmux.Keys("fg Enter");
    tmux.Keys("h");
    ASSERT_TRUE(tmux.WaitForScreen("Key 'h' pressed"));
    const std::vector<std::string> resumed = SttyWords(Capture("stty -a -F " + Quote(tty)));
    EXPECT_TRUE(HasWord(resumed, "-icanon")) << tty;
    EXPECT_TRUE(HasWord(resumed, "-echo")) << tty;

    // Down and Right: one unknown key each, never 'B' (dump loop) or 'C' (TSS).
    tmux.Keys("Down Right");
    tmux.Keys("'?'");
    ASSERT_TRUE(tmux.WaitForScreen("Key '?' pressed"));
    std::string screen = tmux.Screen();
    EXPECT_EQ(2u, CountOccurrences(screen, "Key 0x1B pressed\nUnknown command. Press '?' for help, 'q' to quit"))
        << screen;
    EXPECT_EQ(std::string::npos, screen.find("Key 'B' pressed")) << screen;
    EXPECT_EQ(std::string::npos, screen.find("Key 'C' pressed")) << screen;
    EXPECT_EQ(std::string::npos, screen.find("Key '['")) << screen;

    // At the file-name prompt Left is ignored: the file gets the name typed.
    tmux.Keys("R");
    ASSERT_TRUE(tmux.WaitForScreen("Please enter file to receive:"));
    tmux.Keys("Left x . b i n Enter");
    ASSERT_TRUE(tmux.WaitForScreen("to receive to file (-1=All) [-1]:"));
    tmux.Keys("- 1 Enter a q");
    ASSERT_TRUE(tmux.WaitForScreen("Exiting..."));
    tmux.Keys(Quote("echo $? >status.txt") + " Enter");
    ASSERT_TRUE(WaitForFile(dir + "/status.txt"));
    EXPECT_EQ("0\n", ReadFileText(dir + "/status.txt"));
    EXPECT_TRUE(FileExists(dir + "/x.bin"));
    EXPECT_EQ(std::string::npos, tmux.Screen().find("[Dx.bin")) << tmux.Screen();
    const std::string err = ReadFileText(dir + "/err.txt");
    for (const char* pszMarker : {"Sanitizer", "runtime error:"}) {
        EXPECT_EQ(std::string::npos, err.find(pszMarker)) << err;
    }
}
