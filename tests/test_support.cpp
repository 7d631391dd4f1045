#include "test_support.h"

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

void use_test_home()
{
    // Every test binary runs with a home of its own, so no real settings file is read or written.
    const auto home = test_home();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}
