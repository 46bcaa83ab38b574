// Engine sound synthesis and placement, through the readback driver: how many samples each call
// makes, the cell weights and voice starts of a new engine cycle, the cycle rate's bounds, the echo
// taps' reads of the ring, the Doppler rate, volume and pan, the byte map, values that are not
// finite, and a golden checksum of three calls.
#include "tests/render/engine_fixture.h"

#include "core/globals.h"
#include "platform/wexl_audio.h"
#include "gfx/render_stats.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const float k_nan = std::numeric_limits<float>::quiet_NaN();
const float k_inf = std::numeric_limits<float>::infinity();

struct EngineSynthTest : ::testing::Test {
    WexlAudio *audio = nullptr;
    OwnedEngineSound sound;
    EngineSound *es = sound.es;

    void SetUp() override
    {
        audio = wexl_audio_open_readback(nullptr, ENGINE_SAMPLE_RATE, 735);
        ASSERT_NE(audio, nullptr);
        g_audio = audio;
        g_listener = Listener{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
        setup_engine_sound(es, nullptr, nullptr);
        ASSERT_NE(es->sound, nullptr);
    }
    void TearDown() override
    {
        wexl_audio_close(audio);
        g_audio = nullptr;
        engine_sound_free_tables();
    }
    // Plays on a table of its own with bias 0 and scale 1, the engine already at rpm.
    void use_table(const SoundTable *t, float rpm, float min_rpm = 1000)
    {
        es->params.table = const_cast<SoundTable *>(t);
        es->params.min_rpm = min_rpm;
        es->previous_rpm = rpm;
        for (EngineLoopVoice &v : es->voices)
            v = EngineLoopVoice{t->cells[0].samples, 0, 0, 0, (uint32_t)(t->cells[0].sample_count - 1) * 1024u};
    }
    // Runs single samples until an engine cycle starts; false when none does within a second.
    bool next_cycle(float rpm, float torque)
    {
        uint32_t m = es->cycle_count;
        for (int i = 0; i < ENGINE_SAMPLE_RATE && es->cycle_count == m; i++)
            engine_synthesise(es, rpm, torque, 1);
        return es->cycle_count != m;
    }
    bool ring_within(float bound) const
    {
        for (float x : es->ring)
            if (!(x >= -bound && x <= bound))
                return false;
        return true;
    }
};

TEST_F(EngineSynthTest, WritesUpToATenthOfASecondAheadAndAtMost8820ACall)
{
    FakeBike bike(engine_test_model("450f"));
    bike.run(6000, 0.5f);
    // Set-up leaves the write position 11025 behind the target of 4410 ahead of play (mod 32768).
    const int expected[] = {19845, 28665, 4410, 4410};
    for (int w : expected) {
        update_engine_sound(bike.bike, es, 0, 1);
        EXPECT_EQ(es->write_position, w);
    }
    EXPECT_EQ(es->previous_rpm, 6000);
    // The play position has not moved: nothing is made, and the last rpm is not taken.
    std::vector<float> before(es->ring, es->ring + ENGINE_RING);
    bike.run(9000, 0.5f);
    update_engine_sound(bike.bike, es, 0, 1);
    EXPECT_EQ(es->write_position, 4410);
    EXPECT_EQ(es->previous_rpm, 6000);
    EXPECT_EQ(memcmp(before.data(), es->ring, sizeof es->ring), 0);
    // One frame of play: its samples, written by the third call, are heard; the next call makes 735.
    const uint8_t *frame = wexl_audio_render(audio);
    ASSERT_NE(frame, nullptr);
    int heard = 0;
    for (int i = 0; i < 735 * 2; i++)
        heard += frame[i] != 128;
    EXPECT_GT(heard, 100);
    EXPECT_EQ(wexl_sound_position(es->sound), 735);
    update_engine_sound(bike.bike, es, 0, 1);
    EXPECT_EQ(es->write_position, 4410 + 735);
    EXPECT_EQ(es->previous_rpm, 9000);
}

// A slot set up again gives back the sound it held (the leak check sees one left behind); slots
// outside the table are ignored.
TEST_F(EngineSynthTest, SlotsTakeTheirSoundsAndGiveThemBack)
{
    FakeBike bike(engine_test_model("250f"));
    engine_sound_setup_slot(7, bike.bike, nullptr);
    engine_sound_setup_slot(7, bike.bike, nullptr);
    EngineSound *slot = &g_engine_sounds[7];
    ASSERT_NE(slot->sound, nullptr);
    EXPECT_EQ(slot->params.firings, 0.5f);
    bike.run(5000, 1);
    update_engine_sound(bike.bike, slot, 7, 1);
    EXPECT_EQ(slot->write_position, 19845);
    engine_sound_free_slot(7);
    EXPECT_EQ(slot->sound, nullptr);
    update_engine_sound(bike.bike, slot, 7, 1);
    EXPECT_EQ(slot->write_position, 19845) << "a slot without a sound is not updated";
    engine_sound_setup_slot(-1, bike.bike, nullptr);
    engine_sound_setup_slot(ENGINE_SLOTS, bike.bike, nullptr);
    engine_sound_free_slot(ENGINE_SLOTS);
}

TEST_F(EngineSynthTest, NewCycleWeighsTheFourCellsAroundRpmAndLoad)
{
    // The built-in table (one row; the quarter wave at load 0, the full wave at 1) and a 2 x 2 table
    // over 1000 and 3000 rpm. The load runs from torque -2.5 to 2.5.
    const EngineParams *four = engine_builtin_block(ENGINE_BLOCK_FOUR_STROKE);
    std::vector<float> wave(100, 0.25f);
    MemoryTable square({1000, 3000}, {0, 1}, wave.data(), (int)wave.size(), 1);
    struct Case {
        const char *what;
        const SoundTable *table;
        float rpm, torque;
        float weights[4];
        int cells[4];
    };
    const Case cases[] = {
        {"built-in table, load 0.25", four->table, 6000, -1.25f, {0, 0.75f, 0, 0.25f}, {0, 0, 1, 1}},
        {"built-in table, load above 1", four->table, 6000, 40, {0, 0, 0, 1}, {1, 1, 1, 1}},
        {"between rows and columns", &square.table, 2500, -1.25f, {0.1875f, 0.5625f, 0.0625f, 0.1875f}, {0, 2, 1, 3}},
        {"above the last row", &square.table, 8000, 2.5f, {0, 0, 0, 1}, {3, 3, 3, 3}},
        {"below the first row", &square.table, 500, -2.5f, {0, 1, 0, 0}, {0, 0, 1, 1}},
        {"load not a number", &square.table, 3000, k_nan, {0, 1, 0, 0}, {2, 2, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        use_table(c.table, c.rpm, 400);
        ASSERT_TRUE(next_cycle(c.rpm, c.torque));
        for (int v = 0; v < 4; v++) {
            EXPECT_FLOAT_EQ(es->voices[v].weight, c.weights[v]) << v;
            EXPECT_EQ(es->voices[v].samples, c.table->cells[c.cells[v]].samples) << v;
        }
    }
}

TEST_F(EngineSynthTest, VoicesStartAtTheRemappedCycleAndStepAtTheCycleRate)
{
    // Three cycles of 100 samples, played in the order 2, 0, 2, 0, ...; at 1200 rpm a four-stroke
    // makes 10 cycles a second, so a voice steps 100 samples in 4410.
    std::vector<float> samples(300, 0.5f);
    int remap[2] = {2, 0};
    MemoryTable t({0}, {0}, samples.data(), 300, 3);
    t.cells[0].remap = remap;
    t.cells[0].remap_count = 2;
    use_table(&t.table, 1200);
    for (int k = 1; k <= 4; k++) {
        ASSERT_TRUE(next_cycle(1200, 0));
        EXPECT_EQ(es->cycle_count, (uint32_t)k);
        uint32_t want = (uint32_t)remap[k % 2] * 100 * 1024;
        for (const EngineLoopVoice &v : es->voices) {
            EXPECT_EQ(v.position, want) << k;
            EXPECT_EQ(v.step, (uint32_t)(10.0f / 44100 * 100 * 1024)) << k;
        }
    }
    EXPECT_FLOAT_EQ(es->cycle_rate, 10);
}

TEST_F(EngineSynthTest, CycleRateStaysWithinItsBounds)
{
    struct Case {
        float rpm, min_rpm, firings, rate;
    };
    const Case cases[] = {
        {500, 100, 0.5f, 5},       // 4.17 cycles a second is raised to 5
        {6000, 1000, 0.5f, 50},
        {6000, 1000, 1.0f, 100},
        {500, 1000, 0.5f, 1000 * 0.5f / 60}, // the minimum rpm
        {1e9f, 1000, 0.5f, 4410},
        {k_nan, 1000, 0.5f, 1000 * 0.5f / 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rpm);
        setup_engine_sound(es, nullptr, nullptr);
        es->params.min_rpm = c.min_rpm;
        es->params.firings = c.firings;
        es->previous_rpm = c.rpm;
        ASSERT_TRUE(next_cycle(c.rpm, 0));
        EXPECT_FLOAT_EQ(es->cycle_rate, c.rate);
    }
}

TEST_F(EngineSynthTest, EchoTapsReadTheRingAsFarBackAsTheLongestPipe)
{
    // Silent voices; tap 0 alone, from a pipe longer than the ring allows: 32767 samples back.
    std::vector<float> zeros(64, 0.0f);
    MemoryTable quiet({0}, {0}, zeros.data(), 64, 1);
    for (int w : {0, 12345, 32767}) {
        SCOPED_TRACE(w);
        setup_engine_sound(es, nullptr, nullptr);
        use_table(&quiet.table, 3000);
        set_pipe_taps(&es->params, 0, 0, 0, 0, 15);
        set_pipe_taps(&es->params, 10000, 0, 0.5, 0, 0);
        ASSERT_EQ(es->params.tap_offsets[0], 1);
        es->write_position = w;
        es->ring[(w + 1) & ENGINE_RING_MASK] = 1;
        engine_synthesise(es, 3000, 0, 1);
        EXPECT_EQ(es->ring[w], 0.5f);
    }
}

TEST_F(EngineSynthTest, VoiceReadsStayWithinTheirCell)
{
    // One cycle of 4410 samples at 5 cycles a second (600 rpm): the voice steps 512/1024 of a sample
    // and the phase step's rounding makes most cycles 8821 samples long, one more than 8820, so the
    // last sample of such a cycle would be read one past the data without the clamp.
    std::vector<float> cell(4410);
    for (size_t i = 0; i < cell.size(); i++)
        cell[i] = (float)i / 4410;
    MemoryTable t({0}, {0}, cell.data(), (int)cell.size(), 1);
    use_table(&t.table, 600, 100);
    for (int i = 0; i < 3 * 8821; i++) {
        engine_synthesise(es, 600, 0, 1);
        for (const EngineLoopVoice &v : es->voices)
            ASSERT_LE(v.position, v.limit) << i;
    }
    EXPECT_GE(es->cycle_count, 2u);
    EXPECT_EQ(es->voices[0].step, 512u);
}

TEST_F(EngineSynthTest, NothingThatIsNotFiniteReachesTheBytes)
{
    struct Case {
        const char *what;
        float rpm, torque, bias, gain;
    };
    const Case cases[] = {
        {"rpm not a number", k_nan, 0, 0, -0.05f},
        {"torque not a number", 6000, k_nan, 0, -0.05f},
        {"infinite rpm", k_inf, k_inf, 0, -0.05f},
        {"huge bias", 6000, 0, 1e30f, -0.05f},
        {"echo that overflows", 6000, 2.5f, 0, 3e38f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setup_engine_sound(es, nullptr, nullptr);
        es->params.bias[0] = c.bias;
        for (int k = 0; k < ENGINE_TAPS; k++)
            es->params.tap_gains[k] = k % 2 ? c.gain : -c.gain;
        for (int call = 0; call < 8; call++)
            engine_synthesise(es, c.rpm, c.torque, ENGINE_MAX_SAMPLES_PER_CALL);
        EXPECT_TRUE(ring_within(16));
        EXPECT_TRUE(es->cycle_rate >= 5 && es->cycle_rate <= 4410) << es->cycle_rate;
        for (const EngineLoopVoice &v : es->voices)
            EXPECT_TRUE(v.position <= v.limit && std::isfinite(v.weight));
    }
}

TEST(EngineBytes, RingValuesMapOntoBytes)
{
    struct Case {
        float x;
        int byte;
    };
    const Case cases[] = {{-16, 0}, {-1, 0},     {-0.5f, 64},  {0, 127},   {0.0039f, 127}, {0.5f, 191},
                          {1, 254}, {1.01f, 255}, {16, 255},   {k_nan, 0}, {-k_inf, 0},    {k_inf, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(engine_sample_byte(c.x), c.byte) << c.x;
}

TEST(EnginePlacement, DopplerVolumeAndPan)
{
    const double c = 1140.63, half = 570.315;
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}; // a quarter turn about y: right is -z
    struct Case {
        const char *what;
        double position[3], velocity[3];
        float listener_velocity[3];
        const float *orientation;
        float gain;
        int rate, volume, pan;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"coming at half the speed of sound", {0, 0, -100}, {0, 0, half}, {0, 0, 0}, nullptr, 1, 88200, 10699, 0},
        {"going at half the speed of sound", {0, 0, -100}, {0, 0, -half}, {0, 0, 0}, nullptr, 1, 29400, 10699, 0},
        {"listener coming", {0, 0, -100}, {0, 0, 0}, {0, 0, (float)-half}, nullptr, 1, 66150, 10699, 0},
        {"at the speed of sound", {0, 0, -100}, {0, 0, c}, {0, 0, 0}, nullptr, 1, 5512, 10699, 0},
        {"past 7/8 of the speed of sound", {0, 0, -100}, {0, 0, 0.9 * c}, {0, 0, 0}, nullptr, 1, 5512, 10699, 0},
        {"going much faster than sound", {0, 0, -100}, {0, 0, -1e9}, {0, 0, 0}, nullptr, 1, 100, 10699, 0},
        {"49 ft", {0, 0, -49}, {0, 0, 0}, {0, 0, 0}, nullptr, 1, 44100, 16383, 0},
        {"1 ft", {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, nullptr, 1, 44100, 32767, 0},
        {"at the ear", {0, 0, 0}, {0, 0, 50}, {0, 0, 0}, nullptr, 1, 44100, 32767, 0},
        {"half gain", {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, nullptr, 0.5f, 44100, 16383, 0},
        {"gain not a number", {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, nullptr, k_nan, 44100, 0, 0},
        {"on the right", {10, 0, 0}, {0, 0, 0}, {0, 0, 0}, nullptr, 1, 44100, 27593, 32767},
        {"on the left", {-10, 0, 0}, {0, 0, 0}, {0, 0, 0}, nullptr, 1, 44100, 27593, -32767},
        {"ahead of a turned listener, on its right", {0, 0, -10}, {0, 0, 0}, {0, 0, 0}, turned, 1, 44100, 27593, 32767},
        {"position not a number", {nan, 0, 0}, {0, 0, 0}, {0, 0, 0}, nullptr, 1, 44100, 0, 0},
        {"speed not a number", {0, 0, -49}, {nan, 0, 0}, {0, 0, 0}, nullptr, 1, 44100, 16383, 0},
    };
    for (const Case &k : cases) {
        Listener l{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
        if (k.orientation)
            memcpy(l.orientation, k.orientation, sizeof l.orientation);
        memcpy(l.velocity, k.listener_velocity, sizeof l.velocity);
        EnginePlacement p = engine_placement(k.position, k.velocity, &l, k.gain);
        EXPECT_EQ(p.rate, k.rate) << k.what;
        EXPECT_EQ(p.volume, k.volume) << k.what;
        EXPECT_EQ(p.pan, k.pan) << k.what;
    }
}

// The sound of a bike heard from its left comes out of the right channel.
TEST_F(EngineSynthTest, BikeOnTheRightIsHeardOnTheRight)
{
    FakeBike bike(engine_test_model("250"));
    bike.run(7000, 1);
    g_listener.position[0] = -10;
    double left = 0, right = 0;
    for (int frame = 0; frame < 30; frame++) {
        update_engine_sound(bike.bike, es, 0, 1);
        const uint8_t *out = wexl_audio_render(audio);
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < 735; i++) {
            left += std::fabs(out[2 * i] - 128.0);
            right += std::fabs(out[2 * i + 1] - 128.0);
        }
    }
    EXPECT_GT(right, 0);
    EXPECT_EQ(left, 0);
}

// Three calls with a frame of play between them give these bytes in the ring and this last frame.
TEST_F(EngineSynthTest, GoldenChecksumOfThreeCalls)
{
    FakeBike bike(engine_test_model("450f"));
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const uint8_t *bytes, int n) {
        for (int i = 0; i < n; i++)
            hash = (hash ^ bytes[i]) * 16777619u;
    };
    const float rpms[3] = {3000, 5200, 8400};
    const uint8_t *frame = nullptr;
    for (float rpm : rpms) {
        bike.run(rpm, rpm / 9000);
        update_engine_sound(bike.bike, es, 0, 0.8f);
        frame = wexl_audio_render(audio);
        ASSERT_NE(frame, nullptr);
    }
    uint8_t bytes[ENGINE_RING];
    for (int i = 0; i < ENGINE_RING; i++)
        bytes[i] = engine_sample_byte(es->ring[i]);
    mix(bytes, ENGINE_RING);
    mix(frame, 735 * 2);
    EXPECT_EQ(hash, 3636091508u);
    EXPECT_EQ(es->write_position, 4717);
}

} // namespace
