// What the meter window draws, read back from a real OpenGL 3.2 context. The
// expected face colours come from the dial atlas decoded here; where the
// needle falls is judged from the pixels that differ from the bare face.
#include "dial_reference.h"
#include "editor.h"
#include "gl_harness.h"
#include "processor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

using namespace dial_reference;

namespace
{
    // A meter window that hands every frame it draws to the test.
    class drawn_meter : public PexalAudioProcessorEditor
    {
    public:
        explicit drawn_meter (PexalAudioProcessor& p)
            : PexalAudioProcessorEditor (p, p.paramcount, p.presets[p.currentpreset.load()], p.pots) {}

        // The render thread must be gone before the grabber is.
        ~drawn_meter() override { close(); }

        void renderOpenGL() override
        {
            PexalAudioProcessorEditor::renderOpenGL();
            grabber.grab();
        }

        gl_test::frame_grabber grabber;
    };

    struct drawing : ::testing::Test
    {
        drawing()
        {
            user_settings_file().deleteFile();
            proc = std::make_unique<PexalAudioProcessor>();
        }

        ~drawing() override
        {
            meter.reset();
            proc.reset();
            user_settings_file().deleteFile();
        }

        // The test sets every display value itself and asks for each frame,
        // unless the meter is live: its timer then moves them as in the app.
        drawn_meter& show (bool stereo, bool live = false)
        {
            auto* param = proc->state.getParameter ("stereo");
            param->setValueNotifyingHost (stereo ? 1.0f : 0.0f);
            meter = std::make_unique<drawn_meter> (*proc);
            meter->setTopLeftPosition (40, 40);
            meter->addToDesktop (0);
            meter->setVisible (true);
            if (! live)
                meter->stopTimer();
            meter->update();
            frame();
            meter->update();
            return *meter;
        }

        juce::Image frame()
        {
            meter->grabber.request (meter->context);
            auto image = meter->grabber.wait_for_image (10000);
            EXPECT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), meter->getWidth());
            EXPECT_EQ (image.getHeight(), meter->getHeight());
            return image;
        }

        // The dial area: the whole frame but the strip.
        static view dial_of (const juce::Image& img)
        {
            return { img.getBounds().withTrimmedBottom (PexalAudioProcessorEditor::strip_height) };
        }

        // Where the stereo pair's needles point, left and right. Each turns
        // about its own pivot, 0.10 face heights under the faces: the left one
        // 0.0387 face widths right of its cell's centre, the right one 0.0465
        // left of its own.
        static std::pair<double, double> stereo_angles (const juce::Image& img)
        {
            const auto v = dial_of (img);
            const auto left_pivot = v.pivot ((0.5f + 0.0387f) / 2.0f, 0.10f);
            const auto right_pivot = v.pivot (0.5f + 0.4535f / 2.0f, 0.10f);
            return { needle (img, v, v.part (0.0f, 0.0f, 0.5f, 1.0f), left_column, 2.0f, 0.0f, left_pivot).angle,
                     needle (img, v, v.part (0.5f, 0.0f, 1.0f, 1.0f), left_column, 2.0f, 0.0f, right_pivot).angle };
        }

        std::unique_ptr<PexalAudioProcessor> proc;
        std::unique_ptr<drawn_meter> meter;
    };
}

TEST_F (drawing, mono_needle_angles)
{
    auto& m = show (false);
    ASSERT_EQ (m.getWidth(), 505);
    ASSERT_EQ (m.getHeight(), 321);

    struct { float needle; double angle; } cases[] = {
        { 0.5f, 0.0 },
        { 0.0f, -0.735 },
        { 1.0f, 0.735 },
        { 0.75f, 0.3675 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.needle);
        m.needle_left = c.needle;
        const auto img = frame();
        const auto v = dial_of (img);
        // The pivot sits on the centre line, 0.04 face heights under the dial.
        const auto reading = needle (img, v, v.dial, mono_column, 1.0f, 0.0f, v.pivot (0.5f, 0.04f));
        EXPECT_GT (reading.weight, 80.0 * 100.0);
        EXPECT_NEAR (reading.angle, c.angle, 0.02);
    }
}

TEST_F (drawing, lamp_faces_dark_lit_and_mixed)
{
    auto& m = show (false);
    m.needle_left = 0.5f;
    const auto first = frame();
    // The mono lamp sits in the dial's top right corner.
    const auto lamp = dial_of (first).part (0.86f, 0.03f, 0.98f, 0.2f);
    for (float peak : { 0.0f, 0.001f, 0.3f, 0.5f, 0.999f, 1.0f })
    {
        SCOPED_TRACE (peak);
        m.lamp_left = peak;
        const auto img = frame();
        const auto got = compare (img, dial_of (img), lamp, [&] (juce::Point<float> q) { return face (mono_column, q.x, q.y, peak); });
        EXPECT_LT (got.mean, 2.0f);
        EXPECT_LT (got.worst, 10.0f);
    }

    // The lit and dark faces really differ there, so the check above has teeth.
    m.lamp_left = 1.0f;
    const auto lit = frame();
    const auto against_dark = compare (lit, dial_of (lit), lamp, [&] (juce::Point<float> q) { return face (mono_column, q.x, q.y, 0.0f); });
    EXPECT_GT (against_dark.worst, 60.0f);
}

