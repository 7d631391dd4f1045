// A damaged saved state through the real standalone host under Xvfb with
// openbox: the meter window still opens as a normal mono meter, and the state
// that the host saves at quit no longer holds the bad value.
#include "e2e_support.h"
#include "gl_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace e2e;

namespace
{
    // The written form of a fresh processor, but program 0, the current one,
    // holds -12 on its "nominal" line and "nan" on its "stereo" line.
    std::string damaged_state()
    {
        std::string s = "3\n300\n-999\n-999\n0\n0\nDefault\n-12\n3\n5\nnan\n";
        for (int p = 1; p < 20; ++p)
            s += "Program " + std::to_string (p) + "\n-18\n3\n5\n0\n";
        return s + std::string (1, '\0');
    }

    // Share of the middle of the meter that shows the dial's cream face
    // (a window that fails to draw stays black).
    float face_share (juce::Rectangle<int> content)
    {
        const auto area = content.reduced (20, 0).withTrimmedTop (content.getHeight() / 3).withTrimmedBottom (content.getHeight() / 4);
        const auto shot = gl_test::screenshot (area);
        if (! shot.isValid())
            return 0.0f;
        int face = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto p = gl_test::pixel (shot, x, y);
                face += p.r > 180 && p.g > 160 && p.b > 110 ? 1 : 0;
            }
        return (float) face / (float) (shot.getWidth() * shot.getHeight());
    }

    struct app_state : ::testing::Test, session
    {
        app_state() : session ("app_state")
        {
            // No sound card here: a null device keeps the audio side quiet.
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");
        }

        // The host keeps the processor state base-64 encoded as "filterState".
        void write_host_state (const std::string& text)
        {
            const juce::MemoryBlock state (text.data(), text.size());
            home.getChildFile (".config").createDirectory();
            host_settings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                             "  <VALUE name=\"filterState\" val=\"" + state.toBase64Encoding() + "\"/>\n"
                                             "</PROPERTIES>\n", false, false, "\n");
        }

        std::string read_host_state() const
        {
            const auto xml = juce::parseXML (host_settings());
            if (xml == nullptr)
                return {};
            for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
            {
                juce::MemoryBlock state;
                if (v->getStringAttribute ("name") == "filterState" && state.fromBase64Encoding (v->getStringAttribute ("val")))
                    return { static_cast<const char*> (state.getData()), state.getSize() };
            }
            return {};
        }
    };
}

TEST_F (app_state, nan_on_the_stereo_line_opens_a_mono_meter_and_is_not_saved_back)
{
    write_host_state (damaged_state());
    start_app();

    // A normal mono meter, drawn: read once its window has been still for a second.
    const auto content = settled_content ("Pexal", 1000, 30000);
    EXPECT_EQ (content.getWidth(), 505) << app_log();
    EXPECT_EQ (content.getHeight(), 321);
    // The first frame may still be on its way on a loaded machine.
    float face = 0.0f;
    eventually (3000, [&] { return (face = face_share (content)) > 0.6f; });
    if (face <= 0.6f)
        save (gl_test::screenshot (content), "not-mono");
    EXPECT_GT (face, 0.6f) << "the dial's face does not show";

    // Asked again, of the window found anew, until the app has saved and quit.
    const bool quit = eventually (30000, [&]
    {
        const auto id = find_window ("Pexal");
        if (id.isNotEmpty())
            sh ("wmctrl -i -c " + id);
        return app->wait_exit (3000);
    });
    ASSERT_TRUE (quit) << "closing the main window did not quit the app; app log:\n" << app_log();

    const auto saved = read_host_state();
    ASSERT_FALSE (saved.empty()) << host_settings().loadFileAsString();
    EXPECT_EQ (saved.find ("nan"), std::string::npos) << saved;
    EXPECT_EQ (std::count (saved.begin(), saved.end(), '\n'), 106);
    // What was read before the bad line stays; the switch keeps its value from before.
    EXPECT_NE (saved.find ("\nDefault\n-12\n3\n5\n0\n"), std::string::npos) << saved;
}
