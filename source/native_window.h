#pragma once

#include <JuceHeader.h>

#include <optional>

// A desktop window's size as the X server has it now, in the window's own
// units (nothing for a window off the desktop). The framework's bounds for a
// window are the size it last asked for or read: a request the window manager
// has not granted yet, or never answers, is not on the server.
std::optional<juce::Point<int>> server_size_of (juce::Component& window);

// The framework takes a window that draws its own title bar for one of fixed
// size: each time it resizes it, it first writes the new size as the window's
// least and largest in its size hints, then writes the hints again without
// them. Another thread's drawing can send the first write to the X server on
// its own, and a window manager reading the hints then finds a window it may
// not resize or maximise (openbox ends a maximised state). For the window
// given here (one at a time; none for nullptr) that first write leaves the
// least and largest sizes out.
void keep_size_hints_loose (juce::Component* window);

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

// Whether size hints give one size as both the least and the largest: a
// window a window manager may neither resize nor maximise.
bool pins_size (const XSizeHints& hints);
#endif
