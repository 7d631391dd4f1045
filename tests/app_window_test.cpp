// The meter window's size in the real standalone app under Xvfb with openbox:
// "Stereo" switched with the pointer keeps the meter's height (unless two
// faces would pass the size limits), every size the user gives the window (a
// dragged corner or edge, the window manager's drag, live or as an outline,
// its keyboard resize, a script, maximising) resizes the meter in the faces'
// shape, the host's "input muted" bar coming and going leaves it as it was,
// and the next start opens at the size the user left, at interface scale 1
// and at 1.5.
// Sizes are read off the X server, the faces off screenshots.

#include "dial_reference.h"
#include "e2e_support.h"
#include "gl_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace e2e;

namespace
{
    // The faces as the user must see them: 32:19, each as high as the dial
    // area, side by side from its left edge. The mean colour distance of the
    // screen's dials from them over the scales' top band (no needle passes
    // there), left of the lamps: a face stretched across a window of the
    // wrong width drifts away from it.
    float faces_mismatch (const juce::Image& dials, int faces, bool stereo)
    {
        using namespace dial_reference;
        const double face_width = dials.getHeight() * 32.0 / 19.0;
        float sum = 0;
        int n = 0;
        for (int y = (int) (0.05 * dials.getHeight()); y < (int) (0.15 * dials.getHeight()); ++y)
            for (int x = 0; x < dials.getWidth(); ++x)
            {
                const double across = (x + 0.5) / face_width;
                const int face = (int) across;
                const float fx = (float) (across - face);
                if (face >= faces || fx < 0.05f || fx > 0.8f)
                    continue;
                const float fy = 1.0f - ((float) y + 0.5f) / (float) dials.getHeight();
                const int column = stereo ? (face == 0 ? left_column : right_column) : mono_column;
                sum += distance (dial_reference::face (column, fx, fy, 0.0f), pixel (dials, x, y));
                ++n;
            }
        return n > 0 ? sum / (float) n : 999.0f;
    }

    struct app_window : ::testing::Test, session
    {
        app_window() : session ("app_window")
        {
            shots.deleteRecursively();
            shots.createDirectory();
            // Silence from a null device: the dials rest.
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");
        }

        void use_scale (double scale)
        {
            use_ui_scale (scale);
            u = scale;
        }

        void unmute_input()
        {
            host_settings().getParentDirectory().createDirectory();
            host_settings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                             "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n");
        }

        // The meter window's size for a base size at scale 1 (the strip added).
        juce::Point<int> window_for (int base_width, int base_height) const
        {
            return { (int) std::trunc ((double) ((float) u * (float) base_width)),
                     (int) std::floor ((double) ((float) u * (float) (base_height + 21))) };
        }

        int strip() const { return (int) std::floor ((double) ((float) u * 21.0f)); }

        // The meter's content once it has been still for a second.
        juce::Rectangle<int> meter()
        {
            return settled_content ("Pexal", 1000, 30000);
        }

        juce::Rectangle<int> start()
        {
            start_app();
            return meter();
        }

        // A press on the meter left of where the settings window opens (centred on it).
        void click_meter()
        {
            const auto content = content_area (find_window ("Pexal"));
            click_at ({ content.getX() + 20, content.getCentreY() });
        }

        void toggle_settings (bool open)
        {
            click_meter();
            if (open)
                ASSERT_FALSE (placed_settings().isEmpty()) << "no settings window";
            else
                ASSERT_TRUE (eventually (5000, [] { return find_window ("Pexal Settings").isEmpty(); }));
        }

        // Clicks "Stereo" and waits for the morph to start and the window to settle.
        juce::Rectangle<int> toggle_stereo()
        {
            const auto before = meter();
            const auto settings = content_area (find_window ("Pexal Settings"));
            // The settings window is drawn at the interface scale.
            click_at (settings.getPosition() + juce::Point<int> (juce::roundToInt (100 * u), juce::roundToInt (84 * u)));
            eventually (10000, [&] { return content_area (find_window ("Pexal")) != before; });
            return meter();
        }

        // Drags the corner resizer at the content's bottom right by (dx, dy).
        juce::Rectangle<int> drag_corner (int dx, int dy)
        {
            const auto content = meter();
            drag_by (content.getBottomRight() - juce::Point<int> (6, 6), dx, dy);
            return meter();
        }

