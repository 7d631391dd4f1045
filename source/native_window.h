#pragma once

#include <JuceHeader.h>

#include <optional>

// A desktop window's size as the X server has it now, in the window's own
// units (nothing for a window off the desktop). The framework's bounds for a
// window are the size it last asked for or read: a request the window manager
// has not granted yet, or never answers, is not on the server.
std::optional<juce::Point<int>> server_size_of (juce::Component& window);

#if JUCE_GUI_BASICS_INCLUDE_XHEADERS
// A window's native window on the framework's connection, or nothing. Writes
// and reads on it reach the server in order with the framework's own requests.
struct native_window
{
    ::Display* display = nullptr;
    ::Window id = 0;
    // In the server's pixels, as the framework writes the position and size.
    juce::Rectangle<int> bounds;
};

native_window native_window_of (juce::Component& window);
#endif
