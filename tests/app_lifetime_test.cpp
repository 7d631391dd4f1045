// The two windows' shared lifetime in the real app built with AddressSanitizer
// and UndefinedBehaviorSanitizer: the settings window borrows the meter
// window's rows and deletes itself from its close button, the meter window
// deletes it on the way out, and the host's "Reset to default state" deletes
// both and builds new ones. A bad access, a leak or undefined behaviour ends
// the sanitized app with a report and a failing exit status.

#include "e2e_support.h"
#include "gl_harness.h"

#include <gtest/gtest.h>

#ifndef PEXAL_SANITIZED_APP
 #error "PEXAL_SANITIZED_APP must name the sanitized standalone app"
#endif

using namespace e2e;

namespace
{
    // The software GL driver that Mesa loads on this display, kept loaded for the run.
    juce::String gl_driver()
    {
        for (const auto& dir : juce::File ("/usr/lib").findChildFiles (juce::File::findDirectories, false))
            if (dir.getChildFile ("dri/swrast_dri.so").existsAsFile())
                return dir.getChildFile ("dri/swrast_dri.so").getFullPathName();
        return {};
    }

    struct app_lifetime : ::testing::Test, session
    {
        app_lifetime() : session ("app_lifetime")
        {
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");
        }

        void start()
        {
            std::vector<std::string> sanitizers {
                "ASAN_OPTIONS=detect_leaks=1",
                "UBSAN_OPTIONS=print_stacktrace=1",
                "LSAN_OPTIONS=suppressions=" + std::string (PEXAL_LSAN_SUPPRESSIONS) };
            if (gl_driver().isNotEmpty())
                sanitizers.push_back ("LD_PRELOAD=" + gl_driver().toStdString());
            start_app (PEXAL_SANITIZED_APP, sanitizers);
        }

        bool meter_shows() { return ! settled_content ("Pexal", 1000, 60000).isEmpty(); }

        // A press on the meter, left of where the settings window opens.
        void press_meter()
        {
            const auto content = content_area (find_window ("Pexal"));
            click_at ({ content.getX() + 20, content.getCentreY() });
        }

        bool settings_shows() { return ! settled_content ("Pexal Settings", 700, 30000).isEmpty(); }
        bool settings_gone() { return eventually (15000, [] { return find_window ("Pexal Settings").isEmpty(); }); }

        // On a loaded machine the host's pop-up menu now and then closes without
        // taking the choice; a user tries again, and so does the test.
        bool reset_to_default_state()
        {
            for (int attempt = 1; attempt <= 3; ++attempt)
            {
                choose_in_options_menu (options_item::last);   // "Reset to default state"
                if (eventually (5000, [] { return find_window ("Pexal Settings").isEmpty(); }))
                    return true;
                save (gl_test::screenshot ({ 0, 0, 1920, 1200 }), "reset-attempt-" + juce::String (attempt));
                std::cout << "reset attempt " << attempt << " left the settings window" << std::endl;
            }
            return false;
        }
    };
}

TEST_F (app_lifetime, windows_opened_closed_reset_and_quit_leave_no_sanitizer_report)
{
    start();
    ASSERT_TRUE (meter_shows()) << app_log();

    press_meter();
    ASSERT_TRUE (settings_shows()) << app_log();
    sh ("wmctrl -i -c " + find_window ("Pexal Settings"));   // its close button
    ASSERT_TRUE (settings_gone()) << app_log();

    press_meter();
    ASSERT_TRUE (settings_shows()) << app_log();

    // Deletes the meter window with the settings window open, and the processor.
    ASSERT_TRUE (reset_to_default_state()) << "the reset left the settings window; " << app_log();
    ASSERT_TRUE (meter_shows()) << app_log();

    press_meter();
    ASSERT_TRUE (settings_shows()) << app_log();

    // Quit with the settings window open.
    sh ("wmctrl -i -c " + find_window ("Pexal"));
    ASSERT_TRUE (app->wait_exit (60000)) << "closing the main window did not quit the app";
    EXPECT_TRUE (app->exited_cleanly()) << app_log();
    EXPECT_FALSE (app_log().contains ("Sanitizer") || app_log().contains ("runtime error")) << app_log();
}
