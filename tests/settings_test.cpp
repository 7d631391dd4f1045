// The settings window on a real display: layout, hit test, editing by mouse,
// saved defaults, credits, timer and position tracking.

#include "settings_support.h"

#include <cstdlib>

using namespace settings_test;

namespace
{
    using settings_window = window_fixture;

    // An action that the window's transaction names can be read back from.
    struct probe_action : juce::UndoableAction
    {
        // UndoManager keeps an action in its history when perform() returns true; returning false
        // here would leave no transaction to read a name from.
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    // Puts an action into the current transaction, opening one if none is pending. The undo
    // manager takes ownership of the raw pointer.
    void probe (PexalAudioProcessor& p)
    {
        p.undo_manager.perform (new probe_action());
    }

    // Names given by the handlers show up on the last transaction that holds an action.
    juce::String last_transaction_name (PexalAudioProcessor& p)
    {
        // An empty string comes back both for an unnamed transaction and for an empty history, so
        // callers put a probe in first.
        return p.undo_manager.getUndoDescription();
    }
}

TEST_F (settings_window, opens_as_a_fixed_always_on_top_window)
{
    EXPECT_EQ (window->getName(), "Pexal Settings");
    EXPECT_EQ (window->getWidth(), 200);
    EXPECT_EQ (window->getHeight(), 174);
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isResizable());
    const int flags = window->getDesktopWindowStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowIsResizable, 0);

    // What the window manager was told.
    const auto id = juce::String ((juce::pointer_sized_uint) window->getWindowHandle());
    // The flags above are JUCE's own view. xprop asks the X server for the window's state, so this
    // also catches a request that did not get through.
    juce::ChildProcess xprop;
    ASSERT_TRUE (xprop.start ("xprop -display " + gl_test::display_name() + " -id " + id + " _NET_WM_STATE"));
    EXPECT_TRUE (xprop.readAllProcessOutput().contains ("_NET_WM_STATE_ABOVE"));
}