        // The faces of a settled meter keep their shape, by size and on the screen.
        void expect_faces_in_shape (juce::Rectangle<int> content, bool stereo, const juce::String& name)
        {
            SCOPED_TRACE (name.toStdString());
            const int faces_height = content.getHeight() - strip();
            const double k = (stereo ? 2.0 : 1.0) * 32.0 / 19.0;
            EXPECT_NEAR (content.getWidth(), k * faces_height, k + 1.0) << content.toString();
            // The drawing settles after the window: a frame may still be on its way.
            juce::Image shot;
            float mismatch = 0.0f;
            eventually (3000, [&]
            {
                shot = gl_test::screenshot (content.withHeight (faces_height));
                mismatch = faces_mismatch (shot, stereo ? 2 : 1, stereo);
                return mismatch < 4.0f;
            });
            save (shot, name);
            EXPECT_LT (mismatch, 4.0f) << content.toString();
        }

        // The host's top-level window, found anew.
        juce::Rectangle<int> host_window() { return geometry (find_window ("Pexal")); }

        // The host's window round a meter of this size, with or without its notice bar.
        juce::Point<int> host_size_for (juce::Rectangle<int> content, bool bar) const
        {
            return { content.getWidth() + host_frame.x, content.getHeight() + host_frame.y + (bar ? 30 : 0) };
        }

        // Configure events the host's window gets in two seconds.
        int configure_events()
        {
            configure_watch watch (find_window ("Pexal"), home.getChildFile ("xev.log"));
            juce::Thread::sleep (2000);
            return (int) watch.sizes().size();
        }

        // The meter as it was, the host's window round it, and no stream of
        // configure events (a window fitted and refused in turn for good).
        void expect_meter_kept (juce::Rectangle<int> before, bool bar, const juce::String& name)
        {
            SCOPED_TRACE (name.toStdString());
            const auto wanted = host_size_for (before, bar);
            const bool fitted = eventually (10000, [&]
            {
                const auto w = host_window();
                return w.getWidth() == wanted.x && w.getHeight() == wanted.y;
            });
            const auto content = meter();
            EXPECT_TRUE (fitted) << host_window().toString();
            EXPECT_EQ (content.getWidth(), before.getWidth());
            EXPECT_EQ (content.getHeight(), before.getHeight());
            EXPECT_LE (configure_events(), 2) << "the window keeps being reconfigured";
            if (::testing::Test::HasFailure())
                save (gl_test::screenshot ({ 0, 0, 1920, 1200 }), name);
        }

        // "Mute audio input" switched in the host's Audio/MIDI Settings dialog:
        // the notice bar comes and goes; `check` is told whether it shows.
        void switch_input_mute (int times, bool& bar, const std::function<void (bool)>& check)
        {
            const auto dialog = open_audio_settings();
            ASSERT_FALSE (dialog.isEmpty()) << "no Audio/MIDI Settings dialog";
            for (int i = 1; i <= times; ++i)
            {
                click_at (dialog.getPosition() + juce::Point<int> (187, 23));   // "Mute audio input"
                bar = ! bar;
                check (bar);
            }
            ASSERT_TRUE (close_audio_settings());
        }

        // The meter once the host's window is fitted round it, in the faces' shape.
        juce::Rectangle<int> fitted_meter (bool bar, const juce::String& name)
        {
            SCOPED_TRACE (name.toStdString());
            juce::Rectangle<int> content;
            const bool fitted = eventually (10000, [&]
            {
                content = meter();
                const auto wanted = host_size_for (content, bar);
                return host_window().getWidth() == wanted.x && host_window().getHeight() == wanted.y;
            });
            EXPECT_TRUE (fitted) << host_window().toString() << " round " << content.toString();
            expect_faces_in_shape (content, false, name);
            return content;
        }

        // A window the window manager holds: the meter stays inside it, as large
        // as the limits let it be (the window is taller than 1080 pixels), and
        // no stream of configure events.
        juce::Rectangle<int> held_meter (const juce::String& name)
        {
            SCOPED_TRACE (name.toStdString());
            const auto content = meter();
            EXPECT_TRUE (host_window().contains (content)) << content.toString() << " in " << host_window().toString();
            EXPECT_EQ (content.getHeight(), 1080) << content.toString();
            expect_faces_in_shape (content, false, name);
            EXPECT_LE (configure_events(), 2) << "the held window keeps being reconfigured";
            return content;
        }

