#pragma once

#include <JuceHeader.h>

// The temporary home folder that the test binary runs in.
juce::File test_home();

// The processor's per-user settings file inside that home.
juce::File user_settings_file();

// Points HOME (and XDG_CONFIG_HOME) at that folder; call before JUCE starts.
void use_test_home();