TEST_F (settings_window, hit_test_finds_rows_save_bar_and_credits)
{
    // Items 0 to 3 are rows, -3 the save bar, -2 the credits and -1 nothing. Row r ends at y = 24r
    // + 21, so 21 is still row 0 and 22 is row 1; points above the window also count as row 0. The
    // save bar covers y 94 to 117, the credits x 26 to 173 and y 126 to 170. Most points sit in
    // pairs on either side of an edge.
    const struct { float x, y; int item; } cases[] = {
        { 100, 21, 0 }, { 100, 22, 1 }, { 3, -50, 0 }, { 199, -50, 0 },
        { 100, 69, 2 }, { 100, 70, 3 }, { 100, 93, 3 }, { 100, 94, -3 }, { 100, 117, -3 }, { 100, 118, -1 },
        { 26, 126, -2 }, { 173, 170, -2 }, { 100, 150, -2 },
        { 25, 150, -1 }, { 174, 150, -1 }, { 100, 171, -1 }, { 100, 125, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (window->recalc_hover (c.x, c.y), c.item) << c.x << ", " << c.y;
}

TEST_F (settings_window, dragging_a_row_moves_it_by_the_distance_up_and_right)
{
    // Nominal starts at -18 of -24..-6: 200 pixels of travel cover its 18 dB.
    const struct { int dx, dy; float expected; const char* name; } cases[] = {
        { 0, -40, -14.0f, "Increased Nominal" },   // +0.2 of the range: -14.4
        { 10, -10, -16.0f, "Increased Nominal" },  // +0.1: -16.2
        { -10, -10, -18.0f, "Increased Nominal" }, // up and left cancel
        { 0, 40, -22.0f, "Decreased Nominal" },    // -0.2: -21.6
    };
    // Travel is dx - dy over 200 pixels, and the result lands on whole dB: 40 up is 0.2 * 18 =
    // 3.6, so -18 becomes -14.4 and reads -14. The cancelled drag ends where it began and is still
    // named "Increased", so equality falls on that side.
    for (const auto& c : cases)
    {
        // The previous case left its own result behind, and each expected value counts from -18.
        set_real (*processor, "nominal", -18.0f);
        const auto start = row_point (0);
        const auto end = start + juce::Point<int> (c.dx, c.dy);
        move (start);
        press (start);
        // The probe goes between press and release, so that the transaction holds an action by the
        // time its name is read.
        probe (*processor);
        drag (start, end);
        EXPECT_EQ (real_value (*processor, "nominal"), c.expected) << c.dx << ", " << c.dy;
        // The row is a copy that row_keeper refreshes in parameterChanged. It is checked without
        // pumping messages, so the update has to arrive within the drag call itself.
        EXPECT_EQ (row (0).value, c.expected);
        release (start, end);
        EXPECT_EQ (last_transaction_name (*processor), c.name);
        EXPECT_EQ (window->held_item, -1);
    }
}

TEST_F (settings_window, at_other_interface_scales_the_drag_travel_scales_too)
{
    // u times the travel of scale 1 moves a row as far: 40 pixels up there is +0.2.
    const struct { int dx, dy; bool fine; float expected; } cases[] = {
        { 0, -40, false, -14.0f },   // -14.4
        { 10, -10, false, -16.0f },  // -16.2
        { 0, 40, false, -22.0f },    // -21.6
        { 0, -200, true, -16.0f },   // fine: +0.1, -16.2
    };
    for (const float u : { 0.5f, 2.0f })
    {
        reopen_at_scale (u);
        // The table's offsets and the start point are all even, so halving them at scale 0.5 loses
        // nothing in the cast to int.
        const auto scaled = [u] (int x, int y) { return juce::Point<int> ((int) ((float) x * u), (int) ((float) y * u)); };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "scale " << u << ": " << c.dx << ", " << c.dy);
            set_real (*processor, "nominal", -18.0f);
            const auto start = scaled (180, 12);
            const auto mods = juce::ModifierKeys (c.fine ? juce::ModifierKeys::shiftModifier : 0);
            move (start);
            press (start);
            // Shift held, or not, from the drag's start: the mode changes without a jump there.
            drag (start, start, mods);
            // In the fine case at scale 0.5 this is 100 pixels, worth 200 at scale 1. A tenth of
            // that travel is 0.1 of the range, 1.8 dB, giving -16.2 and so -16.
            drag (start, start + scaled (c.dx, c.dy), mods);
            EXPECT_EQ (real_value (*processor, "nominal"), c.expected);
            release (start, start + scaled (c.dx, c.dy));
        }
    }
}

TEST_F (settings_window, fine_mode_slows_the_drag_tenfold_without_a_jump)
{
    set_real (*processor, "nominal", -18.0f);
    const auto start = row_point (0);
    // Positions are given as total pixels above the press point, not as steps from the last event.
    const auto at = [start] (int up) { return start - juce::Point<int> (0, up); };
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    move (start);
    press (start);
    drag (start, at (20));
    EXPECT_EQ (real_value (*processor, "nominal"), -16.0f);  // +0.1: -16.2
    // Same position, new modifier: this event changes the mode without adding any travel, which
    // isolates a jump caused by the switch.
    drag (start, at (20), shift);
    EXPECT_EQ (real_value (*processor, "nominal"), -16.0f);  // no jump when fine mode starts
    drag (start, at (220), shift);
    EXPECT_EQ (real_value (*processor, "nominal"), -14.0f);  // 200 fine pixels: +0.1 more, -14.4
    // Counted from the press at full speed, 220 pixels would be 1.1 of the range and pin the value
    // at -6. The fine stretch has to keep its reduced weight after the mode ends.
    drag (start, at (220));
    EXPECT_EQ (real_value (*processor, "nominal"), -14.0f);  // no jump when it ends
    // The drag goes on from its unrounded position: -14.4 plus 1.8 is -12.6, which reads -13.
    // Going on from the rounded -14 would give -12.2 and read -12.
    drag (start, at (240));
    EXPECT_EQ (real_value (*processor, "nominal"), -13.0f);  // coarse again: -12.6
    drag (start, at (240), alt);
    // 200 fine pixels down take 1.8 off -12.6, again from the unrounded value; from the rounded
    // -13 the result would be -14.8 and read -15.
    drag (start, at (40), alt);
    EXPECT_EQ (real_value (*processor, "nominal"), -14.0f);  // Alt works like Shift: -14.4
    release (start, at (40));
    EXPECT_TRUE (window->fine_mode);  // kept for the next drag
}

