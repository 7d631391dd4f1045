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

        // The needles' angles read anew off the screen: one in mono, the left
        // and the right one in stereo; empty while the meter shows otherwise.
        std::vector<double> angles (bool stereo)
        {
            const auto dial = meter_dial (stereo ? juce::Point<int> (1011, 321) : juce::Point<int> (505, 321));
            if (dial.isEmpty())
                return {};
            last_image = gl_test::screenshot (dial);
            const view v { { 0, 0, dial.getWidth(), dial.getHeight() } };
            if (! stereo)
                return { needle (last_image, v, v.dial, mono_column, 1.0f, 0.0f, v.pivot (0.5f, 0.04f)).angle };
            // Each needle over its own pivot, 0.10 face heights under its face.
            return { needle (last_image, v, v.part (0.0f, 0.0f, 0.5f, 1.0f), left_column, 2.0f, 0.0f, v.pivot ((0.5f + 0.0387f) / 2.0f, 0.10f)).angle,
                     needle (last_image, v, v.part (0.5f, 0.0f, 1.0f, 1.0f), left_column, 2.0f, 0.0f, v.pivot (0.5f + 0.4535f / 2.0f, 0.10f)).angle };
        }

        void expect_angles (const juce::String& name, bool stereo, const std::vector<double>& expected)
        {
            std::vector<double> last;
            const bool ok = eventually (20000, [&]
            {
                last = angles (stereo);
                if (last.size() != expected.size())
                    return false;
                for (size_t i = 0; i < last.size(); ++i)
                    if (std::abs (last[i] - expected[i]) > 0.03)
                        return false;
                return true;
            });
            save (last_image, ok ? name : name + "-failed");
            if (! ok)
            {
                juce::String seen;
                for (const auto a : last)
                    seen << a << " ";
                ADD_FAILURE() << name << ": needle angles " << seen << "; app log:\n" << app_log();
            }
        }

        juce::Image last_image;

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

TEST_F (app_meter, a_stereo_input_is_measured_in_stereo_whatever_the_output_channels)
{
    // Left 6 dB under the nominal level, right 1.5 dB under: needle positions
    // 0.501 and 0.841, and in mono the root mean square of the two, 0.693. A
    // meter that took in only the left channel would read 0.501 in mono too.
    const auto signal = home.getChildFile ("in.raw");
    ASSERT_TRUE (write_signal (signal, { { 150.0, sine_at_rms (-24.0), sine_at_rms (-19.5) } }));
    ASSERT_TRUE (paced_input (signal)) << jack_log();
    const double left = std::pow (10.0, -6.0 / 20.0), right = std::pow (10.0, -1.5 / 20.0);
    const double mono = std::sqrt ((left * left + right * right) / 2.0);
    const std::vector<double> mono_angles { (mono - 0.5) * 1.47 };
    const std::vector<double> stereo_angles { (left - 0.5) * 1.445, (right - 0.5) * 1.445 };

    start_app();
    ASSERT_TRUE (find_dial()) << "no meter window found; app log:\n" << app_log();
    expect_angles ("1-mono", false, mono_angles);

    // One click on the output tick of "channel 1 + 2" in the host's dialog.
    const auto dialog = open_audio_settings();
    ASSERT_FALSE (dialog.isEmpty()) << "no Audio/MIDI Settings dialog";
    click_at (dialog.getPosition() + juce::Point<int> (190, 123));
    juce::Thread::sleep (1000);
    save (gl_test::screenshot (dialog), "2-dialog-output-ticked");
    ASSERT_TRUE (close_audio_settings());
    expect_angles ("2-mono-after-the-output-tick", false, mono_angles);

    // "Stereo" on in the settings window: each dial shows its own channel.
    const auto meter = content_area (find_window ("Pexal"));
    const auto off_centre = meter.getPosition() + juce::Point<int> (20, 100);
    click_at (off_centre);
    ASSERT_FALSE (placed_settings().isEmpty()) << "no settings window";
    click_at (content_area (find_window ("Pexal Settings")).getPosition() + juce::Point<int> (100, 84));
    ASSERT_TRUE (eventually (10000, [] { return content_area (find_window ("Pexal")).getWidth() == 1011; }));
    click_at (off_centre);
    ASSERT_TRUE (eventually (5000, [] { return find_window ("Pexal Settings").isEmpty(); }));
    expect_angles ("3-stereo", true, stereo_angles);

    // The device setup is saved with the output so, and the next start measures the same.
    sh ("wmctrl -i -c " + find_window ("Pexal"));
    ASSERT_TRUE (app->wait_exit (20000)) << "closing the main window did not quit the app";
    const auto xml = juce::parseXML (host_settings());
    ASSERT_NE (xml, nullptr);
    juce::String outputs;
    for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
        if (auto* setup = v->getChildByName ("DEVICESETUP"))
            outputs = setup->getStringAttribute ("audioDeviceOutChans");
    EXPECT_EQ (outputs, "1");
    start_app();
    ASSERT_TRUE (eventually (30000, [] { return ! meter_dial ({ 1011, 321 }).isEmpty(); })) << app_log();
    expect_angles ("4-stereo-restarted", true, stereo_angles);
}