        // openbox's keyboard resize from its window menu: the first arrow key
        // picks the edge, the rest move it.
        void keyboard_resize (const char* edge, const char* step, int steps)
        {
            sh ("xdotool windowactivate --sync " + find_window ("Pexal"));
            sh ("xdotool key alt+space");
            juce::Thread::sleep (500);
            sh ("xdotool key Down Down Down Down Down Return");   // "Resize"
            juce::Thread::sleep (500);
            sh (juce::String ("xdotool key ") + edge);
            for (int i = 0; i < steps; ++i)
            {
                sh (juce::String ("xdotool key ") + step);
                juce::Thread::sleep (100);
            }
            sh ("xdotool key Return");
        }

        // Every size the window manager gives the host's window counts: a
        // script's, its keyboard resize, maximising. The meter takes it in the
        // faces' shape and the window is fitted round it; a window held
        // maximised keeps the largest meter inside it, and restoring brings
        // back the window and the meter from before.
        void window_manager_resizes (bool bar)
        {
            const auto id = find_window ("Pexal");
            const auto wm_size = [&] (int w, int h) { sh ("wmctrl -i -r " + id + " -e 0,100,100," + juce::String (w) + "," + juce::String (h)); };
            auto content = meter();
            wm_size (content.getWidth() + 400, content.getHeight() + 300);
            const auto larger = fitted_meter (bar, "script-larger");
            EXPECT_GT (larger.getHeight(), content.getHeight());
            wm_size (content.getWidth() + 100, content.getHeight());
            content = fitted_meter (bar, "script-smaller");
            EXPECT_LT (content.getHeight(), larger.getHeight());
            // The same size twice, as a script may set it, and several in a quick row.
            wm_size (800, 500);
            juce::Thread::sleep (400);
            wm_size (800, 500);
            fitted_meter (bar, "the-same-size-twice");
            wm_size (700, 400);
            wm_size (600, 350);
            wm_size (650, 600);
            content = fitted_meter (bar, "sizes-in-a-quick-row");

            keyboard_resize ("Down", "Down", 8);
            const auto grown = fitted_meter (bar, "keyboard-grows");
            EXPECT_GT (grown.getHeight(), content.getHeight());
            keyboard_resize ("Down", "Up", 8);
            content = fitted_meter (bar, "keyboard-shrinks");
            EXPECT_LT (content.getHeight(), grown.getHeight());

            const auto before = host_window();
            sh ("wmctrl -i -r " + id + " -b add,maximized_vert,maximized_horz");
            ASSERT_TRUE (eventually (5000, [&] { return host_window().getWidth() > 1900; }))
                << "not maximised: " << host_window().toString();
            const auto held = held_meter ("maximised");
            // The notice bar takes its 30 pixels from the held window's room and gives them back.
            switch_input_mute (2, bar, [&] (bool)
            {
                const auto now = held_meter ("maximised-mute-switched");
                EXPECT_EQ (now.getWidth(), held.getWidth());
                EXPECT_EQ (now.getHeight(), held.getHeight());
            });
            // "Stereo" switched there and back: the window stays maximised, and
            // the largest meter inside it comes back.
            const auto maximised = host_window();
            toggle_settings (true);
            for (int i = 0; i < 2; ++i)
            {
                const auto form = meter();
                toggle_stereo();
                juce::Rectangle<int> last;
                EXPECT_TRUE (eventually (10000, [&]
                {
                    const auto now = meter();
                    const bool settled = now == last && now != form;
                    last = now;
                    juce::Thread::sleep (300);
                    return settled;
                })) << "the morph did not end";
                EXPECT_EQ (host_window(), maximised) << "no longer maximised";
            }
            toggle_settings (false);
            const auto switched_back = held_meter ("maximised-stereo-switched");
            EXPECT_EQ (switched_back, held);
            sh ("wmctrl -i -r " + id + " -b remove,maximized_vert,maximized_horz");
            const auto restored = fitted_meter (bar, "restored");
            EXPECT_EQ (restored.getWidth(), content.getWidth()) << "not the meter from before";
            EXPECT_EQ (restored.getHeight(), content.getHeight()) << "not the meter from before";
            EXPECT_EQ (host_window().getWidth(), before.getWidth());
            EXPECT_EQ (host_window().getHeight(), before.getHeight());

            // Maximised and restored at once, while the window manager still
            // refuses the fits round the maximised meter: the restore counts.
            sh ("wmctrl -i -r " + id + " -b add,maximized_vert,maximized_horz");
            juce::Thread::sleep (300);
            sh ("wmctrl -i -r " + id + " -b remove,maximized_vert,maximized_horz");
            EXPECT_TRUE (eventually (5000, [&] { return host_window().getWidth() == before.getWidth()
                                                        && host_window().getHeight() == before.getHeight(); }))
                << "not the window from before: " << host_window().toString();
            const auto restored_at_once = fitted_meter (bar, "restored-at-once");
            EXPECT_EQ (restored_at_once.getWidth(), content.getWidth()) << "not the meter from before";
            EXPECT_EQ (restored_at_once.getHeight(), content.getHeight()) << "not the meter from before";

            // A press on the corner held still while the window manager resizes
            // (on the corner, not the meter: no settings window opens): the
            // pointer's drag decides, and it asks for no new size.
            const auto corner = meter().getBottomRight() - juce::Point<int> (6, 6);
            pointer_to (corner + juce::Point<int> (1, 0));
            pointer_to (corner);
            sh ("xdotool mousedown 1");
            juce::Thread::sleep (300);
            sh ("wmctrl -i -r " + id + " -e 0,-1,-1,700,500");
            juce::Thread::sleep (1500);
            sh ("xdotool mouseup 1");
            expect_meter_kept (content, bar, "corner-held-still");
            EXPECT_TRUE (find_window ("Pexal Settings").isEmpty()) << "the press missed the corner";

            // Maximised, then restored and resized in one script: the
            // script's size counts as soon as the window is let go.
            sh ("wmctrl -i -r " + id + " -b add,maximized_vert,maximized_horz");
            ASSERT_TRUE (eventually (5000, [&] { return host_window().getWidth() > 1900; }));
            held_meter ("maximised-again");
            sh ("wmctrl -i -r " + id + " -b remove,maximized_vert,maximized_horz; wmctrl -i -r " + id + " -e 0,100,100,"
                + juce::String (before.getWidth() + 300) + "," + juce::String (before.getHeight() + 200));
            EXPECT_TRUE (eventually (10000, [&] { return meter().getHeight() > content.getHeight(); }))
                << "the script's size right after the restore did not count: " << meter().toString();
            const auto resized = fitted_meter (bar, "restored-and-resized");
            juce::Thread::sleep (1500);
            EXPECT_EQ (meter(), resized) << "the window sprang back";
        }

