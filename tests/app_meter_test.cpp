// The whole app, end to end: the standalone Pexal under Xvfb with openbox,
// audio coming in through ALSA from a test signal paced in real time by a
// JACK server on the dummy driver. The needle and the clip lamp are judged
// from screenshots of the real window.
#include "dial_reference.h"
#include "e2e_support.h"
#include "gl_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace dial_reference;
using namespace e2e;

namespace
{
    struct app_meter : ::testing::Test, session
    {
        app_meter() : session ("app_meter")
        {
            // Only this run's pictures.
            shots.deleteRecursively();
            shots.createDirectory();
        }

        // Waits for the app's window to show the meter at its size.
        bool find_dial()
        {
            if (eventually (30000, [&] { return ! app->running() || ! meter_dial().isEmpty(); })
                && ! meter_dial().isEmpty())
                return true;
            save (gl_test::screenshot ({ 0, 0, 1920, 1200 }), "no-meter-screen");
            return false;
        }

        struct reading
        {
            double angle = 999;
            double weight = 0;
            float lamp_to_lit = 999;
            float lamp_to_dark = 999;
            juce::Image image;
        };

        // One reading of the dial, found anew on the screen each time.
        reading read()
        {
            reading r;
            const auto dial = meter_dial();
            if (dial.isEmpty())
                return r;
            r.image = gl_test::screenshot (dial);
            if (! r.image.isValid())
                return r;
            const view v { { 0, 0, 505, 300 } };
            const auto n = needle (r.image, v, v.dial, mono_column, 1.0f, 0.0f, v.pivot (0.5f, 0.04f));
            r.angle = n.angle;
            r.weight = n.weight;
            const auto lamp = v.part (0.86f, 0.03f, 0.98f, 0.2f);
            r.lamp_to_lit = compare (r.image, v, lamp, [] (juce::Point<float> q) { return face (mono_column, q.x, q.y, 1.0f); }).mean;
            r.lamp_to_dark = compare (r.image, v, lamp, [] (juce::Point<float> q) { return face (mono_column, q.x, q.y, 0.0f); }).mean;
            return r;
        }

        // Polls the window until `state` holds; keeps the last screenshot.
        bool wait_for (const char* name, int timeout_ms, const std::function<bool (const reading&)>& state)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
            reading r;
            while (juce::Time::getMillisecondCounter() < deadline && app->running())
            {
                r = read();
                if (state (r))
                {
                    save (r.image, name);
                    return true;
                }
                juce::Thread::sleep (200);
            }
            save (r.image, juce::String (name) + "-failed");
            ADD_FAILURE() << name << ": last needle angle " << r.angle << " (weight " << r.weight
                          << "), lamp off lit " << r.lamp_to_lit << " / off dark " << r.lamp_to_dark
                          << "; app log:\n" << app_log();
            return false;
        }
    };
}

TEST_F (app_meter, needle_and_lamp_follow_real_alsa_input)
{
    const auto signal = home.getChildFile ("in.raw");
    // Read once from the moment the app opens the device; each part lasts long
    // enough to be seen whatever the start-up time.
    ASSERT_TRUE (write_signal (signal, {
        { 15.0, sine_at_rms (-18.0) },   // the nominal level: end of travel
        { 15.0, sine_at_rms (-24.0) },   // 6 dB under: straight up
        { 10.0, 1.0 },                   // full-scale peaks: clip
        { 60.0, 0.0 },                   // silence: rest
    }));
    ASSERT_TRUE (paced_input (signal)) << jack_log();

    start_app();
    ASSERT_TRUE (find_dial()) << "no meter window found; app log:\n" << app_log();

    constexpr double tolerance = 0.03;
    EXPECT_TRUE (wait_for ("1-nominal", 15000, [] (const reading& r)
                           { return std::abs (r.angle - 0.735) < tolerance; }));
    EXPECT_TRUE (wait_for ("2-six-db-under", 20000, [] (const reading& r)
                           { return std::abs (r.angle) < tolerance; }));
    EXPECT_TRUE (wait_for ("3-clip", 20000, [] (const reading& r)
                           { return r.lamp_to_lit < 4.0f && r.lamp_to_dark > 3.0f * r.lamp_to_lit; }));
    EXPECT_TRUE (wait_for ("4-silence", 15000, [] (const reading& r)
                           { return std::abs (r.angle + 0.735) < tolerance && r.lamp_to_dark < 4.0f; }));
}
