// The standalone app starts on a real X server, stays up, and when its main
// window is closed through the window manager it saves the processor state
// into the host's settings file.
#include "x_session.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef PEXAL_APP_PATH
 #error "PEXAL_APP_PATH must name the standalone app"
#endif

TEST (app, starts_stays_up_and_saves_its_state_when_closed)
{
    const auto home = juce::File::createTempFile ("pexal-app-home");
    ASSERT_TRUE (home.createDirectory());
    // No sound card here: a null device keeps the audio side quiet.
    home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");

    x_session x;
    ASSERT_TRUE (x.ok()) << "Xvfb or openbox did not start";

    const pid_t app = x.spawn ({ PEXAL_APP_PATH }, { { "HOME", home.getFullPathName().toStdString() } });
    ASSERT_GT (app, 0);

    std::string window;
    ASSERT_TRUE (eventually (30000, [&] { window = x.find_window ("Pexal"); return ! window.empty(); }))
        << "no main window";
    std::this_thread::sleep_for (std::chrono::seconds (3));
    ASSERT_TRUE (x_session::is_running (app)) << "the app did not stay up";

    x.run ("wmctrl -i -c " + window);
    const bool exited = x_session::wait_exit (app, 20000);
    if (! exited)
        x_session::stop (app);
    ASSERT_TRUE (exited) << "closing the main window did not quit the app";

    const auto settings = home.getChildFile (".config/Pexal.settings");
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

    home.deleteRecursively();
}
