#pragma once

#include <JuceHeader.h>

#include "sorvel.h"

// The settings window's text: the debug font's 8 x 16 glyphs, white, turned
// blue-grey where the text lies over the filled part of its row's bar and
// thickened when its row is under the pointer. The caller sets the shader's
// "padding", "fill" and "hover" uniforms before each draw_string.
class settingsfont : public cool_font
{
public:
    settingsfont();

    static const char* const settings_vertex_source;
    static const juce::String settings_fragment_source;
};
