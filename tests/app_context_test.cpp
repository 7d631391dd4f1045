// Windows closed while the framework's render thread sets up their OpenGL
// context, in the real app: a preloaded library (slow_gl_setup.cpp) makes
// every context's setup take seconds, as on a very busy machine, and logs
// when each one runs. A context the render thread left current, destroyed on
// the message thread, crashes the render thread's next frame of the other
// window.

#include "e2e_support.h"
#include "gl_harness.h"

#include <gtest/gtest.h>

#ifndef PEXAL_SLOW_GL_SETUP
 #error "PEXAL_SLOW_GL_SETUP must name the preload library"
#endif

using namespace e2e;

namespace
{
    // Long enough for a menu choice to land during a setup.
    constexpr int setup_ms = 3000;

    struct app_context : ::testing::Test, session
    {
        app_context() : session ("app_context")
        {
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");
            setup_log = home.getChildFile ("gl_setup.log");
            start_app ({}, { std::string ("LD_PRELOAD=") + PEXAL_SLOW_GL_SETUP,
                             "PEXAL_TEST_GL_SETUP_MS=" + std::to_string (setup_ms),
                             "PEXAL_TEST_GL_SETUP_LOG=" + setup_log.getFullPathName().toStdString() });
        }

        // How many setups have begun, or ended, so far.
        int setups (const char* what) const
        {
            int n = 0;
            for (const auto& line : juce::StringArray::fromLines (setup_log.loadFileAsString()))
                n += line.startsWith (what) ? 1 : 0;
            return n;
        }
        bool setup_begins_after (int n) { return eventually (20000, [&] { return setups ("begin") > n; }); }
        bool setups_over() { return eventually (20000, [&] { return setups ("end") == setups ("begin"); }); }

        bool meter_shows() { return ! settled_content ("Pexal", 1000, 60000).isEmpty(); }

        // A press on the meter, left of where the settings window opens.
        void press_meter()
        {
            const auto content = content_area (find_window ("Pexal"));
            click_at ({ content.getX() + 20, content.getCentreY() });
        }

        // The close button on the title bar openbox draws: the right end of the
        // frame's top row, which _NET_FRAME_EXTENTS gives.
        void press_close_button (const juce::String& id)
        {
            // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 22, 5" : left, right, top, bottom
            const auto extents = juce::StringArray::fromTokens (sh ("xprop -id " + id + " _NET_FRAME_EXTENTS")
                                                                    .fromFirstOccurrenceOf ("=", false, false), ",", "");
            const auto content = geometry (id);
            const int right = extents[1].trim().getIntValue(), top = extents[2].trim().getIntValue();
            click_at ({ content.getRight() + right - top / 2 - 2, content.getY() - top / 2 - 1 });
        }

        juce::File setup_log;

        bool settings_gone() { return eventually (15000, [] { return find_window ("Pexal Settings").isEmpty(); }); }
    };

    struct close_path
    {
        const char* name;
        std::function<void (app_context&, const juce::String& settings)> close;
    };
}

TEST_F (app_context, a_settings_window_closed_while_its_context_is_set_up_leaves_the_app_drawing)
{
    ASSERT_TRUE (meter_shows()) << app_log();
    ASSERT_TRUE (setups_over());

    const std::vector<close_path> paths {
        { "a click on the meter", [] (app_context& t, const juce::String&) { t.press_meter(); } },
        { "the title bar's close button", [] (app_context& t, const juce::String& id) { t.press_close_button (id); } },
        { "the window manager's close", [] (app_context&, const juce::String& id) { sh ("wmctrl -i -c " + id); } },
    };
    // Closed as the setup begins, half way through and near its end.
    for (const int after_ms : { 0, setup_ms / 2, setup_ms - 500 })
        for (const auto& path : paths)
        {
            SCOPED_TRACE (juce::String (path.name) + ", " + juce::String (after_ms) + " ms into the setup");
            const int before = setups ("begin");
            press_meter();
            ASSERT_TRUE (setup_begins_after (before)) << app_log();
            juce::String id;
            ASSERT_TRUE (eventually (5000, [&] { id = find_window ("Pexal Settings"); return id.isNotEmpty(); }));
            juce::Thread::sleep (after_ms);
            path.close (*this, id);
            ASSERT_TRUE (settings_gone());
            ASSERT_TRUE (setups_over());
            // The render thread's next frames are the meter's.
            juce::Thread::sleep (500);
            ASSERT_TRUE (app->running()) << app_log();
        }

    // The render thread still draws: a settings window opened now draws itself.
    press_meter();
    EXPECT_FALSE (placed_settings ({}, 30000).isEmpty()) << app_log();
    EXPECT_TRUE (app->running()) << app_log();
}

TEST_F (app_context, reset_and_quit_while_a_context_is_set_up_leave_the_app_whole)
{
    ASSERT_TRUE (meter_shows()) << app_log();
    ASSERT_TRUE (setups_over());

    // "Reset to default state" deletes both windows and makes a new meter window.
    int before = setups ("begin");
    press_meter();
    ASSERT_TRUE (setup_begins_after (before)) << app_log();
    choose_in_options_menu (options_item::last);
    ASSERT_TRUE (settings_gone());
    ASSERT_TRUE (setups_over());
    ASSERT_TRUE (app->running()) << app_log();
    ASSERT_TRUE (meter_shows()) << app_log();

    before = setups ("begin");
    press_meter();
    ASSERT_TRUE (setup_begins_after (before)) << app_log();
    sh ("wmctrl -i -c " + find_window ("Pexal"));
    ASSERT_TRUE (app->wait_exit (30000)) << "closing the main window did not quit the app";
    EXPECT_TRUE (app->exited_cleanly()) << app_log();
}