TEST_F (settings_window, overshoot_holds_the_maximum_for_a_tenth_of_the_range_on_the_way_back)
{
    set_real (*processor, "nominal", -18.0f);
    const auto start = row_point (0);
    const auto at = [start] (int up) { return start - juce::Point<int> (0, up); };

    move (start);
    press (start);
    // -18 lies a third of the way up the range, so the maximum is reached after about 134 pixels.
    // The rest is overshoot, of which a tenth of the range is kept, leaving the drag at 1.1 rather
    // than 2.33.
    for (int up = 10; up <= 400; up += 10)
        drag (start, at (up));
    EXPECT_EQ (real_value (*processor, "nominal"), -6.0f);

    // 10, 15 and 20 pixels back bring the position from 1.1 to 1.05, 1.025 and 1.0, all still at
    // the maximum.
    for (int up = 390; up >= 380; up -= 5)
    {
        drag (start, at (up));
        EXPECT_EQ (real_value (*processor, "nominal"), -6.0f) << "back " << 400 - up;
    }
    drag (start, at (360));  // 40 back: 0.9 of the range, -7.8
    EXPECT_EQ (real_value (*processor, "nominal"), -8.0f);
    release (start, at (360));
}

TEST_F (settings_window, switch_row_flips_at_the_press_and_follows_the_pointer)
{
    const auto on_band = row_point (3);
    const auto off_band = row_point (1);
    ASSERT_EQ (real_value (*processor, "stereo"), 0.0f);

    move (on_band);
    press (on_band);
    EXPECT_EQ (real_value (*processor, "stereo"), 1.0f);
    drag (on_band, off_band);
    EXPECT_EQ (real_value (*processor, "stereo"), 0.0f);
    // The pointer is over row 1 here, yet nothing is highlighted: while a row is held, other items
    // do not take the hover.
    EXPECT_EQ (window->hover_item, -1);
    // This lands on (30, 89), near the left end of row 3's band (y 70 to 93). Being back anywhere
    // in the band is enough to flip the switch again.
    drag (on_band, on_band + juce::Point<int> (-150, 5));
    EXPECT_EQ (real_value (*processor, "stereo"), 1.0f);
    release (on_band, on_band);
    EXPECT_EQ (real_value (*processor, "stereo"), 1.0f);

    // Released away from its band it keeps its old state, and the step gets no name.
    probe (*processor);
    // A marker on the transaction that already holds a probe. If the press below did not start a
    // new transaction, the next probe would join this one and "before" would be read back instead
    // of an empty name.
    processor->undo_manager.setCurrentTransactionName ("before");
    move (on_band);
    press (on_band);
    probe (*processor);
    EXPECT_EQ (real_value (*processor, "stereo"), 0.0f);
    drag (on_band, off_band);
    release (on_band, off_band);
    EXPECT_EQ (real_value (*processor, "stereo"), 1.0f);
    EXPECT_EQ (last_transaction_name (*processor), "");

    move (on_band);
    press (on_band);
    probe (*processor);
    release (on_band, on_band);
    EXPECT_EQ (real_value (*processor, "stereo"), 0.0f);
    EXPECT_EQ (last_transaction_name (*processor), "Decreased Stereo");
}

