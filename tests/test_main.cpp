#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    juce::File make_temp_home()
    {
        char pattern[] = "/tmp/pexal-test-XXXXXX";
        const char* dir = mkdtemp (pattern);
        return juce::File (juce::String (dir != nullptr ? dir : "/tmp"));
    }
}

juce::File test_home()
{
    static const juce::File home = make_temp_home();
    return home;
}

juce::File user_settings_file()
{
    return test_home().getChildFile (".config/Pexal/Pexal.settings");
}

int main (int argc, char** argv)
{
    // Every test runs with a home of its own, so no real settings file is read or written.
    const auto home = test_home();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce_init;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