        // openbox's own resize: Alt + right-button drag from inside the
        // meter's bottom-right quarter, in ten steps. The window manager grabs
        // the pointer, so the app sees no press, only the sizes it is given:
        // the meter follows in the faces' shape, never back to where it was,
        // and the host's window ends fitted round it.
        juce::Rectangle<int> window_manager_drag (int dx, int dy, bool bar, const juce::String& name, size_t least_sizes = 5)
        {
            SCOPED_TRACE (name.toStdString());
            const auto before = meter();
            const auto old_host = host_window();
            configure_watch watch (find_window ("Pexal"), home.getChildFile ("xev.log"));
            pointer_to (before.getPosition() + juce::Point<int> (before.getWidth() * 3 / 4, before.getHeight() * 3 / 4));
            sh ("xdotool keydown Alt_L mousedown 3");
            for (int i = 0; i < 10; ++i)
            {
                sh ("xdotool mousemove_relative --sync -- " + juce::String (dx / 10) + " " + juce::String (dy / 10));
                juce::Thread::sleep (50);
            }
            sh ("xdotool mouseup 3 keyup Alt_L");
            const auto content = meter();
            const auto sizes = watch.sizes();

            EXPECT_TRUE (find_window ("Pexal Settings").isEmpty()) << "the app took the press for a click";
            EXPECT_GE (sizes.size(), least_sizes) << "the window manager did not resize the window";
            const juce::Point<int> old_size (old_host.getWidth(), old_host.getHeight());
            EXPECT_EQ (std::count (sizes.begin(), sizes.end(), old_size), 0)
                << "the window went back to its old size, " << old_size.toString();
            const auto wanted = host_size_for (content, bar);
            EXPECT_TRUE (eventually (5000, [&] { return host_window().getWidth() == wanted.x && host_window().getHeight() == wanted.y; }))
                << host_window().toString() << " round " << content.toString();
            expect_faces_in_shape (content, false, name);
            return content;
        }