TEST_F (settings_window, double_click_resets_a_row_to_its_saved_default)
{
    set_real (*processor, "damping", 7.0f);
    const auto save = juce::Point<int> (100, 108);
    // Saving makes the current 7 the row's default, so the reset further down has a target that
    // differs from the value it starts from.
    click (save);
    EXPECT_EQ (row (1).default_value, 7.0f);

    set_real (*processor, "damping", 2.0f);
    const auto at = row_point (1);
    move (at);
    press (at);
    release (at, at);
    // JUCE sends mouseDoubleClick after the second mouseUp. The press and release with a click
    // count of 2 must leave the value alone; the reset belongs to the separate callback.
    press (at, 2);
    release (at, at, 2);
    EXPECT_EQ (real_value (*processor, "damping"), 2.0f);
    probe (*processor);
    window->mouseDoubleClick (event (at, at, {}, 2));
    EXPECT_EQ (real_value (*processor, "damping"), 7.0f);
    // Undo names use the row's display name, not its id: the "damping" parameter shows as "Rise
    // speed".
    EXPECT_EQ (last_transaction_name (*processor), "Reset Rise speed");

    // The switch only flips with each press; a double-click does not reset it.
    set_real (*processor, "stereo", 1.0f);
    move (row_point (3));
    window->mouseDoubleClick (event (row_point (3), row_point (3), {}, 2));
    EXPECT_EQ (real_value (*processor, "stereo"), 1.0f);
}

TEST_F (settings_window, wheel_steps_at_least_one_unit_and_zero_counts_as_down)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const struct { int r; float start, delta_y; juce::ModifierKeys mods; float expected; } cases[] = {
        { 1, 5.0f, 0.1f, {}, 6.0f },     // 0.02 of the range is less than one step of 1/9
        { 1, 5.0f, 0.0f, {}, 4.0f },     // no movement lowers
        { 1, 5.0f, -0.1f, {}, 4.0f },
        { 1, 5.0f, 1.0f, {}, 7.0f },     // 0.2 of the range: +1.8
        { 1, 5.0f, 1.0f, shift, 6.0f },  // fine: 0.03, one step
        { 0, -18.0f, 0.1f, {}, -17.0f }, // one step of 1/18
        { 3, 1.0f, -1.0f, {}, 1.0f },    // the switch ignores the wheel
    };
    const juce::String ids[] = { "nominal", "damping", "decay", "stereo" };
    for (const auto& c : cases)
    {
        set_real (*processor, ids[c.r], c.start);
        // The wheel acts on the row under the pointer, so the hover has to be in place before the
        // wheel event.
        move (row_point (c.r));
        // The braces zero all the fields, so deltaY alone decides the outcome.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.delta_y;
        window->mouseWheelMove (event (row_point (c.r), row_point (c.r), c.mods), wheel);
        EXPECT_EQ (real_value (*processor, ids[c.r]), c.expected) << c.r << " " << c.delta_y;
    }

    // Nothing under the pointer, or the save bar: nothing moves.
    float before[4];
    // All four values are compared afterwards, so a step that lands on the wrong row shows up too.
    for (int i = 0; i < 4; ++i)
        before[i] = real_value (*processor, ids[i]);
    for (const auto at : { juce::Point<int> (100, 108), juce::Point<int> (5, 150) })
    {
        move (at);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 1.0f;
        window->mouseWheelMove (event (at, at), wheel);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (real_value (*processor, ids[i]), before[i]);
    }
}