TEST_F (drawing, stereo_pair_with_the_right_dial_over_the_second_cell)
{
    auto& m = show (true);
    ASSERT_EQ (m.getWidth(), 1011);
    m.needle_left = 0.5f;
    m.needle_right = 0.5f;
    m.lamp_left = 0.0f;
    m.lamp_right = 1.0f;
    const auto img = frame();
    const auto v = dial_of (img);
    // Left half: column 0 with a dark lamp; right half: the right pass, column
    // 1 with a lit lamp. The band stays above the upright needles' tips.
    const auto left = compare (img, v, v.part (0.01f, 0.01f, 0.49f, 0.16f),
                               [&] (juce::Point<float> q) { return face (left_column, q.x * 2.0f, q.y, 0.0f); });
    const auto right = compare (img, v, v.part (0.51f, 0.01f, 0.99f, 0.16f),
                                [&] (juce::Point<float> q) { return face (right_column, q.x * 2.0f - 1.0f, q.y, 1.0f); });
    EXPECT_LT (left.mean, 2.0f);
    EXPECT_LT (right.mean, 2.0f);
    EXPECT_LT (left.worst, 12.0f);
    EXPECT_LT (right.worst, 12.0f);

    const auto upright = stereo_angles (img);
    EXPECT_NEAR (upright.first, 0.0, 0.02);
    EXPECT_NEAR (upright.second, 0.0, 0.02);

    // At the ends of travel both lean 0.7225 radians.
    m.needle_left = 0.0f;
    m.needle_right = 1.0f;
    const auto ends = stereo_angles (frame());
    EXPECT_NEAR (ends.first, -0.7225, 0.02);
    EXPECT_NEAR (ends.second, 0.7225, 0.02);
}

TEST_F (drawing, mid_morph_frame)
{
    auto& m = show (false);
    m.stereo_amount = 0.5f;
    m.needle_left = 0.0f;
    m.needle_right = 0.0f;
    const auto img = frame();
    const auto v = dial_of (img);

    // The window shows 1.5 cells: the first fades half way from the single
    // dial to the left dial, then the right dial slides in from 2/3 of the width.
    const auto first = compare (img, v, v.part (0.01f, 0.01f, 0.65f, 0.17f), [&] (juce::Point<float> q)
    {
        const float cx = q.x * 1.5f;
        return face (left_column, cx, q.y, 0.0f) * 0.5f + face (mono_column, cx, q.y, 0.0f) * 0.5f;
    });
    const auto slid_in = compare (img, v, v.part (0.68f, 0.01f, 0.99f, 0.17f), [&] (juce::Point<float> q)
    {
        return face (right_column, q.x * 1.5f - 1.0f, q.y, 0.0f);
    });
    EXPECT_LT (first.mean, 2.0f);
    EXPECT_LT (first.worst, 12.0f);
    EXPECT_LT (slid_in.mean, 2.0f);
    EXPECT_LT (slid_in.worst, 12.0f);
}

TEST_F (drawing, a_live_meter_draws_what_the_audio_thread_measures_through_the_morph_to_stereo)
{
    // The timer moves the needles, lamps and morph on the message thread while
    // the render thread draws them; run under ThreadSanitizer too.
    auto& m = show (false, true);
    // Frames back to back, so that ticks fall while a frame is being drawn.
    m.context.setContinuousRepainting (true);
    const float left = 0.5f / m.nominal_gain;
    const float right = 0.75f / m.nominal_gain;

    std::atomic<bool> playing { true };
    std::thread audio ([&] {
        // The audio thread's share: a steady level per channel, a block every
        // few milliseconds; the first blocks clip, so the lamps light and go out.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; playing.load(); ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                buffer.setSample (0, i, left);
                buffer.setSample (1, i, right);
            }
            if (block < 20)
                buffer.setSample (0, 0, 1.0f);
            proc->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    auto* stereo = proc->state.getParameter ("stereo");
    stereo->setValueNotifyingHost (1.0f);
    float brightest = 0.0f;
    const bool settled = gl_test::pump_until ([&] {
        brightest = std::max (brightest, (float) m.lamp_left);
        return m.stereo_amount == 1.0f && m.getWidth() == 1011 && m.lamp_left < 0.001f
            && std::abs (m.needle_left - 0.5f) < 0.001f && std::abs (m.needle_right - 0.75f) < 0.001f;
    }, 30000);
    // Frames drawn back to back keep the size the framework last took for
    // them until it takes the last step's: the first frame at it counts.
    juce::Image img;
    for (int i = 0; i < 30 && (! img.isValid() || img.getWidth() != m.getWidth()); ++i)
    {
        m.grabber.request (m.context);
        img = m.grabber.wait_for_image (10000);
    }
    EXPECT_EQ (img.getWidth(), m.getWidth());
    EXPECT_EQ (img.getHeight(), m.getHeight());
    playing = false;
    audio.join();
    ASSERT_TRUE (settled) << m.stereo_amount << " " << m.getWidth() << " " << m.lamp_left << " "
                          << m.needle_left << " " << m.needle_right;
    EXPECT_GT (brightest, 0.9f);

    // The stereo pair: the left needle upright, the right one three quarters of its travel.
    const auto angles = stereo_angles (img);
    EXPECT_NEAR (angles.first, 0.0, 0.02);
    EXPECT_NEAR (angles.second, 0.25 * 1.445, 0.02);
}