        // openbox draws only an outline while resizing, and sizes the window
        // once at the release (as several window managers do by default).
        void outline_resizing (bool on)
        {
            const auto rc = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/openbox/rc.xml");
            if (on)
            {
                rc.getParentDirectory().createDirectory();
                rc.replaceWithText (juce::File ("/etc/xdg/openbox/rc.xml").loadFileAsString()
                                        .replace ("<drawContents>yes</drawContents>", "<drawContents>no</drawContents>"));
            }
            else
            {
                rc.deleteFile();
            }
            sh ("openbox --reconfigure");
            juce::Thread::sleep (500);
        }

        // The height line of the state the host saved at quit.
        int saved_height() const
        {
            const auto xml = juce::parseXML (host_settings());
            if (xml == nullptr)
                return -1;
            juce::MemoryBlock state;
            for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
                if (v->getStringAttribute ("name") == "filterState")
                    state.fromBase64Encoding (v->getStringAttribute ("val"));
            return juce::StringArray::fromLines (state.toString())[1].getIntValue();
        }

        void quit()
        {
            sh ("wmctrl -i -c " + find_window ("Pexal"));
            const bool quit = app->wait_exit (20000);
            if (! quit)
                save (gl_test::screenshot ({ 0, 0, 1920, 1200 }), "not-quit");
            EXPECT_TRUE (quit) << "closing the main window did not quit the app; windows:\n"
                               << sh ("wmctrl -l; xdotool getmouselocation; xwininfo -root -children") << "app log:\n" << app_log();
            app.reset();
        }

        // The whole walk: three morphs, a drag in stereo, a morph back, drags
        // in mono, the input muted and unmuted, the window manager's own sizes
        // and drags, a restart. `bar`: the host's notice bar shows at the start.
        void walk (bool bar)
        {
            auto content = start();
            ASSERT_FALSE (content.isEmpty()) << "no meter window; app log:\n" << app_log();
            const auto host = host_window();
            host_frame = { host.getWidth() - content.getWidth(), host.getHeight() - content.getHeight() - (bar ? 30 : 0) };
            const auto mono = window_for (505, 300);
            const auto stereo = window_for (1011, 300);
            EXPECT_EQ (content.getWidth(), mono.x);
            EXPECT_EQ (content.getHeight(), mono.y);

            toggle_settings (true);
            for (int i = 1; i <= 3; ++i)
            {
                SCOPED_TRACE ("morph " + std::to_string (i));
                content = toggle_stereo();
                const auto expected = i % 2 == 1 ? stereo : mono;
                EXPECT_NEAR (content.getWidth(), expected.x, 1);
                EXPECT_EQ (content.getHeight(), expected.y);
            }
            toggle_settings (false);

            content = drag_corner (-200, -30);
            EXPECT_LT (content.getHeight(), stereo.y);
            expect_faces_in_shape (content, true, "dragged-stereo");

            toggle_settings (true);
            const auto dragged = content;
            content = toggle_stereo();
            EXPECT_EQ (content.getHeight(), dragged.getHeight()) << "a morph keeps the height";
            toggle_settings (false);
            expect_faces_in_shape (content, false, "morphed-mono");

            content = drag_corner (150, 40);
            EXPECT_GT (content.getHeight(), dragged.getHeight());
            expect_faces_in_shape (content, false, "dragged-mono");

            // Straight drags of the corner: down grows the meter, up shrinks
            // it. So does the host's own bottom edge.
            auto last = content;
            content = drag_corner (0, 100);
            EXPECT_GT (content.getHeight(), last.getHeight()) << "a straight drag down";
            last = content;
            content = drag_corner (0, -60);
            EXPECT_LT (content.getHeight(), last.getHeight()) << "a straight drag up";
            last = content;
            drag_by ({ host_window().getCentreX(), host_window().getBottom() - 2 }, 0, 60);
            content = meter();
            EXPECT_GT (content.getHeight(), last.getHeight()) << "the host's bottom edge dragged down";
            expect_faces_in_shape (content, false, "dragged-edge");

            // A floating window keeps its meter whenever the bar comes or goes.
            const auto muted_from = content;
            int switches = 0;
            switch_input_mute (4, bar, [&] (bool shows) { expect_meter_kept (muted_from, shows, "mute-switch-" + juce::String (++switches)); });
            window_manager_resizes (bar);

            content = meter();
            const auto grown = window_manager_drag (300, 200, bar, "window-manager-drag-grows");
            EXPECT_GT (grown.getHeight(), content.getHeight());
            content = window_manager_drag (-200, -100, bar, "window-manager-drag-shrinks");
            EXPECT_LT (content.getHeight(), grown.getHeight());
            outline_resizing (true);
            const auto outlined = window_manager_drag (250, 150, bar, "window-manager-outline-drag", 1);
            outline_resizing (false);
            EXPECT_GT (outlined.getHeight(), content.getHeight());
            content = outlined;

            quit();
            // Kept at scale 1: the same height gives the same window at the scale.
            EXPECT_EQ (window_for (0, saved_height()).y, content.getHeight()) << saved_height();

            const auto reopened = start();
            EXPECT_EQ (reopened.getWidth(), content.getWidth());
            EXPECT_EQ (reopened.getHeight(), content.getHeight());
            quit();
        }

