// The engine's lines are taken off standard output and kept; every other
// line written meanwhile (another thread's) still reaches standard output,
// whole and in order; captures from several threads take turns.
#include "tracking/engine_output_capture.hpp"

#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vantrel_host;

namespace {

// Runs body with fd 1 pointed at a file; returns what reached it.
template <class Body>
std::string stdout_of(Body body) {
    const std::string path = scratch_file("stdout.txt");
    // Flushed first, so text buffered before the swap goes to the real standard output and not
    // into the file.
    std::fflush(stdout);
    // The duplicate keeps the original standard output to put back afterwards.
    const int saved = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    // fd 1 still points at the file after this descriptor is closed.
    close(file);
    body();
    // Flushed again before restoring, so everything printf buffered inside body lands in the file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The second test relies on the engine line starting with "main" to prove none of it leaks out.
const char* const engine_line = "main 95, 30,  490,  1.2345, -0.5000\n";
const char* const point_line = "    point: 0,  coord:  1.000,  2.000, 0.000, 1.000, 3.000\n";

} // namespace

TEST(EngineOutputCapture, KeepsTheEngineLinesAndPassesOnTheRest) {
    struct Case {
        std::vector<std::string> printed;
        std::string engine, passed_on;
        int lines;
    };
    // In the third case the point line is kept along with the engine line and both are counted,
    // while the other lines are passed on in order; a line without a newline is passed on and
    // counts zero.
    const std::vector<Case> cases = {
        {{}, "", "", 0},
        {{engine_line, engine_line}, std::string(engine_line) + engine_line, "", 2},
        {{"mine 1\n", engine_line, point_line, "mine 2\n"}, std::string(engine_line) + point_line,
         "mine 1\nmine 2\n", 2},
        {{"no newline at the end"}, "", "no newline at the end", 0},
    };
    for (const Case& c : cases) {
        EngineOutput got;
        // "before" and "after" lie outside the capture, so they must frame the passed-on text
        // exactly.
        const std::string out = stdout_of([&] {
            std::printf("before\n");
            EngineOutputCapture capture;
            for (const std::string& s : c.printed) std::printf("%s", s.c_str());
            got = capture.finish();
            std::printf("after\n");
        });
        EXPECT_EQ(got.text, c.engine);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(out, "before\n" + c.passed_on + "after\n");
    }
}

TEST(EngineOutputCapture, ThreadsTakeTurnsAndLoseNoLine) {
    // 4 threads of 50 rounds, each capture expecting its own 3 lines: 150 per thread, and each
    // slot of counted is written by its own thread only.
    constexpr int threads = 4, rounds = 50, lines = 3;
    std::vector<int> counted(threads, 0);
    const std::string out = stdout_of([&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&counted, t] {
                for (int r = 0; r < rounds; ++r) {
                    EngineOutputCapture capture;
                    for (int k = 0; k < lines; ++k) std::printf("%s", engine_line);
                    counted[t] += capture.finish().lines;
                    // Printed after finish, so it must reach standard output; all 200 of these
                    // lines are looked for below.
                    std::printf("thread %d round %d\n", t, r);  // outside any capture of its own
                }
            });
        for (std::thread& t : pool) t.join();
    });
    for (int t = 0; t < threads; ++t) EXPECT_EQ(counted[t], rounds * lines);
    EXPECT_EQ(out.find("main"), std::string::npos);
    for (int t = 0; t < threads; ++t)
        for (int r = 0; r < rounds; ++r)
            EXPECT_NE(out.find("thread " + std::to_string(t) + " round " + std::to_string(r) + "\n"),
                      std::string::npos);
}
