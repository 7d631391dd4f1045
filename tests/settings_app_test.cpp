// The settings window in the real standalone app under Xvfb with openbox (and
// with the tiling i3), driven with real pointer events (xdotool) and read from
// screenshots.

#include "dial_reference.h"
#include "e2e_support.h"
#include "gl_harness.h"
#include "settings_ink.h"
#include "sorvel.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace e2e;
using namespace settings_ink;

namespace
{
    struct app_settings : ::testing::Test, session
    {
        app_settings() : session ("settings_app")
        {
            bin = home.getChildFile ("bin");
            bin.createDirectory();
            extra_env = { "PATH=" + bin.getFullPathName().toStdString() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin").toStdString() };
            opened = home.getChildFile ("opened.txt");
            // Stands in for the desktop's browser and writes down what it was asked to open.
            const auto opener = bin.getChildFile ("xdg-open");
            opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > " + opened.getFullPathName().quoted() + "\n", false, false, "\n");
            opener.setExecutePermission (true);
            atlas = cool_debug_font().atlas_image;
        }

        // Audio from silence: a null device, nothing paced.
        void quiet_audio()
        {
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");
        }

        // Audio from a 1 kHz sine at `rms_db` dBFS, paced in real time by a JACK dummy clock.
        bool sine_audio (double rms_db, double seconds)
        {
            const auto signal = home.getChildFile ("in.raw");
            return write_signal (signal, { { seconds, sine_at_rms (rms_db) } }) && paced_input (signal);
        }

        // Starts the app and waits for its main window; returns the window's id.
        juce::String open_app()
        {
            start_app();
            juce::String id;
            eventually (30000, [&] { id = find_window ("Pexal"); return id.isNotEmpty() || ! app->running(); });
            // The meter window's first ticks and frames.
            juce::Thread::sleep (1500);
            return id;
        }

        void quit_app (const juce::String& main_window)
        {
            sh ("wmctrl -i -c " + main_window);
            EXPECT_TRUE (app->wait_exit (20000)) << "closing the main window did not quit the app";
            app.reset();
        }

        // The meter's dials: the lower part of the main window, above the 21-pixel strip.
        juce::Point<int> meter_point (const juce::String& main_window)
        {
            const auto g = geometry (main_window);
            return { g.getCentreX(), g.getBottom() - 120 };
        }

        // The settings window's id once the meter window has placed it (centred
        // on the meter, or at `at`) and it has drawn itself; empty if it did not.
        juce::String wait_for_settings_window (std::optional<juce::Point<int>> at = {})
        {
            if (placed_settings (at).isEmpty())
                return {};
            return find_window ("Pexal Settings");
        }

        // Drags a row's bar by dy, and waits for the app to have taken the
        // release: it then puts the pointer back where the press was, and a
        // move made before that would be undone.
        void drag_row (juce::Point<int> from, int dy)
        {
            drag_by (from, 0, dy);
            EXPECT_TRUE (eventually (5000, [&] { return pointer_position() == from; }))
                << "the pointer is at " << pointer_position().toString() << ", not back at " << from.toString();
        }

        juce::Image shot (juce::Rectangle<int> area, const juce::String& name)
        {
            const auto image = gl_test::screenshot (area);
            save (image, name);
            return image;
        }

        // Puts the pointer below the rows and left of the credits image of a
        // settings window at scale u, so that no row is thickened. In two
        // steps: a move with --sync to where the pointer already is waits for
        // a motion that never comes.
        void pointer_off_the_rows (juce::Rectangle<int> area, float u)
        {
            const auto spot = area.getPosition() + juce::Point<int> ((int) (4.0f * u), (int) (150.0f * u));
            pointer_to (spot + juce::Point<int> (1, 0));
            pointer_to (spot);
            juce::Thread::sleep (200);
        }

        // Whether row r of the settings window reads `text` (fill: its bar's filled fraction).
        bool row_reads (const juce::String& settings_window, int r, const juce::String& text, float fill)
        {
            const auto area = geometry (settings_window);
            pointer_off_the_rows (area, 1.0f);
            const auto image = shot (area, "row" + juce::String (r) + "-" + text.trim().replaceCharacters (": ", "__"));
            if (! image.isValid() || image.getWidth() != 200)
                return false;
            return read_row (image, r, text.length() - 1, fill, 200) == without_first_cell (expected_ink (atlas, text));
        }

        // Starts the app at interface scale u, without saved host state, and
        // opens the settings window; its id, or empty.
        juce::String open_settings_at_scale (float u, juce::String& main_window)
        {
            host_settings().deleteFile();
            use_ui_scale (u);
            main_window = open_app();
            if (main_window.isEmpty())
                return {};
            click_at (meter_point (main_window));
            return wait_for_settings_window();
        }

        // Whether the settings window at scale u shows `text` with its top-left
        // corner at `at` times u (scale-1 pixels), white, or blue-grey over a
        // filled bar. Read from a screenshot with the pointer away from the rows.
        bool reads_at_scale (const juce::String& settings_window, float u, juce::Point<int> at,
                             const juce::String& text, bool over_fill)
        {
            const auto scaled = [u] (int pixels) { return (int) std::lround ((float) pixels * u); };
            const auto area = geometry (settings_window);
            pointer_off_the_rows (area, u);
            const auto image = shot (area, "scale" + juce::String (u) + "-" + text.trim().replaceCharacters (": ", "__"));
            if (! image.isValid() || image.getWidth() != (int) (200.0f * u))
                return false;
            std::string picture;
            return ink_mismatches (image, scaled (at.x), scaled (at.y), expected_ink_at (atlas, text, u), over_fill, picture) == 0;
        }

        juce::File bin, opened;
        juce::Image atlas;
    };