        double u = 1.0;
        // What the host's window adds round the meter, less its notice bar.
        juce::Point<int> host_frame;
    };
}

TEST_F (app_window, keeps_its_size_and_shape_with_the_input_muted_bar)
{
    walk (true);
}

TEST_F (app_window, keeps_its_size_and_shape_at_interface_scale_one_and_a_half)
{
    use_scale (1.5);
    unmute_input();
    walk (false);
}

TEST_F (app_window, stereo_at_the_largest_size_stays_within_the_limits)
{
    auto content = start();
    ASSERT_FALSE (content.isEmpty()) << "no meter window; app log:\n" << app_log();
    const auto id = find_window ("Pexal");
    sh ("wmctrl -i -r " + id + " -e 0,0,0,-1,-1");
    ASSERT_TRUE (eventually (5000, [&] { return host_window().getX() < 50; }));
    content = drag_corner (2000, 1000);
    EXPECT_EQ (content.getWidth(), 1784);
    EXPECT_EQ (content.getHeight(), 1080);

    // The largest meter whose two faces fit: 570 high, 1920 wide.
    toggle_settings (true);
    const auto largest_host = host_window();
    configure_watch watch (id, home.getChildFile ("xev.log"));
    content = toggle_stereo();
    // The host's window round the largest window of a meter, bar and frame included.
    const juce::Point<int> limit (largest_host.getWidth() - 1784 + 1920, largest_host.getHeight());
    for (const auto size : watch.sizes())
        if (size.x > limit.x || size.y > limit.y)
        {
            ADD_FAILURE() << "past the limits during the morph: " << size.toString();
            break;
        }
    EXPECT_EQ (content.getWidth(), 1920);
    EXPECT_EQ (content.getHeight(), 591);
    toggle_settings (false);

    quit();
    // The morph showed the nearest height it could; the user's height stays.
    EXPECT_EQ (saved_height(), 1059);
    const auto reopened = start();
    EXPECT_EQ (reopened.getWidth(), 1920);
    EXPECT_EQ (reopened.getHeight(), 591);
    quit();
}

TEST_F (app_window, opening_at_another_scale_keeps_the_size_left)
{
    // Saved at 300 (505 x 321 at scale 1): the window at 0.5 cannot be that
    // small, at 4 that large. Each opens at the nearest size it can show.
    const struct { double scale; int height; } scales[] = { { 0.5, 200 }, { 4.0, 1080 } };
    for (const auto& s : scales)
    {
        SCOPED_TRACE (s.scale);
        use_scale (s.scale);
        const auto content = start();
        EXPECT_EQ (content.getHeight(), s.height);
        quit();
        EXPECT_EQ (saved_height(), 300) << "opening rewrote the saved size";
    }
    use_scale (1.0);
    const auto content = start();
    EXPECT_EQ (content.getWidth(), 505);
    EXPECT_EQ (content.getHeight(), 321);
    quit();
}

