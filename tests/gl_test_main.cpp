#include "gl_harness.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

int main (int argc, char** argv)
{
    use_test_home();
    const auto home = test_home();

    ::testing::InitGoogleTest (&argc, argv);

    // Run as the standalone application does: the framework then initialises
    // Xlib for threads and ignores X errors (re-creating a native window with a
    // GL child, as switching to always-on-top does, raises one).
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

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
