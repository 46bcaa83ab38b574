// The whole program under the X server: started on the sample data with an "@config" fixture in a
// fresh home, ended as a player ends it, through the normal shutdown with status 0.
#include "tests/app/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        n++;
    return n;
}

// What every normal end leaves: the riders freed in order, "@config" written again in full.
void expect_normal_shutdown(const ProgramRun &run)
{
    std::string log = run.log();
    size_t freeing = log.find("Deallocating bikes\n"), freed = log.find("Finished deallocating bikes\n");
    EXPECT_NE(freeing, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_NE(freed, std::string::npos);
    EXPECT_LT(freeing, freed);
    std::string config = run.file(run.home + "config");
    EXPECT_NE(config, program_config_fixture());
    EXPECT_NE(config.find("video_mode=Windowed\n"), std::string::npos) << config;
    EXPECT_NE(config.find("xres=1024\n"), std::string::npos);
    EXPECT_NE(config.find("throttle_key="), std::string::npos);
}

// The positions the log's running order at the end says the rider of a slot passed; -1 when absent.
int positions_passed_at_end(const std::string &log, int slot)
{
    std::string key = ": rider " + std::to_string(slot) + ", ";
    size_t at = log.find(key);
    return at == std::string::npos ? -1 : atoi(log.c_str() + at + key.size());
}

TEST(Program, APracticeRaceEndsBySigtermThroughTheNormalShutdown)
{
    ProgramRun run("sigterm");
    ASSERT_TRUE(run.start({"--track", "practice", "--debug", "--password", "hunter2", "--record-audio", "a.raw"}));
    // Two seconds of racing (1380 bytes of audio a tick).
    ASSERT_TRUE(run.wait_for_bytes("a.raw", 256 * 1380, 120000)) << run.file("stderr") << run.log();
    run.terminate();
    EXPECT_EQ(run.wait_end(60000), 0) << run.file("stderr");
    EXPECT_TRUE(run.log_has("Start-up took"));
    expect_normal_shutdown(run);
    // The command line is not logged: it may hold a password.
    EXPECT_EQ(run.log().find("hunter2"), std::string::npos);
    EXPECT_EQ(count_of(run.log(), "Deallocating bikes\n"), 2); // the race start's, then the shutdown's
    // Two seconds in, the gate has not dropped: the computer rider in slot 0 has passed nothing.
    EXPECT_EQ(positions_passed_at_end(run.log(), 0), 0) << run.log();
}

TEST(Program, ThePracticeRacesComputerRiderRidesThroughTheTimingGates)
{
    ProgramRun run("practice");
    ASSERT_TRUE(run.start({"--track", "practice", "--debug", "--record-audio", "a.raw"}));
    // The gate drop at 14 s, then half a minute of riding.
    ASSERT_TRUE(run.wait_for_bytes("a.raw", (1792 + 30 * 128) * 1380, 300000)) << run.file("stderr");
    run.terminate();
    ASSERT_EQ(run.wait_end(60000), 0) << run.file("stderr");
    expect_normal_shutdown(run);
    EXPECT_GE(positions_passed_at_end(run.log(), 0), 2) << run.log();
}

TEST(Program, TheTitleScreenEndsByTheWindowsCloseButtonOrSigint)
{
    for (bool close_button : {true, false}) {
        SCOPED_TRACE(close_button ? "close button" : "SIGINT");
        ProgramRun run(close_button ? "close" : "sigint");
        ASSERT_TRUE(run.start({"--debug"}));
        ASSERT_TRUE(run.wait_for_window(60000)) << run.status << run.file("stderr") << run.log();
        if (close_button)
            ASSERT_TRUE(run.close_window());
        else
            kill(run.pid, SIGINT);
        EXPECT_EQ(run.wait_end(60000), 0) << run.file("stderr");
        expect_normal_shutdown(run);
    }
}

} // namespace

namespace {

// The raw PPM pictures of a video stream: each "P6\n<w> <h>\n255\n" and w x h x 3 bytes.
struct Ppm {
    int w, h;
    std::string pixels;
};
bool read_ppm_stream(const std::string &bytes, std::vector<Ppm> *frames)
{
    size_t at = 0;
    while (at < bytes.size()) {
        int w = 0, h = 0, n = 0;
        if (sscanf(bytes.c_str() + at, "P6\n%d %d\n255\n%n", &w, &h, &n) != 2 || n == 0 || w <= 0 || h <= 0)
            return false;
        size_t size = (size_t)w * (size_t)h * 3;
        if (at + (size_t)n + size > bytes.size())
            return false; // a frame cut short
        frames->push_back(Ppm{w, h, bytes.substr(at + (size_t)n, size)});
        at += (size_t)n + size;
    }
    return true;
}

TEST(Program, CapturesWholeVideoFramesAndOneTicksAudioEachTick)
{
    ProgramRun run("capture");
    ASSERT_TRUE(run.start({"--track", "practice", "--lock-fps", "128", "--record-video", "--record-audio", "a.raw"}));
    ASSERT_TRUE(run.wait_for_bytes("a.raw", 24 * 1380, 120000)) << run.file("stderr");
    run.terminate();
    ASSERT_EQ(run.wait_end(60000), 0) << run.file("stderr");
    std::vector<Ppm> frames;
    ASSERT_TRUE(read_ppm_stream(run.file("stdout"), &frames));
    std::string audio = run.file("a.raw");
    ASSERT_EQ(audio.size() % 1380, 0u);
    size_t ticks = audio.size() / 1380;
    ASSERT_GE(frames.size(), 24u);
    // One tick a frame: a frame is drawn before its tick, and the last one may have had none.
    EXPECT_GE(ticks + 1, frames.size());
    EXPECT_LE(ticks, frames.size() + 1);
    for (const Ppm &f : frames) {
        EXPECT_EQ(f.w, 1024);
        EXPECT_EQ(f.h, 768);
    }
    // The pictures are the race's: the first-person view from the start gate, sky above the ground,
    // far from one cleared colour.
    const Ppm &last = frames.back();
    auto band = [&](int y0, int y1, int channel) {
        double sum = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < last.w; x++)
                sum += (unsigned char)last.pixels[((size_t)y * last.w + x) * 3 + channel];
        return sum / ((double)(y1 - y0) * last.w);
    };
    EXPECT_GT(band(0, 64, 2), band(0, 64, 0) + 30) << "the sky is blue";
    EXPECT_LT(band(last.h - 64, last.h, 2), band(last.h - 64, last.h, 0)) << "the ground is not";
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < last.pixels.size(); i += 3)
        colours.insert((uint32_t)(unsigned char)last.pixels[i] << 16 | (uint32_t)(unsigned char)last.pixels[i + 1] << 8 |
                       (unsigned char)last.pixels[i + 2]);
    EXPECT_GT(colours.size(), 1000u);
    // The audio is 8-bit unsigned stereo: silence is 128.
    EXPECT_NE(audio.find_first_not_of('\0'), std::string::npos);
}

TEST(Program, AVideoPipeThatClosesEndsTheCaptureNotTheProgram)
{
    ProgramRun run("pipe");
    run.stdout_pipe_closed = true;
    ASSERT_TRUE(run.start({"--track", "practice", "--record-video", "--record-audio", "a.raw"}));
    ASSERT_TRUE(run.wait_for_bytes("a.raw", 64 * 1380, 120000)) << run.status << run.file("stderr");
    run.terminate();
    ASSERT_EQ(run.wait_end(60000), 0) << run.file("stderr");
    EXPECT_TRUE(run.log_has("Video capture stopped: Broken pipe")) << run.log();
    expect_normal_shutdown(run);
}

} // namespace
