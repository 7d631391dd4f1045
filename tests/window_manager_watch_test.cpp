// What the window manager states about a top-level window, read from its
// events by the watch, under real window managers: openbox, which states a
// maximised window's hold, and i3, which holds a tiled window without a word.
#include <gtest/gtest.h>

#include "gl_harness.h"
#include "native_window.h"

#include <optional>
#include <vector>

namespace
{
    // A window like the standalone host's: it draws its own title bar and sizes itself.
    struct watched_window
    {
        watched_window()
        {
            window.setResizable (true, false);
            window.setSize (500, 350);
            window.setTopLeftPosition (300, 200);
            window.setVisible (true);
            gl_test::pump_for (500);
            watch.watch (&window);
            id = juce::String ((juce::int64) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
            take();
        }

        ~watched_window() { watch.watch (nullptr); }

        // Runs a command while the window answers (xdotool waits for the
        // window to take the focus, which needs the message loop).
        void run (const juce::String& command) const
        {
            juce::ChildProcess child;
            ASSERT_TRUE (child.start (juce::StringArray { "sh", "-c", command.replace ("WID", id) }, 0)) << command;
            ASSERT_TRUE (gl_test::pump_until ([&] { return ! child.isRunning(); }, 10000)) << command;
            EXPECT_EQ (child.getExitCode(), 0u) << command;
        }

        // Reports until `done` holds (or the time is up), news and answers gathered.
        bool until (const std::function<bool()>& done, int timeout_ms = 5000)
        {
            return gl_test::pump_until ([&] { take(); return done(); }, timeout_ms);
        }

        void take()
        {
            deliver_waiting_events();
            last = watch.take_report();
            if (last.news)
                news.push_back (*last.news);
            if (last.answer)
                answers.push_back (*last.answer);
        }
        void forget()
        {
            news.clear();
            answers.clear();
        }
        bool refused() const { return ! answers.empty() && ! answers.back().granted; }
        bool granted (juce::Point<int> size) const { return ! answers.empty() && answers.back().granted && answers.back().size == size; }

        juce::DocumentWindow window { "watched", juce::Colours::black, juce::DocumentWindow::allButtons };
        window_manager_watch watch;
        juce::String id;
        window_manager_report last;
        std::vector<juce::Point<int>> news;
        std::vector<window_manager_report::reply> answers;
    };
}

TEST (window_manager_watch, tells_grants_refusals_holds_and_sizes_of_the_window_managers_own_under_openbox)
{
    watched_window w;
    ASSERT_TRUE (w.watch.watching());
    EXPECT_EQ (w.last.size, juce::Point<int> (500, 350));

    // A request granted: the window's size, and no news of it.
    w.forget();
    w.window.setSize (600, 400);
    EXPECT_TRUE (w.until ([&] { return w.granted ({ 600, 400 }); }));
    EXPECT_EQ (w.last.size, juce::Point<int> (600, 400));
    EXPECT_TRUE (w.news.empty());

    // A size of its own (a script's): news, whatever the framework had asked.
    w.run ("wmctrl -i -r WID -e 0,100,100,700,500");
    EXPECT_TRUE (w.until ([&] { return ! w.news.empty(); }));
    EXPECT_EQ (w.news.back(), juce::Point<int> (700, 500));

    // Maximised: stated, and its size is news; a request then is refused.
    w.forget();
    w.run ("wmctrl -i -r WID -b add,maximized_vert,maximized_horz");
    EXPECT_TRUE (w.until ([&] { return w.last.stated_hold && ! w.news.empty(); }));
    const auto maximised = w.last.size;
    EXPECT_GT (maximised.x, 1900);
    w.window.setSize (650, 450);
    EXPECT_TRUE (w.until ([&] { return w.refused(); }));
    EXPECT_EQ (w.last.size, maximised);
    EXPECT_FALSE (w.last.asked.has_value());

    // Restored: no longer stated, the size from before is news, and the
    // refusal before it is not repeated.
    w.forget();
    w.run ("wmctrl -i -r WID -b remove,maximized_vert,maximized_horz");
    EXPECT_TRUE (w.until ([&] { return ! w.last.stated_hold && ! w.news.empty(); }));
    EXPECT_NE (w.news.back(), maximised);
    EXPECT_FALSE (w.refused());

    // Its window menu (the way to its keyboard resize) takes the keyboard
    // from the window until it closes.
    w.run ("xdotool windowactivate --sync WID");
    w.run ("xdotool key alt+space");
    EXPECT_TRUE (w.until ([&] { return w.last.keyboard_taken; }));
    // A busy window manager may take the first Escape before its menu is up.
    bool given_back = false;
    for (int i = 0; i < 5 && ! given_back; ++i)
    {
        w.run ("xdotool key Escape");
        given_back = w.until ([&] { return ! w.last.keyboard_taken; }, 2000);
    }
    EXPECT_TRUE (given_back);
}

TEST (window_manager_watch, tells_a_tile_by_its_refusals_under_i3)
{
    const gl_test::scoped_window_manager i3 (gl_test::window_manager::i3);
    ASSERT_TRUE (i3.running());
    watched_window w;
    ASSERT_TRUE (w.until ([&] { return w.last.size.x > 1900; })) << "not tiled";

    // A request refused, and no hold stated.
    w.forget();
    w.window.setSize (600, 400);
    EXPECT_TRUE (w.until ([&] { return w.refused(); }));
    EXPECT_FALSE (w.last.stated_hold);
    EXPECT_TRUE (w.news.empty());

    // Floated: the size it floats the window at is news, and a request is granted.
    w.forget();
    w.run ("i3-msg '[id=WID] floating enable'");
    EXPECT_TRUE (w.until ([&] { return ! w.news.empty(); }));
    w.window.setSize (640, 420);
    EXPECT_TRUE (w.until ([&] { return w.granted ({ 640, 420 }); }));
    EXPECT_FALSE (w.refused());
}
