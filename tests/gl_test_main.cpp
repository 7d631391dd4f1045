#include "gl_harness.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    juce::File make_temp_home()
    {
        char pattern[] = "/tmp/pexal-gltest-XXXXXX";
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
    const auto home = test_home();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);

    // JUCE connects to X with the first window, so DISPLAY only has to be set before the tests run.
    if (! gl_test::start_display (true))
    {
        std::fprintf (stderr, "could not start Xvfb\n");
        home.deleteRecursively();
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce_init;
        result = RUN_ALL_TESTS();
    }

    // After JUCE has closed its display connection.
    gl_test::stop_display();
    home.deleteRecursively();
    return result;
}
