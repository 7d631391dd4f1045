// The meter window's side of the settings window: opening and closing it with a
// press, placing it at the next tick, reopening it in a new meter window.

#include "editor.h"
#include "server_frame.h"
#include "settings_support.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace settings_test;

namespace
{
    // Keeps every core busy while it lives.
    class busy_machine
    {
    public:
        busy_machine()
        {
            for (unsigned i = 0; i < std::max (2u, std::thread::hardware_concurrency()); ++i)
                threads.emplace_back ([this]
                {
                    volatile unsigned long n = 0;
                    while (! stop.load())
                        n = n + 1;
                });
        }

        ~busy_machine()
        {
            stop = true;
            for (auto& t : threads)
                t.join();
        }

    private:
        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;
    };

    class meter_and_settings : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            user_settings_file().deleteFile();
            juce::Desktop::setMousePosition (far_corner);
            processor = std::make_unique<PexalAudioProcessor>();
        }

        void TearDown() override
        {
            editor.reset();
            delete processor->settings_window;
            processor.reset();
            user_settings_file().deleteFile();
        }

        // A meter window on the desktop near (300, 300) whose ticks the test runs.
        PexalAudioProcessorEditor& open_meter()
        {
            editor.reset (static_cast<PexalAudioProcessorEditor*> (processor->createEditor()));
            editor->stopTimer();
            editor->setTopLeftPosition (300, 300);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            return *editor;
        }

        // Lets the window manager frame new windows, as the time between two ticks does.
        static void settle() { gl_test::pump_for (300); }

        void press_meter()
        {
            const juce::Point<float> at (50.0f, 50.0f);
            const auto now = juce::Time::getCurrentTime();
            editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                                 juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                 editor.get(), editor.get(), now, at, now, 1, false));
        }

        void tick() { editor->timerCallback(); }
        void settle_and_tick() { settle(); tick(); settle(); }

        // Ticks at the timer's pace, from right after an opening, until the window is placed.
        void tick_until_placed()
        {
            tick();
            // A loaded machine's window manager can take a while to frame the window.
            for (int i = 0; i < 120 && editor->place_settings; ++i)
            {
                gl_test::pump_for (33);
                tick();
            }
            settle();
        }

        // Lets the placement take effect: the window records its moves from then on.
        void until_placement_took_effect()
        {
            gl_test::pump_until ([&] { return settings() == nullptr || settings()->track_position; }, 10000);
        }

        // Once the placement took effect: the window sits at `p` and `p` is what is saved.
        void expect_placed_and_saved_at (juce::Point<int> p)
        {
            until_placement_took_effect();
            ASSERT_TRUE (settings()->track_position);
            gl_test::pump_for (300);
            EXPECT_EQ (settings()->getScreenPosition(), p);
            EXPECT_EQ (processor->settings_x.load(), p.x);
            EXPECT_EQ (processor->settings_y.load(), p.y);
        }

        PexalAudioProcessorSettings* settings() const { return processor->settings_window; }

        // Opens the settings window and has the tick place it, after its wait
        // for a frame, once the window manager has framed it but before the
        // framework has read the frame: no event is handled in between.
        void place_before_the_frame_is_read()
        {
            press_meter();
            ASSERT_NE (settings(), nullptr);
            for (int i = 0; i < 500 && ! framed_on_server (*settings()); ++i)
                juce::Thread::sleep (20);
            ASSERT_TRUE (framed_on_server (*settings()));
            ASSERT_FALSE (settings()->framed());
            settings()->time = 0.028f;
            tick();
            ASSERT_FALSE (editor->place_settings);
        }

        // Where a 200 x 174 window centred on the meter window goes.
        juce::Point<int> centred() const
        {
            const auto centre = editor->getScreenBounds().getCentre();
            return { centre.x - 100, centre.y - 87 };
        }

        std::unique_ptr<PexalAudioProcessor> processor;
        std::unique_ptr<PexalAudioProcessorEditor> editor;
    };
}

TEST_F (meter_and_settings, a_press_opens_the_window_and_the_next_tick_centres_it)
{
    open_meter();
    settle_and_tick();
    ASSERT_EQ (editor->getWidth(), 505);

    press_meter();
    ASSERT_NE (settings(), nullptr);
    EXPECT_TRUE (editor->place_settings);
    EXPECT_EQ (settings()->getName(), "Pexal Settings");
    EXPECT_EQ (settings()->knobs, editor->knobs);
    EXPECT_EQ (settings()->knob_count, 4);

    tick_until_placed();
    EXPECT_FALSE (editor->place_settings);
    EXPECT_TRUE (processor->settings_open.load());
    until_placement_took_effect();
    EXPECT_EQ (settings()->getScreenPosition(), centred());
    EXPECT_EQ (settings()->getWidth(), 200);
    EXPECT_EQ (settings()->getHeight(), 174);

    // A second press closes it; the next tick records that.
    press_meter();
    EXPECT_EQ (settings(), nullptr);
    EXPECT_TRUE (processor->settings_open.load());
    tick();
    EXPECT_FALSE (processor->settings_open.load());

    // The window's own close button: also recorded at the next tick.
    press_meter();
    tick();
    ASSERT_NE (settings(), nullptr);
    settings()->closeButtonPressed();
    EXPECT_EQ (settings(), nullptr);
    tick();
    EXPECT_FALSE (processor->settings_open.load());
}

