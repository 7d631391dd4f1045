#pragma once

#include <JuceHeader.h>

// Whether the window manager has reparented the window and written its frame
// on the X server. Read without handling any event, so the framework may not
// know yet.
bool framed_on_server (juce::Component& window);
