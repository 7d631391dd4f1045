#pragma once

#include <JuceHeader.h>

// The temporary home folder that the test binary runs in.
juce::File test_home();

// The processor's per-user settings file inside that home.
juce::File user_settings_file();
