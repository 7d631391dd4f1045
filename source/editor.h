#pragma once

#include <JuceHeader.h>

#include "meter_constrainer.h"
#include "processor.h"
#include "records.h"
#include "sorvel_gui.h"

#include <atomic>
#include <memory>
#include <optional>

// The meter window: one needle dial in mono, two side by side in stereo, each
// with a clip lamp, drawn with OpenGL above the notice strip. Its timer takes
// what the audio thread measured, moves the needles, lamps and the mono/stereo
// morph, and asks for a frame. It also owns the four parameter rows that the
// settings window edits.
class PexalAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  public sorvel_gui
{
public:
    PexalAudioProcessorEditor (PexalAudioProcessor& p, int count, pluginpreset program, potentiometer* pots);
    ~PexalAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameter_id, float new_value) override;

    // Opens the settings window, or closes the open one.
    void openwindow();

    // The strip under the dials, in pixels at interface scale 1.
    static constexpr int strip_height = 21;
    // What the window may measure, however it is resized, in pixels at any interface scale.
    static constexpr int min_window_side = 200;
    static constexpr int max_window_width = 1920;
    static constexpr int max_window_height = 1080;
    // Every smoothing step assumes exactly one 30 Hz tick.
    static constexpr float tick_seconds = 0.03333f;

    // The needles, lamps and morph amount are written by the timer and read by
    // the render thread, whose frames the framework runs without the
    // message-thread lock: each is handed over on its own, as an atomic. A
    // frame may mix two ticks' values, which cannot be seen.
    std::atomic<float> needle_left { 0.0f };
    std::atomic<float> needle_right { 0.0f };
    float level_left = 0.0f;
    float level_right = 0.0f;
    float velocity_left = 0.0f;
    float velocity_right = 0.0f;
    float nominal_gain = 1.0f;
    bool lamp_on_left = false;
    bool lamp_on_right = false;
    std::atomic<float> lamp_left { 0.0f };
    std::atomic<float> lamp_right { 0.0f };
    float lamp_velocity_left = 0.0f;
    float lamp_velocity_right = 0.0f;
    int lamp_hold_left = 0;
    int lamp_hold_right = 0;
    std::atomic<float> stereo_amount { 0.0f };
    float stereo_velocity = 0.0f;
    int silent_ticks = 0;
    bool constructing = true;
    knob knobs[4];
    int knob_count = 4;
    PexalAudioProcessor* audio_processor = nullptr;
    std::shared_ptr<juce::OpenGLShaderProgram> meter_shader;
    juce::OpenGLTexture meter_texture;
    bool place_settings = false;
    bool reopen_settings = true;
    // Holds the window to its faces' shape, whoever resizes it (owned here, used by the editor base).
    meter_constrainer constrainer;

private:
    // Width over height of the dial area for a morph amount: one face in mono, two in stereo.
    static float faces_ratio (float amount);
    // The base width, and the window size, that show a meter height in the window's current form.
    int meter_width (int meter_height) const;
    juce::Point<int> window_for_meter (int meter_height) const;
    // The meter height whose window has this size, or -1 when none has.
    int meter_height_of_window (juce::Point<int> size) const;
    // Sets the base size from the window's size, which someone else gave it.
    void take_meter_height_of_window();
    // The meter height, or the nearest to it whose window in the current form lies within the limits.
    int height_within_limits (int meter_height) const;
    // Takes what the window manager did to the host's window since the last
    // tick: the meter height to show, and a size to ask for the host's window.
    std::optional<juce::Point<int>> settle_host_window();
    // Paints a pixel of the host's window now and then, so that it never
    // sends the X server a size the window manager has since changed.
    void keep_host_painted();
    int host_paint_ticks = 0;

    // The settings window's share of every tick: placing a newly opened
    // window, reopening it on the first tick, recording whether it is open.
    void settings_steps();

    void move_needle (float level, std::atomic<float>& needle, float& velocity) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PexalAudioProcessorEditor)
};