TEST_F (meter_and_settings, saved_position_is_used_when_the_title_bar_lies_on_a_display)
{
    open_meter();
    settle_and_tick();

    // The window manager's frame around the content, title bar on top.
    press_meter();
    tick_until_placed();
    ASSERT_NE (settings(), nullptr);
    const auto frame = settings()->getPeer()->getFrameSizeIfPresent();
    ASSERT_TRUE (frame);
    const auto border = *frame;
    ASSERT_GT (border.getTop(), 1);
    press_meter();
    tick();

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Content positions at which the title bar ends at the right edge and starts at the top.
    const int right_fit = screen.getRight() - 200 - border.getRight();
    const int top_fit = screen.getY() + border.getTop();
    const struct { int x, y; bool saved; } cases[] = {
        { 700, 500, true },
        { right_fit, top_fit, true },           // title bar just inside the top right corner
        { right_fit + 1, 400, false },          // partly past the right edge
        { 700, top_fit - 1, false },            // title bar over the top edge
        { screen.getRight() - 1, 400, false },  // a one-pixel sliver on the display
        { 120, -999, false },                   // half a position counts as never placed
        { -999, 300, false },
        { 5000, 4000, false },                  // a monitor since unplugged
        { -3000, 200, false },
    };
    for (const auto& c : cases)
    {
        processor->settings_x = c.x;
        processor->settings_y = c.y;
        press_meter();
        ASSERT_NE (settings(), nullptr);
        tick_until_placed();
        EXPECT_FALSE (editor->place_settings);
        until_placement_took_effect();
        const auto expected = c.saved ? juce::Point<int> (c.x, c.y) : centred();
        EXPECT_EQ (settings()->getScreenPosition(), expected) << c.x << ", " << c.y;
        EXPECT_EQ (settings()->getWidth(), 200);
        EXPECT_EQ (settings()->getHeight(), 174);
        press_meter();
        tick();
    }
}

TEST_F (meter_and_settings, a_new_meter_window_reopens_it_at_the_first_tick_and_places_it_at_the_second)
{
    open_meter();
    tick();
    press_meter();
    tick();
    ASSERT_NE (settings(), nullptr);

    // The meter window takes the settings window with it but not the open flag.
    editor.reset();
    EXPECT_EQ (settings(), nullptr);
    EXPECT_TRUE (processor->settings_open.load());

    processor->settings_x = 640;
    processor->settings_y = 480;
    open_meter();
    EXPECT_TRUE (editor->reopen_settings);
    tick();
    ASSERT_NE (settings(), nullptr);
    EXPECT_FALSE (editor->reopen_settings);
    EXPECT_TRUE (editor->place_settings);
    settle();
    EXPECT_NE (settings()->getScreenPosition(), juce::Point<int> (640, 480));
    // From the second tick on, once the window manager has framed it.
    tick_until_placed();
    EXPECT_FALSE (editor->place_settings);
    until_placement_took_effect();
    EXPECT_EQ (settings()->getScreenPosition(), juce::Point<int> (640, 480));
    EXPECT_TRUE (processor->settings_open.load());

    // Closed when the meter window goes, the next one keeps it closed.
    press_meter();
    tick();
    editor.reset();
    open_meter();
    tick();
    tick();
    EXPECT_EQ (settings(), nullptr);
    EXPECT_FALSE (processor->settings_open.load());
}

TEST_F (meter_and_settings, a_moved_window_reopens_where_the_user_left_it)
{
    open_meter();
    settle_and_tick();
    press_meter();
    tick_until_placed();
    ASSERT_NE (settings(), nullptr);
    ASSERT_TRUE (gl_test::pump_until ([&] { return settings()->track_position; }, 10000));

    settings()->setTopLeftPosition (420, 330);
    gl_test::pump_for (200);
    EXPECT_EQ (processor->settings_x.load(), 420);
    EXPECT_EQ (processor->settings_y.load(), 330);

    editor.reset();
    open_meter();
    tick();
    tick_until_placed();
    ASSERT_NE (settings(), nullptr);
    until_placement_took_effect();
    EXPECT_EQ (settings()->getScreenPosition(), juce::Point<int> (420, 330));

    // Closed and opened again and again on a busy machine, it stays put.
    busy_machine busy;
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        press_meter();
        ASSERT_EQ (settings(), nullptr);
        press_meter();
        ASSERT_NE (settings(), nullptr);
        tick_until_placed();
        expect_placed_and_saved_at ({ 420, 330 });
    }
}

