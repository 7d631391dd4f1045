#pragma once

// A settings window on a real display, with the rows kept current the way the
// meter window keeps them, and synthesized mouse events for its handlers.

#include "gl_harness.h"
#include "processor.h"
#include "settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace settings_test
{
    // Follows the four parameters like the meter window's listener does.
    class row_keeper : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit row_keeper (PexalAudioProcessor& p) : processor (p)
        {
            for (int i = 0; i < 4; ++i)
            {
                const auto& pot = processor.pots[i];
                auto& row = rows[i];
                row.id = pot.id;
                row.name = pot.name;
                row.minimum = pot.minimumvalue;
                row.maximum = pot.maximumvalue;
                row.default_value = pot.defaultvalue;
                row.is_bool = pot.ttype == toggle;
                row.value = pot.inflate (processor.state.getParameter (pot.id)->getValue());
                processor.state.addParameterListener (pot.id, this);
            }
            rows[0].set_value_label (juce::String (rows[0].value) + "dB");
        }

        ~row_keeper() override
        {
            for (const auto& row : rows)
                processor.state.removeParameterListener (row.id, this);
        }

        void parameterChanged (const juce::String& id, float value) override
        {
            for (int i = 0; i < 4; ++i)
            {
                if (rows[i].id != id)
                    continue;
                if (i == 0)
                    rows[0].set_value_label (juce::String (value) + "dB");
                rows[i].value = value;
                return;
            }
        }

        PexalAudioProcessor& processor;
        knob rows[4];
    };

    // Keeps a frame on request; the grabber outlives the window.
    class grabbing_window : public PexalAudioProcessorSettings
    {
    public:
        grabbing_window (PexalAudioProcessor& p, knob* rows, gl_test::frame_grabber& g)
            : PexalAudioProcessorSettings (p, 4, rows), grabber (g) {}

        void renderOpenGL() override
        {
            PexalAudioProcessorSettings::renderOpenGL();
            grabber.grab();
        }

        gl_test::frame_grabber& grabber;
    };

    // Screen corner far from every test window, for the real pointer.
    inline const juce::Point<int> far_corner { 1900, 1180 };

    inline void set_real (PexalAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.state.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline float real_value (PexalAudioProcessor& p, const juce::String& id)
    {
        auto* parameter = p.state.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // A fresh processor (no saved defaults) with an open settings window at
    // (100, 100) that has drawn its first frame; the real pointer is away from it.
    class window_fixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            user_settings_file().deleteFile();
            juce::Desktop::setMousePosition (far_corner);
            processor = std::make_unique<PexalAudioProcessor>();
            keeper = std::make_unique<row_keeper> (*processor);
            open_window (true);
        }

        void TearDown() override
        {
            close_window();
            keeper.reset();
            processor.reset();
            user_settings_file().deleteFile();
        }

        void open_window (bool wait_for_frame)
        {
            window = new grabbing_window (*processor, keeper->rows, grabber);
            processor->settings_window = window;
            window->setTopLeftPosition (100, 100);
            if (wait_for_frame)
                ASSERT_TRUE (gl_test::pump_until ([this] { return window->dpi >= 0.0f && grabber.frame_count() > 0; }, 10000));
        }

        // The window opened anew at interface scale u, its first frame drawn
        // and its text set to the scale (the tick after the first frame does that).
        void reopen_at_scale (float u)
        {
            close_window();
            processor->ui_scale = u;
            open_window (true);
            ASSERT_TRUE (gl_test::pump_until ([this, u] { return window->font.dpi.load() == u * window->dpi.load(); }, 10000))
                << window->font.dpi.load();
        }

        void close_window()
        {
            // The window may have deleted itself; it clears the processor's pointer then.
            delete processor->settings_window;
            window = nullptr;
        }

        knob& row (int i) { return keeper->rows[i]; }

        juce::MouseEvent event (juce::Point<int> at, juce::Point<int> down,
                                juce::ModifierKeys mods = {}, int clicks = 1) const
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                     at.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     window, window, now, down.toFloat(), now, clicks, at != down);
        }

        void move (juce::Point<int> at) { window->mouseMove (event (at, at)); }
        void press (juce::Point<int> at, int clicks = 1) { window->mouseDown (event (at, at, juce::ModifierKeys::leftButtonModifier, clicks)); }

        void drag (juce::Point<int> down, juce::Point<int> to, juce::ModifierKeys mods = {})
        {
            window->mouseDrag (event (to, down, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
        }

        void release (juce::Point<int> down, juce::Point<int> at, int clicks = 1)
        {
            window->mouseUp (event (at, down, {}, clicks));
        }

        // A whole click without movement: hover, press, release.
        void click (juce::Point<int> at)
        {
            move (at);
            press (at);
            release (at, at);
        }

        // Middle of a row's bar, right of its text.
        static juce::Point<int> row_point (int r) { return { 180, 24 * r + 12 }; }

        gl_test::frame_grabber grabber;
        std::unique_ptr<PexalAudioProcessor> processor;
        std::unique_ptr<row_keeper> keeper;
        PexalAudioProcessorSettings* window = nullptr;
    };
}
