// The standalone app starts on a real X server, stays up, and when its main
// window is closed through the window manager it saves the processor state
// into the host's settings file.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace e2e;

namespace
{
    struct standalone_app : ::testing::Test, session
    {
        standalone_app() : session ("app")
        {
            // No sound card here: a null device keeps the audio side quiet.
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");
        }
    };
}

TEST_F (standalone_app, starts_stays_up_and_saves_its_state_when_closed)
{
    start_app();

    juce::String window;
    ASSERT_TRUE (eventually (30000, [&] { window = find_window ("Pexal"); return window.isNotEmpty(); }))
        << "no main window; app log:\n" << app_log();
    juce::Thread::sleep (3000);
    ASSERT_TRUE (app->running()) << "the app did not stay up; app log:\n" << app_log();

    sh ("wmctrl -i -c " + window);
    ASSERT_TRUE (app->wait_exit (20000)) << "closing the main window did not quit the app";

    const auto settings = host_settings();
    ASSERT_TRUE (settings.existsAsFile());
    const auto xml = juce::parseXML (settings);
    ASSERT_NE (xml, nullptr);
    juce::String encoded;
    for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
        if (v->getStringAttribute ("name") == "filterState")
            encoded = v->getStringAttribute ("val");

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (encoded)) << encoded;
    const std::string text (static_cast<const char*> (state.getData()), state.getSize());
    ASSERT_FALSE (text.empty());
    EXPECT_EQ (text.back(), '\0');
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 106);
    EXPECT_EQ (text.rfind ("3\n", 0), 0u) << "format version first";
    EXPECT_NE (text.find ("\nDefault\n-18\n3\n5\n0\n"), std::string::npos);
    EXPECT_NE (text.find ("\nProgram 19\n-18\n3\n5\n0\n"), std::string::npos);
}