TEST_F (settings_window, save_as_default_writes_the_user_settings_and_descriptors)
{
    set_real (*processor, "nominal", -12.0f);
    set_real (*processor, "damping", 7.0f);
    set_real (*processor, "decay", 2.0f);
    set_real (*processor, "stereo", 1.0f);
    const auto save = juce::Point<int> (100, 108);
    const auto elsewhere = juce::Point<int> (100, 150);

    // Released away from the save bar: nothing is saved.
    move (save);
    press (save);
    drag (save, elsewhere);
    // (100, 150) is inside the credits, but with the save bar held it counts as nothing.
    EXPECT_EQ (window->hover_item, -1);
    release (save, elsewhere);
    EXPECT_FALSE (processor->props.getUserSettings()->containsKey ("nominal"));
    EXPECT_EQ (processor->pots[0].defaultvalue, -18.0f);

    // Dragged off and back on before the release: saved.
    move (save);
    press (save);
    drag (save, elsewhere);
    // (160, 113) is still within the save bar, which ends at y 117; the release need not be where
    // the press was.
    drag (save, save + juce::Point<int> (60, 5));
    release (save, save + juce::Point<int> (60, 5));

    const float expected[] = { -12.0f, 7.0f, 2.0f, 1.0f };
    auto* user = processor->props.getUserSettings();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (row (i).default_value, expected[i]);
        EXPECT_EQ (processor->pots[i].defaultvalue, expected[i]);
        // The fallback of -100 equals none of the expected values, so a missing key cannot pass as
        // a saved one.
        EXPECT_EQ (user->getDoubleValue (processor->pots[i].id, -100.0), expected[i]);
    }

    // On disk at once under those four keys, and the next processor starts from them.
    EXPECT_FALSE (user->needsToBeSaved());
    // Reading the file itself checks what reached the disk, independently of the values the
    // properties object holds in memory.
    const auto xml = juce::parseXML (user_settings_file());
    ASSERT_NE (xml, nullptr);
    const char* keys[] = { "nominal", "damping", "decay", "stereo" };
    for (int i = 0; i < 4; ++i)
    {
        bool found = false;
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == keys[i])
                found = value->getDoubleAttribute ("val", -100.0) == expected[i];
        EXPECT_TRUE (found) << keys[i];
    }

    // Order matters: the window uses the keeper's rows, and the keeper's destructor unregisters
    // from the processor, so the processor goes last.
    close_window();
    keeper.reset();
    processor.reset();
    PexalAudioProcessor next;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (next.pots[i].defaultvalue, expected[i]);
    // TearDown reaches the window through the processor, so the fixture must hold one again before
    // the test ends.
    processor = std::make_unique<PexalAudioProcessor>();
    keeper = std::make_unique<row_keeper> (*processor);
}

TEST_F (settings_window, credits_shine_on_entry_and_open_the_makers_page_on_click)
{
    // A stand-in browser that writes down the address it was given.
    const auto bin = test_home().getChildFile ("bin");
    const auto record = test_home().getChildFile ("opened.txt");
    record.deleteFile();
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    // The script has to start with "#!" at its first byte and have plain newlines, hence no byte
    // order mark and "\n" endings. printf adds no newline, so the recorded text can be compared
    // exactly.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > " + record.getFullPathName().quoted() + "\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const juce::String old_path (std::getenv ("PATH"));
    // The new directory goes in front so that this xdg-open is found first; the old entries stay
    // for whatever else has to be looked up.
    setenv ("PATH", (bin.getFullPathName() + ":" + old_path).toRawUTF8(), 1);

    const auto credits = juce::Point<int> (100, 150);
    EXPECT_EQ (window->credits_shine, -1.0f);
    move (credits);
    EXPECT_EQ (window->credits_shine, 0.65f);

    // A click there while the shine runs opens the page and starts nothing new.
    window->credits_shine = 0.2f;
    press (credits);
    release (credits, credits);
    EXPECT_EQ (window->credits_shine, 0.2f);
    // The opener runs as its own process, so the result is polled for. The shell creates the file
    // before printf fills it, hence the size check as well.
    EXPECT_TRUE (gl_test::pump_until ([&] { return record.existsAsFile() && record.getSize() > 0; }, 5000));
    EXPECT_EQ (record.loadFileAsString(), PexalAudioProcessorSettings::maker_page);
    EXPECT_EQ (juce::String (PexalAudioProcessorSettings::maker_page), "https://pexal.example/");

    // Released there after a press on nothing: a shine only after one has ended.
    record.deleteFile();
    const auto nothing = juce::Point<int> (5, 150);
    window->credits_shine = -1.0f;
    move (nothing);
    press (nothing);
    release (nothing, credits);
    EXPECT_EQ (window->credits_shine, -1.0f);
    // The value a finished shine stops at. The release starts a new one from here but not from
    // exactly -1, the state of a window that has not shone yet.
    window->credits_shine = -1.0615f;
    move (nothing);
    press (nothing);
    release (nothing, credits);
    EXPECT_EQ (window->credits_shine, 0.65f);
    // Gives an opener started by mistake time to write its file before the check that there is
    // none.
    gl_test::pump_for (300);
    EXPECT_FALSE (record.existsAsFile());

    // The checks since PATH was changed are all EXPECT, which carry on after a failure, so this
    // line is still reached. An ASSERT among them would return early and leave the changed PATH to
    // later tests.
    setenv ("PATH", old_path.toRawUTF8(), 1);
}

