#pragma once

#include <JuceHeader.h>

// The framework's V4 look, unchanged, plus typeface choice and word wrapping
// that follow the interface scale.
class sorvel_look_n_feel : public juce::LookAndFeel_V4
{
public:
    sorvel_look_n_feel();
    ~sorvel_look_n_feel() override;

    // The earliest of the "|"-separated names that is installed, else the first.
    juce::String find_font (const juce::String& names) const;

    // Greedy wrap at spaces to `width` unscaled pixels of the popup-menu font;
    // words are never split and existing line breaks stay.
    juce::String add_line_breaks (const juce::String& text, int width);

    float ui_scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (sorvel_look_n_feel)
};
