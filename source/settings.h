#pragma once

#include <JuceHeader.h>

#include "native_window.h"
#include "processor.h"
#include "records.h"
#include "settings_layout.h"
#include "settingsfont.h"
#include "sorvel_gui.h"

#include <atomic>
#include <memory>
#include <optional>

// The settings window: a small always-on-top desktop window with one bar per
// parameter row, a "Save as default" bar and the credits image, edited with the
// mouse. The meter window opens, places and deletes it; it deletes itself from
// its close button. The rows are the meter window's, borrowed.
class PexalAudioProcessorSettings : public juce::DocumentWindow,
                                    public sorvel_gui
{
public:
    PexalAudioProcessorSettings (PexalAudioProcessor& processor, int count, knob* rows);
    ~PexalAudioProcessorSettings() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void moved() override;
    void closeButtonPressed() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameter_id, float new_value) override;

    // Item code at a point in window pixels: a row index, item_save, item_credits or item_none.
    int recalc_hover (float x, float y);

    static constexpr int item_none = settings_layout::item_none;
    static constexpr int item_credits = settings_layout::item_credits;
    static constexpr int item_save = settings_layout::item_save;

    // Width at interface scale 1.
    static constexpr int base_width = 200;

    // Where everything lies at the window's current size and interface scale.
    settings_layout layout() const;
    // The same for a frame, from the size copied for the render thread.
    settings_layout drawn_layout() const;

    // Where a click on the credits image leads.
    static const char* const maker_page;

    // The text after "Name: " on a row.
    static juce::String value_text (const knob& row);

    // Whether the window manager has framed the window (see framed_by_window_manager).
    bool framed() const;
    // Whether the window can be placed: the window manager has framed it, or
    // it has waited long enough for that.
    bool ready_to_place() const;

    // The meter window has just put the window where it belongs. Until the
    // window manager has framed it, the framework takes the frame's corner for
    // the content's and the window lands a title bar low: it is put there
    // again once the frame is known, and its moves are recorded only once the
    // placement has taken effect. Should the spot turn out of reach once the
    // frame is known, the window is centred on `meter` instead.
    // `framed_before`: whether the frame was known when the spot was chosen
    // and asked for. The move itself can teach the framework the frame, too
    // late for that spot.
    void placed (juce::Component& meter, bool framed_before);

    // Whether this window, its content put at this screen position, could be
    // reached: its title bar must lie within one display's user area. A
    // position saved on a monitor since unplugged, or one that leaves only a
    // sliver of the window or the title bar above the top edge, would open out
    // of reach.
    bool on_a_display (juce::Point<int> position) const;

    // The same for a window of `size` in `frame` (the title bar on top; without
    // one the content's top row stands in for it) and the displays' user areas.
    // A saved position may hold any integer: nothing here can overflow.
    static bool title_bar_within (juce::Point<int> position, juce::Point<int> size,
                                  juce::BorderSize<int> frame,
                                  const juce::Array<juce::Rectangle<int>>& user_areas);

    bool track_position = false;
    knob* knobs = nullptr;
    int knob_count = 0;
    PexalAudioProcessor* audio_processor = nullptr;
    juce::OpenGLTexture background_texture;
    std::shared_ptr<juce::OpenGLShaderProgram> background_shader;
    // The pointer's item and the pressed one, the credits shine and the
    // background's phase change on the message thread while frames read them
    // on the render thread: each is handed over on its own.
    std::atomic<int> hover_item { item_none };
    std::atomic<int> held_item { item_none };
    float drag_start_value = 0.0f;
    bool fine_mode = false;
    float overshoot = 0.0f;
    juce::Point<int> press_screen_position;
    std::shared_ptr<juce::OpenGLShaderProgram> knob_shader;
    settingsfont font;
    std::atomic<float> credits_shine { -1.0f };
    juce::OpenGLTexture credits_texture;
    std::shared_ptr<juce::OpenGLShaderProgram> credits_shader;
    std::atomic<float> time { 0.0f };

private:
    // Not resizable: the window manager is told so, whatever the scale.
    fixed_size_hints size_hints { *this };

    // A tick's share of a placement that has not taken effect yet.
    void follow_placement();
    // Asks the window manager to put the content at `spot`.
    void ask_for (juce::Point<int> spot);

    // Where the meter window placed the window, while the placement is pending.
    std::optional<juce::Point<int>> placement;
    juce::Component::SafePointer<juce::Component> placed_on;
    bool placed_framed = false;
    int ticks_since_placed = 0;
    int ticks_at_spot = 0;

    juce::RangedAudioParameter* parameter_of (const knob& row) const;
    void set_normalised (const knob& row, float value) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PexalAudioProcessorSettings)
};