TEST_F (meter_and_settings, a_window_framed_after_it_was_placed_is_placed_again)
{
    open_meter();
    settle_and_tick();

    // The window manager frames the new window only after the meter window
    // has given up waiting for it and placed it, at once or (a busy machine's)
    // seconds later. A spot whose title bar lies over the top edge once the
    // frame is known gives way to the centre.
    const struct { juce::Point<int> saved; bool reachable; int framed_after_ms; } cases[] = {
        { { 700, 500 }, true, 0 },
        { { 700, 500 }, true, 3000 },
        { { 700, 5 }, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.saved.toString() + ", framed after " + juce::String (c.framed_after_ms) + " ms").toStdString());
        processor->settings_x = c.saved.x;
        processor->settings_y = c.saved.y;
        gl_test::pause_window_manager (true);
        press_meter();
        ASSERT_NE (settings(), nullptr);
        tick_until_placed();
        EXPECT_FALSE (editor->place_settings);
        gl_test::pump_for (c.framed_after_ms);
        EXPECT_FALSE (settings()->track_position) << "no move is recorded before the frame";
        gl_test::pause_window_manager (false);

        if (c.reachable)
        {
            expect_placed_and_saved_at (c.saved);
        }
        else
        {
            until_placement_took_effect();
            ASSERT_GT (settings()->getPeer()->getFrameSizeIfPresent()->getTop(), 5);
            EXPECT_EQ (settings()->getScreenPosition(), centred());
        }
        press_meter();
        tick();
    }
}

TEST_F (meter_and_settings, a_window_the_window_manager_moves_while_taking_it_on_is_put_back)
{
    open_meter();
    settle_and_tick();
    processor->settings_x = 700;
    processor->settings_y = 500;
    press_meter();
    ASSERT_NE (settings(), nullptr);
    tick();
    for (int i = 0; i < 120 && editor->place_settings; ++i)
    {
        gl_test::pump_for (33);
        tick();
    }
    ASSERT_FALSE (editor->place_settings);

    // Right after the placement, before it took effect, the window manager puts
    // the window where its own rule says, as it can when it answers for the
    // frame before taking the window on.
    const auto id = juce::String::toHexString ((juce::pointer_sized_int) settings()->getPeer()->getNativeHandle());
    ASSERT_EQ (std::system (("xdotool windowmove --sync 0x" + id + " 40 60").toRawUTF8()), 0);

    expect_placed_and_saved_at ({ 700, 500 });
}

TEST_F (meter_and_settings, under_a_window_manager_that_states_no_frames_moves_count_once_it_has_framed_the_window)
{
    // i3 frames (reparents) every window but states no frame sizes.
    const gl_test::scoped_window_manager i3 (gl_test::window_manager::i3);
    ASSERT_TRUE (i3.running());
    open_meter();
    settle_and_tick();
    press_meter();
    tick_until_placed();
    ASSERT_NE (settings(), nullptr);

    // The placement takes effect once i3 has framed the window, not after
    // a wait for frame sizes that never come (300 ticks).
    until_placement_took_effect();
    ASSERT_TRUE (settings()->track_position);
    EXPECT_LT (settings()->time, 0.1f) << "the window waited for frame sizes";

    // A move right after counts: the window reopens there.
    settings()->setTopLeftPosition (420, 330);
    ASSERT_TRUE (gl_test::pump_until ([&] { return processor->settings_x.load() == 420; }, 5000));
    press_meter();
    ASSERT_EQ (settings(), nullptr);
    press_meter();
    tick_until_placed();
    expect_placed_and_saved_at ({ 420, 330 });
}

TEST_F (meter_and_settings, a_spot_chosen_before_the_frame_was_known_is_checked_again_once_it_is)
{
    open_meter();
    settle_and_tick();
    // The window manager frames both windows alike.
    ASSERT_TRUE ((bool) editor->getPeer()->getFrameSizeIfPresent());
    const auto border = *editor->getPeer()->getFrameSizeIfPresent();

    // A spot whose title bar ends one pixel past the display's right edge.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    processor->settings_x = screen.getRight() - 200 - border.getRight() + 1;
    processor->settings_y = 400;

    // Placed there before the framework has read the frame; the move itself reads it.
    ASSERT_NO_FATAL_FAILURE (place_before_the_frame_is_read());

    // Out of reach with the frame: centred on the meter instead.
    until_placement_took_effect();
    EXPECT_EQ (settings()->getScreenPosition(), centred());
}

TEST_F (meter_and_settings, a_spot_asked_for_before_the_frame_was_known_is_reached_whatever_the_framework_believes)
{
    open_meter();
    settle_and_tick();
    processor->settings_x = 420;
    processor->settings_y = 330;

    // Placed before the framework has read the frame: the window manager
    // takes the spot for the frame's, and the content lands a title bar low.
    ASSERT_NO_FATAL_FAILURE (place_before_the_frame_is_read());

    // The window's ticks come before any event is handled: the framework still
    // has the window where it asked, not where the window manager put it. The
    // put-back reaches the server all the same.
    const juce::Point<int> spot (420, 330);
    bool reached = false;
    for (int i = 0; i < 300 && ! reached; ++i)
    {
        settings()->timerCallback();
        juce::Thread::sleep (20);
        reached = position_on_server (*settings()) == spot;
    }
    EXPECT_TRUE (reached);
    expect_placed_and_saved_at (spot);
}

