/*
 * Runs the GoogleTest suite inside a temporary home folder, with JUCE up just that long.
 */
#include "test_support.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    use_test_home();
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce_init;
        result = RUN_ALL_TESTS();
    }
    test_home().deleteRecursively();
    return result;
}
