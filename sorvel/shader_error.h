#pragma once

#include <JuceHeader.h>

// Tells the user that a shader stage failed to compile, with the compiler's log,
// without blocking: the box is posted to the message thread and this returns at
// once, on any thread. The program is linked and used all the same.
// title: "Vertex shader error" or "Fragment shader error".
void show_shader_error (const juce::String& title, const juce::String& log);