TEST_F (settings_window, shine_and_background_advance_by_ticks)
{
    // With the timer stopped, ticks come from the direct calls alone and can be counted.
    window->stopTimer();
    window->credits_shine = -1.0f;
    window->timerCallback();
    EXPECT_EQ (window->credits_shine, -1.0f);  // idle does not move

    window->credits_shine = 0.65f;
    // Each tick takes off 0.0815: after 20 the shine is at -0.98 and still running, and the 21st
    // takes it to -1.0615. Once below -1 it stays put, as the further tick shows.
    for (int i = 0; i < 20; ++i)
        window->timerCallback();
    EXPECT_GT (window->credits_shine, -1.0f);
    window->timerCallback();
    EXPECT_NEAR (window->credits_shine, -1.0615f, 1e-5f);
    window->timerCallback();
    EXPECT_NEAR (window->credits_shine, -1.0615f, 1e-5f);

    // A tick adds 0.001, so 0.9995 goes to 1.0005 and comes back as 0.0005.
    window->time = 0.9995f;
    window->timerCallback();
    EXPECT_NEAR (window->time, 0.0005f, 1e-6f);  // wraps round
}

TEST_F (settings_window, position_is_recorded_only_from_the_thirtieth_tick)
{
    close_window();
    open_window (false);
    // Timer callbacks arrive through the message loop, which has not run since the window was
    // opened, so the count below starts from zero.
    window->stopTimer();
    for (int i = 0; i < 29; ++i)
        window->timerCallback();
    EXPECT_FALSE (window->track_position);
    window->setTopLeftPosition (300, 250);
    // Lets any move notification arrive, so that the unchanged -999, the value for no recorded
    // position, means the move was ignored and not merely late.
    gl_test::pump_for (300);
    EXPECT_EQ (processor->settings_x.load(), -999);
    EXPECT_EQ (processor->settings_y.load(), -999);

    window->timerCallback();
    EXPECT_TRUE (window->track_position);
    window->setTopLeftPosition (320, 260);
    EXPECT_TRUE (gl_test::pump_until ([&] { return processor->settings_x.load() != -999; }, 3000));
    EXPECT_EQ (processor->settings_x.load(), window->getScreenX());
    EXPECT_EQ (processor->settings_y.load(), window->getScreenY());
    EXPECT_EQ (window->getScreenPosition(), juce::Point<int> (320, 260));
}

TEST_F (settings_window, presses_before_the_first_frame_do_nothing)
{
    close_window();
    open_window (false);
    // dpi stays negative until the first frame is drawn. If a frame had already come, the checks
    // below would prove nothing, so the test stops here.
    ASSERT_LT (window->dpi, 0.0f);

    const auto at = row_point (3);
    move (at);
    // Hovering already works at this stage; it is the press that is refused, leaving no item held
    // for the drag and release.
    EXPECT_EQ (window->hover_item, 3);
    press (at);
    EXPECT_EQ (window->held_item, -1);
    drag (at, at - juce::Point<int> (0, 5));
    release (at, at);
    EXPECT_EQ (real_value (*processor, "stereo"), 0.0f);

    move (row_point (0));
    press (row_point (0));
    // With a row held, 100 pixels up would be half the range and take -18 to -9.
    drag (row_point (0), row_point (0) - juce::Point<int> (0, 100));
    EXPECT_EQ (real_value (*processor, "nominal"), -18.0f);
}

TEST_F (settings_window, close_button_deletes_the_window_and_clears_the_pointer)
{
    window->closeButtonPressed();
    EXPECT_EQ (processor->settings_window, nullptr);
    // The window has deleted itself, so the fixture's pointer would dangle. TearDown then deletes
    // the processor's null pointer, which does nothing.
    window = nullptr;
}