TEST_F (app_window, fills_its_tile_under_a_tiling_window_manager)
{
    const gl_test::scoped_window_manager i3 (gl_test::window_manager::i3);
    ASSERT_TRUE (i3.running()) << "i3 did not start";
    // i3 draws no frame of its own round the host's window, which draws its own title bar.
    host_frame = { 8, 34 };
    const bool bar = true;

    // Quit the moment the window shows, while i3 tiles it: the size left
    // before stays, so the next floating window opens at it.
    start_app();
    ASSERT_TRUE (eventually (20000, [] { return ! find_window ("Pexal").isEmpty(); })) << app_log();
    quit();
    EXPECT_EQ (saved_height(), 300) << "the tile's size was kept as the user's";

    // Tiled at once: the whole screen, which the meter's limits do not fill.
    ASSERT_FALSE (start().isEmpty()) << "no meter window; app log:\n" << app_log();
    const auto id = find_window ("Pexal");
    const auto tiled = held_meter ("tiled");
    ASSERT_GT (host_window().getWidth(), 1800) << "not tiled: " << host_window().toString();

    // A second window beside it, then gone: the meter goes straight to the
    // largest inside its tile, never showing the floating meter, with one fit
    // asked (i3 configures the window and states it, and refuses the fit).
    {
        configure_watch watch (id, home.getChildFile ("xev.log"));
        std::vector<juce::Rectangle<int>> seen;
        const auto watch_meter = [&] (int ms)
        {
            eventually (ms, [&] { seen.push_back (content_area (find_window ("Pexal"))); return false; });
        };
        auto other = std::make_unique<process> (std::vector<std::string> { "xev", "-name", "beside" }, env(),
                                                 home.getChildFile ("beside.log"));
        watch_meter (2500);
        const auto half = meter();
        EXPECT_LT (host_window().getWidth(), 1000) << "no second tile: " << host_window().toString();
        EXPECT_TRUE (host_window().contains (half)) << half.toString() << " in " << host_window().toString();
        EXPECT_GE (half.getRight(), host_window().getRight() - 8) << "not the largest meter inside: " << half.toString();
        expect_faces_in_shape (half, false, "half-tile");

        // A drag of the meter's corner there stays inside the tile.
        const auto dragged = drag_corner (150, 60);
        EXPECT_TRUE (host_window().contains (dragged)) << dragged.toString() << " in " << host_window().toString();

        other.reset();
        watch_meter (2500);
        EXPECT_EQ (meter(), tiled);
        for (const auto& r : seen)
            if (! r.isEmpty() && r.getWidth() == 505 && r.getHeight() == 321)
            {
                ADD_FAILURE() << "the floating meter showed in the tile";
                break;
            }
        // Each change: i3's size and its word on it, and one fit refused.
        EXPECT_LE (watch.sizes().size(), 6u) << "more than one fit asked a change";
    }

    // Floated: the window and the meter from before it was tiled.
    sh ("i3-msg '[id=" + id + "] floating enable'");
    const auto floated = fitted_meter (bar, "floated");
    EXPECT_EQ (floated.getWidth(), 505);
    EXPECT_EQ (floated.getHeight(), 321);
    // Resized with i3's own floating resize (Alt + right-button drag).
    const auto resized = window_manager_drag (300, 200, bar, "floating-drag");
    EXPECT_GT (resized.getHeight(), floated.getHeight());

    // Tiled again, then floated again: the resized meter comes back.
    sh ("i3-msg '[id=" + id + "] floating disable'");
    const auto tiled_again = held_meter ("tiled-again");
    EXPECT_EQ (tiled_again.getWidth(), tiled.getWidth());
    EXPECT_EQ (tiled_again.getHeight(), tiled.getHeight());
    sh ("i3-msg '[id=" + id + "] floating enable'");
    const auto back = fitted_meter (bar, "floated-again");
    EXPECT_EQ (back.getWidth(), resized.getWidth());
    EXPECT_EQ (back.getHeight(), resized.getHeight());
    if (HasFailure())
        save (gl_test::screenshot ({ 0, 0, 1920, 1200 }), "under-i3");

    quit();
    EXPECT_EQ (window_for (0, saved_height()).y, resized.getHeight()) << saved_height();
}