    // A window's WM_NORMAL_HINTS as xprop shows them.
    juce::String size_hints (const juce::String& id)
    {
        return sh ("xprop -id " + id + " WM_NORMAL_HINTS");
    }

    // Whether they hold a minimum and a maximum size, both `size`.
    bool hints_fix_size (const juce::String& id, juce::Point<int> size)
    {
        // "		program specified minimum size: 200 by 174"
        const auto wanted = juce::String (size.x) + " by " + juce::String (size.y);
        const auto hints = size_hints (id);
        return hints.contains ("program specified minimum size: " + wanted + "\n")
            && hints.contains ("program specified maximum size: " + wanted + "\n");
    }

    // i3's "floating" state of a window ("auto_on", "user_off", ...), from its
    // layout tree; empty when it does not hold the window.
    juce::String i3_floating (const juce::var& node, juce::int64 window)
    {
        if ((juce::int64) node["window"] == window)
            return node["floating"].toString();
        for (const auto* children : { "nodes", "floating_nodes" })
            if (const auto* list = node[children].getArray())
                for (const auto& child : *list)
                    if (const auto found = i3_floating (child, window); found.isNotEmpty())
                        return found;
        return {};
    }

    // The needle's angle in a screenshot of the meter's dial area (mono, 505 x 300).
    double needle_angle (const juce::Image& dial)
    {
        const dial_reference::view v { { 0, 0, 505, 300 } };
        return dial_reference::needle (dial, v, v.dial, dial_reference::mono_column, 1.0f, 0.0f, v.pivot (0.5f, 0.04f)).angle;
    }
}

TEST_F (app_settings, a_click_opens_it_and_a_nominal_drag_moves_label_and_needle)
{
    // 6 dB under the default nominal level: the needle stands straight up.
    ASSERT_TRUE (sine_audio (-24.0, 120.0)) << jack_log();
    const auto main_window = open_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << app_log();

    click_at (meter_point (main_window));
    const auto settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << "no settings window; " << app_log();
    ASSERT_EQ (geometry (settings).getWidth(), 200);
    ASSERT_EQ (geometry (settings).getHeight(), 174);
    EXPECT_TRUE (row_reads (settings, 0, " Nominal: -18dB", 1.0f / 3.0f));

    // Out of the meter's way, so the needle can be seen.
    const auto meter_area = geometry (main_window);
    sh ("xdotool windowmove " + settings + " " + juce::String (meter_area.getRight() + 30) + " 300");
    ASSERT_TRUE (eventually (5000, [&] { return geometry (settings).getX() >= meter_area.getRight(); }));
    // The dial is found anew at every reading: the window may still move.
    auto angle_now = [&]
    {
        const auto dial = meter_dial();
        return dial.isEmpty() ? 999.0 : needle_angle (gl_test::screenshot (dial));
    };
    EXPECT_TRUE (eventually (15000, [&] { return std::abs (angle_now()) < 0.05; })) << angle_now();

    // 80 pixels down takes 0.4 of the range off: the nominal level drops to -24 dB,
    // the level of the signal, so the needle goes to the end of its travel.
    const auto area = geometry (settings);
    drag_row (area.getPosition() + juce::Point<int> (180, 12), 80);
    EXPECT_TRUE (eventually (5000, [&] { return row_reads (settings, 0, " Nominal: -24dB", 0.0f); })) << app_log();
    EXPECT_TRUE (eventually (15000, [&] { return std::abs (angle_now() - 0.735) < 0.05; })) << angle_now();

    // The credits image opens the maker's page in the desktop's browser.
    click_at (area.getPosition() + juce::Point<int> (100, 150));
    EXPECT_TRUE (eventually (10000, [&] { return opened.existsAsFile() && opened.getSize() > 0; }));
    EXPECT_EQ (opened.loadFileAsString(), "https://pexal.example/");

    // Another click on the meter closes it.
    click_at (meter_point (main_window));
    EXPECT_TRUE (eventually (5000, [&] { return find_window ("Pexal Settings").isEmpty(); }));
}

TEST_F (app_settings, saved_defaults_and_the_open_window_carry_over_to_the_next_start)
{
    quiet_audio();
    auto main_window = open_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << app_log();
    click_at (meter_point (main_window));
    auto settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << app_log();

    // Nominal 60 pixels up: -18 + 0.3 x 18 = -12.6, shown as -13; rise speed two wheel steps up.
    auto area = geometry (settings);
    drag_row (area.getPosition() + juce::Point<int> (180, 12), -60);
    pointer_to (area.getPosition() + juce::Point<int> (180, 36));
    sh ("xdotool click 4 && sleep 0.1 && xdotool click 4");
    EXPECT_TRUE (eventually (5000, [&] { return row_reads (settings, 0, " Nominal: -13dB", 11.0f / 18.0f); }));
    EXPECT_TRUE (eventually (5000, [&] { return row_reads (settings, 1, " Rise speed: 5", 4.0f / 9.0f); }));
    click_at (area.getPosition() + juce::Point<int> (100, 108));

    // Moved by the user, then the app is closed with the window open.
    juce::Thread::sleep (500);
    sh ("xdotool windowmove " + settings + " 900 500");
    ASSERT_TRUE (eventually (5000, [&] { return geometry (settings).getPosition() != area.getPosition(); }));
    const auto left_at = settled_content ("Pexal Settings", 700, 5000).getPosition();
    quit_app (main_window);

    const auto user = juce::parseXML (user_settings());
    ASSERT_NE (user, nullptr) << "no per-user settings file";
    const struct { const char* key; double value; } saved[] = { { "nominal", -13 }, { "damping", 5 }, { "decay", 5 }, { "stereo", 0 } };
    for (const auto& s : saved)
    {
        bool found = false;
        for (auto* v : user->getChildWithTagNameIterator ("VALUE"))
            found = found || (v->getStringAttribute ("name") == s.key && v->getDoubleAttribute ("val") == s.value);
        EXPECT_TRUE (found) << s.key;
    }

    // With the host's saved state: the window opens again by itself, where it was left.
    main_window = open_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << app_log();
    settings = wait_for_settings_window (left_at);
    EXPECT_TRUE (settings.isNotEmpty()) << "the settings window did not reopen at " << left_at.toString() << ": "
                                        << content_area (find_window ("Pexal Settings")).toString() << "; " << app_log();
    quit_app (main_window);

    // Without it: the meter starts from the saved defaults.
    ASSERT_TRUE (host_settings().deleteFile());
    main_window = open_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << app_log();
    EXPECT_TRUE (find_window ("Pexal Settings").isEmpty());
    click_at (meter_point (main_window));
    settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << app_log();
    EXPECT_TRUE (row_reads (settings, 0, " Nominal: -13dB", 11.0f / 18.0f));
    EXPECT_TRUE (row_reads (settings, 1, " Rise speed: 5", 4.0f / 9.0f));
    quit_app (main_window);
}

TEST_F (app_settings, a_click_under_a_resting_pointer_counts_and_a_minimised_window_comes_back)
{
    quiet_audio();
    const auto main_window = open_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << app_log();

    // A click at the meter's centre opens the window centred on it: under the
    // pointer, which rests on the "Stereo" row. A second click without a move
    // switches it.
    const auto meter = content_area (main_window);
    click_at (meter.getCentre());
    const auto settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << "no settings window; " << app_log();
    const auto at = meter.getCentre() - content_area (settings).getPosition();
    ASSERT_TRUE (at.y > 72 && at.y < 92 && at.x > 10 && at.x < 190) << "the pointer is not on the Stereo row: " << at.toString();
    sh ("xdotool click 1");
    EXPECT_TRUE (eventually (10000, [&] { return content_area (find_window ("Pexal")).getWidth() == 1011; }))
        << "the click did not switch Stereo on: " << content_area (find_window ("Pexal")).toString();

    // Minimised, it comes back at the next click on the meter, where it was.
    const auto was_at = geometry (settings);
    sh ("xdotool windowminimize " + settings);
    ASSERT_TRUE (eventually (5000, [] { return find_window ("Pexal Settings").isEmpty(); })) << "not minimised";
    click_at (content_area (main_window).getPosition() + juce::Point<int> (20, 100));
    EXPECT_TRUE (eventually (5000, [] { return find_window ("Pexal Settings").isNotEmpty(); })) << "it did not come back";
    EXPECT_EQ (geometry (find_window ("Pexal Settings")), was_at);
    // Shown again, the framework paints it afresh and sends its position and
    // size anew: the fixed size is stated again.
    EXPECT_TRUE (eventually (2000, [] { return hints_fix_size (find_window ("Pexal Settings"), { 200, 174 }); }))
        << size_hints (find_window ("Pexal Settings"));

    // The next click closes it as always.
    click_at (content_area (main_window).getPosition() + juce::Point<int> (20, 100));
    EXPECT_TRUE (eventually (5000, [] { return find_window ("Pexal Settings").isEmpty(); }));
    quit_app (main_window);
}

TEST_F (app_settings, tells_the_window_manager_its_size_is_fixed_at_every_interface_scale)
{
    quiet_audio();
    const struct { double scale; juce::Point<int> size; } cases[] = {
        { 1.0, { 200, 174 } },
        { 2.0, { 400, 348 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        use_ui_scale (c.scale);
        const auto main_window = open_app();
        ASSERT_TRUE (main_window.isNotEmpty()) << app_log();
        click_at (content_area (main_window).getPosition() + juce::Point<int> (20, 100));
        const auto settings = wait_for_settings_window();
        ASSERT_TRUE (settings.isNotEmpty()) << "no settings window; " << app_log();

        // Read once it has been re-created on top, placed and framed: each of
        // those rewrote the hints.
        const auto area = geometry (settings);
        EXPECT_EQ (area.getWidth(), c.size.x);
        EXPECT_EQ (area.getHeight(), c.size.y);
        EXPECT_TRUE (hints_fix_size (settings, c.size)) << size_hints (settings);
        quit_app (main_window);
        // Else the next start opens the window by itself.
        host_settings().deleteFile();
    }
}

TEST_F (app_settings, floats_at_its_own_size_under_a_tiling_window_manager)
{
    const gl_test::scoped_window_manager i3 (gl_test::window_manager::i3);
    ASSERT_TRUE (i3.running()) << "i3 did not start";
    quiet_audio();
    const auto main_window = open_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << app_log();

    // i3 tiles the host's window at once; the meter sits in the tile's corner.
    juce::Rectangle<int> tile, last;
    ASSERT_TRUE (eventually (10000, [&] { last = tile; tile = geometry (main_window); return tile == last; }));
    ASSERT_GT (tile.getWidth(), 1800) << "not tiled: " << tile.toString();
    const auto meter = content_area (main_window);

    // Floating where the meter window puts it: centred on the meter.
    click_at (meter.getPosition() + juce::Point<int> (20, 100));
    const auto settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << "not placed centred on the meter " << meter.toString() << ": "
                                        << content_area (find_window ("Pexal Settings")).toString() << "; " << app_log();
    EXPECT_TRUE (i3_floating (juce::JSON::parse (sh ("i3-msg -t get_tree")), settings.getLargeIntValue()).endsWith ("_on")) << "i3 tiles it";
    const auto area = content_area (settings);
    EXPECT_EQ (area.getWidth(), 200);
    EXPECT_EQ (area.getHeight(), 174);
    EXPECT_EQ (geometry (main_window).toString(), tile.toString()) << "the meter's tile changed";

    click_at (meter.getPosition() + juce::Point<int> (20, 100));
    EXPECT_TRUE (eventually (5000, [] { return find_window ("Pexal Settings").isEmpty(); })) << "a click on the meter did not close it";
    juce::Thread::sleep (500);
    EXPECT_EQ (geometry (main_window).toString(), tile.toString());
    EXPECT_EQ (content_area (main_window).toString(), meter.toString());
    if (HasFailure())
        save (gl_test::screenshot ({ 0, 0, 1920, 1200 }), "under-i3");
    quit_app (main_window);
}

TEST_F (app_settings, at_interface_scales_2_and_a_half_it_looks_and_answers_as_at_scale_1)
{
    quiet_audio();
    const auto credits = juce::ImageCache::getFromMemory (BinaryData::credits_png, BinaryData::credits_pngSize);
    // Scale 1 is the reference. The credits image: 148 x 46 at scale 1, centred, 2 pixels up.
    const struct { float u; int width, height; juce::Rectangle<int> credits; } scales[] = {
        { 1.0f, 200, 174, { 26, 126, 148, 46 } },
        { 2.0f, 400, 348, { 52, 252, 296, 92 } },
        { 0.5f, 100, 87, { 13, 63, 74, 23 } },
    };
    for (const auto& scale : scales)
    {
        const float u = scale.u;
        SCOPED_TRACE (testing::Message() << "scale " << u);
        juce::String main_window;
        const auto settings = open_settings_at_scale (u, main_window);
        ASSERT_TRUE (settings.isNotEmpty()) << "no settings window; " << app_log();
        const auto at = [&] (int x, int y) {
            return geometry (settings).getPosition() + juce::Point<int> ((int) std::lround ((float) x * u), (int) std::lround ((float) y * u));
        };
        EXPECT_EQ (geometry (settings).getWidth(), scale.width);
        EXPECT_EQ (geometry (settings).getHeight(), scale.height);

        // Texts over empty bars, white; each row's first cell, a blank, left out.
        EXPECT_TRUE (reads_at_scale (settings, u, { 12, 76 }, "Stereo: Off", false));
        EXPECT_TRUE (reads_at_scale (settings, u, { 40, 100 }, "Save as default", false));
        // A shine that the pointer started on its way in has passed by then.
        EXPECT_TRUE (eventually (3000, [&] {
            return credits_mismatches (gl_test::screenshot (geometry (settings)), credits, scale.credits) == 0;
        })) << "the credits image is not where it belongs";

        // A click on the Stereo row's place switches it on.
        click_at (at (100, 84));
        EXPECT_TRUE (eventually (5000, [&] { return reads_at_scale (settings, u, { 12, 76 }, "Stereo: On", true); }))
            << "the click did not switch Stereo on";

        // 100 pixels up at scale 1 raise the nominal level by half its range: -18 to -9 dB.
        drag_row (at (180, 12), (int) std::lround (-100.0f * u));
        EXPECT_TRUE (eventually (5000, [&] { return reads_at_scale (settings, u, { 12, 4 }, "Nominal: -9dB", true); }))
            << "the drag did not move Nominal as at scale 1";

        quit_app (main_window);
    }
}
