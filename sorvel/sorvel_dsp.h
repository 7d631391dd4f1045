#pragma once

#include <JuceHeader.h>

#include <mutex>

// In-house processor base: per-user settings file with the interface scale,
// undo manager, parameter-listener bookkeeping and a 20-line debug log.
class sorvel_dsp : public juce::AudioProcessor,
                   public juce::AudioProcessorValueTreeState::Listener
{
public:
    sorvel_dsp (const juce::AudioProcessor::BusesProperties& buses,
                juce::AudioProcessorValueTreeState* parameter_state);

    void init();
    void set_ui_scale (double scale);
    void add_listener (juce::String id);
    void close();

    void debug (juce::String text, bool timestamp);
    // Without this a string literal would pick the bool overload.
    void debug (const char* text, bool timestamp) { debug (juce::String::fromUTF8 (text), timestamp); }
    void debug (int value, bool timestamp);
    void debug (float value, bool timestamp);
    void debug (double value, bool timestamp);
    void debug (bool value, bool timestamp);

    virtual juce::String get_preset (int index, char separator);
    virtual void set_preset (const juce::String& text, int index, char separator, bool notify);
    virtual bool is_valid_preset_string (juce::String text, char separator);

    static constexpr int debug_line_count = 20;
    // The interface scales a stored "UIScale" may hold.
    static constexpr double min_ui_scale = 0.5;
    static constexpr double max_ui_scale = 4.0;

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    double ui_scale = -1.0;
    juce::ApplicationProperties props;
    juce::UndoManager undo_manager { 30000, 30 };
    std::mutex debug_mutex;
    juce::String debug_text;
    juce::String debug_lines[debug_line_count];
    int debug_index = 0;
    juce::StringArray listened_params;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (sorvel_dsp)
};
