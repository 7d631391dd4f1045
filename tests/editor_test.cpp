// The meter window's ballistics on a real processor and window: the tests play
// the audio thread by writing the processor's shared fields, then run ticks.
#include "editor.h"
#include "gl_harness.h"
#include "processor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
    void set_param (PexalAudioProcessor& p, const char* id, float real_value)
    {
        auto* param = p.state.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (real_value));
    }

    struct meter : ::testing::Test
    {
        meter()
        {
            user_settings_file().deleteFile();
            proc = std::make_unique<PexalAudioProcessor>();
        }

        ~meter() override
        {
            editor.reset();
            proc.reset();
            user_settings_file().deleteFile();
        }

        PexalAudioProcessorEditor& open (bool stereo = false)
        {
            set_param (*proc, "stereo", stereo ? 1.0f : 0.0f);
            editor.reset (static_cast<PexalAudioProcessorEditor*> (proc->createEditor()));
            return *editor;
        }

        // What the audio thread leaves behind after `blocks` blocks whose
        // RMS levels were `left` and `right`.
        void feed (float left, float right, int blocks = 4, bool clip_left = false, bool clip_right = false)
        {
            proc->rms_sum_left = left * left * (float) blocks;
            proc->rms_sum_right = right * right * (float) blocks;
            proc->rms_count = blocks;
            if (clip_left)
                proc->peak_left = true;
            if (clip_right)
                proc->peak_right = true;
        }

        // One step of the corner resizer while the user holds it.
        void drag_corner_to (juce::Point<int> size)
        {
            auto& c = editor->constrainer;
            const auto pointer = c.drag_check;
            const juce::Point<int> origin { editor->getWidth(), editor->getHeight() };
            c.drag_check = [origin] (juce::Rectangle<int>, juce::Rectangle<int>) { return meter_constrainer::pointer_drag { true, origin }; };
            c.setBoundsForComponent (editor.get(), editor->getBounds().withSize (size.x, size.y), false, false, true, true);
            c.drag_check = pointer;
        }

        void tick (int n = 1)
        {
            for (int i = 0; i < n; ++i)
                editor->timerCallback();
        }

        // A level that puts the needle's target at `target` with the default nominal.
        float level_for (float target) const { return target / editor->nominal_gain; }

        std::unique_ptr<PexalAudioProcessor> proc;
        std::unique_ptr<PexalAudioProcessorEditor> editor;
    };
}

TEST_F (meter, window_size_from_the_stored_height)
{
    struct { bool stereo; int height; int width; } cases[] = {
        { false, 300, 505 },
        { true, 300, 1011 },
        { false, 190, 320 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stereo ? "stereo" : "mono");
        proc->height = c.height;
        auto& e = open (c.stereo);
        EXPECT_EQ (e.width, c.width);
        EXPECT_EQ (e.height, c.height);
        // Open at that size, so that the host builds its window round it; the first tick keeps it.
        EXPECT_EQ (e.getWidth(), c.width);
        tick();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height + 21);
        EXPECT_FLOAT_EQ (e.banner_fraction, 21.0f / (float) (c.height + 21));
        EXPECT_EQ (e.debug_font.width.load(), c.width);
        EXPECT_EQ (e.debug_font.height.load(), c.height + 21);
        EXPECT_FLOAT_EQ (e.stereo_amount, c.stereo ? 1.0f : 0.0f);
        EXPECT_EQ (proc->height.load(), c.height);
        editor.reset();
    }

    // A height kept at scale 1 whose window would pass the largest at scale 4,
    // or not reach the smallest at 0.5: the window opens at the nearest size
    // it can show, and the kept height stays until the user resizes the meter.
    struct { double scale; int shown, window_height; } scales[] = {
        { 4.0, 249, 1080 },
        { 0.5, 379, 200 },
    };
    for (const auto& c : scales)
    {
        SCOPED_TRACE (c.scale);
        proc->ui_scale = c.scale;
        proc->height = 300;
        auto& e = open();
        tick (3);
        EXPECT_EQ (e.height, c.shown);
        EXPECT_EQ (e.getHeight(), c.window_height);
        EXPECT_EQ (proc->height.load(), 300);
        // So does a morph there and back at that scale.
        set_param (*proc, "stereo", 1.0f);
        tick (90);
        set_param (*proc, "stereo", 0.0f);
        tick (90);
        EXPECT_EQ (e.getHeight(), c.window_height);
        EXPECT_EQ (proc->height.load(), 300);
        editor.reset();
    }
}

TEST_F (meter, a_user_resize_is_remembered_in_the_processor_at_scale_one)
{
    // The host hands on a size of the faces' own shape.
    struct { double scale; int width, height; int base_width, base_height; } cases[] = {
        { 1.0, 674, 421, 674, 400 },
        // Kept at scale 1, so that the window base does not apply the scale twice.
        { 1.5, 1011, 631, 674, 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        proc->ui_scale = c.scale;
        auto& e = open();
        tick();
        e.setBoundsConstrained ({ 0, 0, c.width, c.height });
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (e.width, c.base_width);
        EXPECT_EQ (e.height, c.base_height);
        EXPECT_EQ (proc->height.load(), c.base_height);
        EXPECT_FLOAT_EQ (e.banner_fraction, std::floor (c.scale * 21.0) / (float) c.height);
        // A size the window set itself stays as it was.
        e.setSize (e.window_size().getWidth(), e.window_size().getHeight());
        EXPECT_EQ (proc->height.load(), c.base_height);
        editor.reset();
    }
}

TEST_F (meter, a_dragged_window_keeps_the_faces_shape)
{
    // From a settled window, a step of the corner resizer (bottom and right).
    struct row
    {
        double scale;
        bool stereo;
        juce::Point<int> asked;
        juce::Point<int> expected;
    };
    const row rows[] = {
        { 1.0, false, { 776, 468 }, { 776, 482 } },     // faces 461 high need 776
        { 1.0, false, { 505, 421 }, { 674, 421 } },     // taller: the width follows
        { 1.0, true, { 800, 300 }, { 802, 259 } },      // the width moved more, for its length: it leads
        { 1.0, false, { 3000, 2000 }, { 1784, 1080 } }, // the largest window
        { 1.0, false, { 100, 100 }, { 301, 200 } },     // the smallest
        { 1.5, false, { 1000, 500 }, { 1000, 625 } },   // a meter 396 high at scale 1
        { 1.5, false, { 1000, 700 }, { 1126, 700 } },   // a meter 446 high at scale 1
        // Straight drags: down and right grow the meter, up and left shrink it.
        { 1.0, false, { 505, 521 }, { 842, 521 } },
        { 1.0, false, { 505, 221 }, { 337, 221 } },
        { 1.0, false, { 705, 321 }, { 706, 440 } },
        { 1.0, false, { 405, 321 }, { 404, 261 } },
        { 1.5, false, { 757, 681 }, { 1093, 681 } },
        { 1.5, false, { 757, 381 }, { 588, 381 } },
        { 1.5, false, { 957, 481 }, { 957, 600 } },
        { 1.5, false, { 657, 481 }, { 657, 421 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.scale << (r.stereo ? " stereo " : " mono ") << r.asked.x << "x" << r.asked.y);
        proc->ui_scale = r.scale;
        proc->height = 300;
        auto& e = open (r.stereo);
        tick();
        drag_corner_to (r.asked);
        EXPECT_EQ (e.getWidth(), r.expected.x);
        EXPECT_EQ (e.getHeight(), r.expected.y);

        // The host's window takes the size and hands it on once more: kept.
        e.setBoundsConstrained ({ 0, 0, r.expected.x, r.expected.y });
        EXPECT_EQ (e.getWidth(), r.expected.x);
        EXPECT_EQ (e.getHeight(), r.expected.y);
        editor.reset();
    }
}

namespace
{
    // The window manager round the meter window, as the constrainer's rule
    // sees it tick by tick: what it states, and the host's requests.
    struct window_manager_stand_in
    {
        explicit window_manager_stand_in (PexalAudioProcessorEditor& e)
            : c (e.constrainer), shown (e.height)
        {
            c.shown_height = [this] { return shown; };
            report.size = fit (shown);
        }

        // The host's window round a meter: its title bar and borders, and the notice bar.
        juce::Point<int> fit (int meter_height) const { return c.window_for (meter_height) + frame; }
        juce::Point<int> meter() const { return c.window_for (shown); }

        // A tick: what was stated since the last one goes to the rule. As the
        // meter changes, the host asks for its window round it.
        void tick (bool resize_goes_on = false)
        {
            const auto step = c.settle (report, frame, resize_goes_on);
            report.news.reset();
            report.answer.reset();
            if (step.meter_height && *step.meter_height != shown)
            {
                shown = *step.meter_height;
                if (fit (shown) != report.size)
                    request (fit (shown));
            }
            if (step.ask && step.ask != report.asked)
                request (*step.ask);
        }
        void request (juce::Point<int> size)
        {
            report.asked = size;
            ++requests;
        }

        // The window manager's own size for the window.
        void give (juce::Point<int> size)
        {
            report.size = size;
            report.news = size;
            report.asked.reset();
        }
        void grant()
        {
            ASSERT_TRUE (report.asked.has_value());
            report.size = *report.asked;
            report.answer = window_manager_report::reply { true, report.size };
            report.asked.reset();
        }
        void refuse()
        {
            report.answer = window_manager_report::reply { false, report.size };
            report.asked.reset();
        }

        meter_constrainer& c;
        int shown;
        juce::Point<int> frame { 8, 64 };
        window_manager_report report;
        int requests = 0;
    };
}

TEST_F (meter, sizes_the_window_manager_gives_are_the_users_once_it_lets_the_window_take_them)
{
    auto& e = open();
    tick();
    window_manager_stand_in wm (e);

    // A script's or a keyboard's size, the side that changed more for its
    // length leading; kept once the window manager has fitted the window round it.
    const struct { const char* what; juce::Point<int> room, meter; int kept; } given[] = {
        { "wider: the width leads", { 892, 400 }, { 893, 551 }, 530 },
        { "lower: the height leads", { 893, 300 }, { 470, 300 }, 279 },
        { "past the limits", { 3000, 1500 }, { 1784, 1080 }, 1059 },
        { "below them", { 150, 100 }, { 301, 200 }, 179 },
        { "the faces' own shape", { 505, 321 }, { 505, 321 }, 300 },
    };
    for (const auto& g : given)
    {
        SCOPED_TRACE (g.what);
        const int before = proc->height.load();
        wm.give (g.room + wm.frame);
        wm.tick();
        EXPECT_EQ (wm.meter(), g.meter);
        // The fit round it, unless the size given is one already.
        if (wm.report.size != wm.fit (wm.shown))
        {
            EXPECT_EQ (wm.report.asked, wm.fit (wm.shown));
            EXPECT_EQ (proc->height.load(), before) << "kept before the window was fitted";
            wm.grant();
        }
        wm.tick();
        EXPECT_EQ (proc->height.load(), g.kept);
        EXPECT_FALSE (wm.report.asked.has_value()) << "a fit asked of a fitted window";
    }

    // The window manager's keyboard resize, straight down, sizes the window
    // from where it began (it keeps its own width, not the fit's): while it
    // has the keyboard, each step is judged from there and the meter grows.
    int last = wm.shown;
    const auto start = wm.report.size;
    for (int i = 1; i <= 6; ++i)
    {
        SCOPED_TRACE (i);
        wm.give (start + juce::Point<int> (0, 8 * i));
        wm.tick (true);
        EXPECT_GT (wm.shown, last);
        last = wm.shown;
        wm.grant();
        wm.tick (true);
    }
    wm.tick();

    // A window left unfitted (a grant the window manager overrode) is asked once.
    int requests = wm.requests;
    wm.report.size = wm.report.size + juce::Point<int> (40, 0);
    wm.tick();
    wm.tick();
    EXPECT_EQ (wm.requests, requests + 1);
    EXPECT_EQ (wm.report.asked, wm.fit (wm.shown));
    wm.grant();
    wm.tick();

    // A size given while the user holds the window's own corner still: the
    // corner decides, and the window is fitted round its meter after.
    const auto held = wm.meter();
    const int kept = proc->height.load();
    requests = wm.requests;
    wm.give ({ 708, 534 });
    EXPECT_FALSE (e.constrainer.settle (wm.report, wm.frame, false, true).meter_height.has_value());
    wm.report.news.reset();
    wm.tick();
    EXPECT_EQ (wm.meter(), held);
    EXPECT_EQ (wm.requests, requests + 1);
    EXPECT_EQ (wm.report.asked, wm.fit (wm.shown));
    EXPECT_EQ (proc->height.load(), kept);
}

TEST_F (meter, a_window_the_window_manager_holds_shows_the_largest_meter_inside_and_gets_the_meter_from_before_back)
{
    auto& e = open();
    tick();
    window_manager_stand_in wm (e);
    const int kept = proc->height.load();
    const auto from_before = wm.meter();
    // Mono faces in a 1912 x 1136 room: as high as the limits allow.
    const juce::Point<int> maximised { 1920, 1200 };

    // Maximised (stated): the largest meter inside at once, one fit round it, refused.
    wm.report.stated_hold = true;
    wm.give (maximised);
    wm.tick();
    EXPECT_EQ (e.constrainer.window_placement(), meter_constrainer::placement::held);
    EXPECT_EQ (wm.meter(), juce::Point<int> (1784, 1080));
    EXPECT_EQ (wm.requests, 1);
    wm.refuse();
    wm.tick();
    wm.tick();
    EXPECT_EQ (wm.requests, 1) << "a held window asked again";
    // The notice bar takes 30 more pixels of its room; no size of the user's is kept.
    wm.frame.y += 30;
    wm.tick();
    EXPECT_EQ (wm.meter(), juce::Point<int> (1784, 1080));
    wm.frame.y -= 60;
    wm.give ({ 1000, 700 });
    wm.tick();
    EXPECT_EQ (wm.meter(), juce::Point<int> (992, 610)) << "the largest inside 992 x 666";
    wm.frame.y += 30;
    EXPECT_EQ (proc->height.load(), kept);

    // Restored, and a script's size right after it, both stated before the
    // next tick: the restore brings back the meter from before, the script's
    // size is the user's.
    wm.give (maximised);
    wm.tick();
    wm.report.stated_hold = false;
    wm.give (wm.fit (kept));
    wm.tick();
    EXPECT_EQ (e.constrainer.window_placement(), meter_constrainer::placement::floating);
    EXPECT_EQ (wm.meter(), from_before);
    wm.report.stated_hold = true;
    wm.give (maximised);
    wm.tick();
    wm.report.stated_hold = false;
    wm.give (wm.fit (kept));
    wm.give ({ 900, 600 });
    wm.tick();
    EXPECT_EQ (wm.meter(), juce::Point<int> (893, 551));
    wm.grant();
    wm.tick();
    EXPECT_EQ (proc->height.load(), 530);
}

TEST_F (meter, a_window_tiled_without_a_word_is_known_by_its_refusals)
{
    auto& e = open();
    tick();
    window_manager_stand_in wm (e);
    const int kept = proc->height.load();
    const auto floating = wm.meter();

    // Tiled at once (i3): the tile first looks like any size given, the
    // refusal of the fit round it tells. No size of the user's is kept, so
    // a quit now keeps the size from before.
    wm.give ({ 1920, 1200 });
    wm.tick();
    wm.refuse();
    wm.tick();
    EXPECT_EQ (e.constrainer.window_placement(), meter_constrainer::placement::tiled);
    EXPECT_EQ (wm.meter(), juce::Point<int> (1784, 1080));
    EXPECT_EQ (proc->height.load(), kept);

    // The tile changes (a second window beside it, and gone again): straight
    // to the largest meter inside, never the floating one, one fit a change.
    for (const auto tile : { juce::Point<int> (960, 1200), juce::Point<int> (1920, 1200) })
    {
        SCOPED_TRACE (tile.toString());
        const int requests = wm.requests;
        wm.give (tile);
        wm.tick();
        EXPECT_EQ (wm.meter(), juce::Point<int> (tile.x == 960 ? 952 : 1784, tile.x == 960 ? 586 : 1080));
        wm.refuse();
        wm.tick();
        wm.tick();
        EXPECT_EQ (wm.requests, requests + 1);
        EXPECT_EQ (e.constrainer.window_placement(), meter_constrainer::placement::tiled);
    }

    // A drag of the meter's corner in a tiled window stops at the largest
    // meter inside it.
    wm.give ({ 960, 1200 });
    wm.tick();
    drag_corner_to ({ 1200, 700 });
    EXPECT_EQ (juce::Point<int> (e.getWidth(), e.getHeight()), juce::Point<int> (952, 586));
    EXPECT_EQ (proc->height.load(), kept);

    // Floated at a size the host asked for round a meter (i3 floats a window
    // where it was before it was tiled): the meter from before.
    wm.give (wm.fit (kept));
    wm.tick();
    EXPECT_EQ (e.constrainer.window_placement(), meter_constrainer::placement::floating);
    EXPECT_EQ (wm.meter(), floating);

    // Tiled again, then let go by a grant: the meter the window was granted round.
    wm.give ({ 1920, 1200 });
    wm.tick();
    wm.refuse();
    wm.tick();
    wm.give ({ 900, 700 });
    wm.tick();
    EXPECT_EQ (e.constrainer.window_placement(), meter_constrainer::placement::tiled);
    const auto inside = wm.meter();
    wm.grant();
    wm.tick();
    EXPECT_EQ (e.constrainer.window_placement(), meter_constrainer::placement::floating);
    EXPECT_EQ (wm.meter(), inside);
    wm.tick();
    EXPECT_EQ (proc->height.load(), inside.y - 21);
}

namespace
{
    const double every_scale[] = { 0.5, 0.75, 0.9, 1.0, 1.15, 1.5, 1.75, 2.0, 2.3, 3.45, 4.0 };
}

TEST_F (meter, at_every_scale_a_drag_stays_within_the_limits_and_the_next_window_is_the_same)
{
    using E = PexalAudioProcessorEditor;
    const auto within = [] (juce::Point<int> s)
    {
        return s.x >= E::min_window_side && s.y >= E::min_window_side && s.x <= E::max_window_width && s.y <= E::max_window_height;
    };
    for (const double scale : every_scale)
    {
        proc->ui_scale = scale;

        // The window of a meter height in mono or stereo at this scale.
        const auto window_in = [&] (bool two, int meter) -> juce::Point<int>
        {
            const float k = (two ? 2.0f : 1.0f) * 32.0f / 19.0f;
            return { editor->window_width_for (juce::roundToInt (k * (float) meter)), editor->window_height_for (meter) };
        };

        // A window opened in stereo from a height kept far too large: the
        // largest meter whose two faces fit; the kept height stays.
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale << ", opened in stereo at a large height");
            proc->height = 4000;
            auto& e = open (true);
            tick();
            EXPECT_EQ (proc->height.load(), 4000);
            const int m = e.height;
            EXPECT_TRUE (within ({ e.getWidth(), e.getHeight() })) << e.getWidth() << "x" << e.getHeight();
            EXPECT_EQ (juce::Point<int> (e.getWidth(), e.getHeight()), window_in (true, m));
            EXPECT_FALSE (within (window_in (true, m + 1))) << m;
            editor.reset();
        }

        for (const bool stereo : { false, true })
        {
            const struct { const char* what; juce::Point<int> asked; } drags[] = {
                { "below both limits", { 100, 100 } },
                { "within", { 0, 0 } },   // filled in below: a little larger than the window
                { "past both limits", { 6000, 4000 } },
                { "past the largest height", { 300, 4000 } },
                { "past the largest width", { 6000, 250 } },
            };
            for (auto drag : drags)
            {
                SCOPED_TRACE (testing::Message() << "scale " << scale << (stereo ? " stereo, " : " mono, ") << drag.what);
                proc->height = 300;
                auto& e = open (stereo);
                tick();
                if (drag.asked.x == 0)
                    drag.asked = { e.getWidth() + 37, e.getHeight() + 53 };
                drag_corner_to (drag.asked);

                const int w = e.getWidth(), h = e.getHeight();
                EXPECT_TRUE (within ({ w, h })) << w << "x" << h;

                // The faces' shape: exactly the window of the meter height kept.
                const int m = proc->height.load();
                const auto window_of = [&] (int meter) { return window_in (stereo, meter); };
                EXPECT_EQ (window_of (m), juce::Point<int> (w, h)) << "meter height " << m;
                // A drag past a limit goes as far as the limits allow.
                if (drag.asked.x >= 6000 || drag.asked.y >= 4000)
                    EXPECT_TRUE (window_of (m + 1).x > E::max_window_width || window_of (m + 1).y > E::max_window_height) << m << ": " << w << "x" << h;
                if (drag.asked.x == 100)
                    EXPECT_TRUE (window_of (m - 1).x < E::min_window_side || window_of (m - 1).y < E::min_window_side);

                // The next start opens the window the user left.
                std::unique_ptr<E> next (static_cast<E*> (proc->createEditor()));
                EXPECT_EQ (next->getWidth(), w);
                EXPECT_EQ (next->getHeight(), h);
                next.reset();

                // So does a switch of "Stereo" there and back, within the limits
                // at every tick, unless the other form at that height would pass
                // them (two faces too wide, one too narrow): that form then shows
                // the nearest height whose window fits, and the kept height stays.
                for (const bool form : { ! stereo, stereo })
                {
                    int shown = m;
                    for (auto s = window_in (form, shown); ! within (s); s = window_in (form, shown))
                        shown += s.x < E::min_window_side || s.y < E::min_window_side ? 1 : -1;
                    set_param (*proc, "stereo", form ? 1.0f : 0.0f);
                    for (int i = 0; i < 90; ++i)
                    {
                        tick();
                        if (! within ({ e.getWidth(), e.getHeight() }))
                        {
                            ADD_FAILURE() << "past the limits during the morph: " << e.getWidth() << "x" << e.getHeight();
                            break;
                        }
                    }
                    EXPECT_EQ (juce::Point<int> (e.getWidth(), e.getHeight()), window_in (form, shown)) << (form ? "stereo" : "mono");
                }
                EXPECT_EQ (proc->height.load(), m);
                editor.reset();
            }
        }
    }
}

TEST_F (meter, rows_come_from_the_current_program_and_the_descriptors)
{
    set_param (*proc, "nominal", -24.0f);
    auto& e = open();
    const char* ids[] = { "nominal", "damping", "decay", "stereo" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (e.knobs[i].id, ids[i]);
        EXPECT_EQ (e.knobs[i].name, proc->pots[i].name);
        EXPECT_EQ (e.knobs[i].minimum, proc->pots[i].minimumvalue);
        EXPECT_EQ (e.knobs[i].maximum, proc->pots[i].maximumvalue);
        EXPECT_EQ (e.knobs[i].default_value, proc->pots[i].defaultvalue);
        EXPECT_EQ (e.knobs[i].is_bool, i == 3);
    }
    EXPECT_EQ (e.knobs[0].value, -24.0f);
    EXPECT_EQ (e.knobs[0].value_label(), "-24dB");
    EXPECT_NEAR (e.nominal_gain, 15.85f, 0.01f);

    // A second window gets its own copy; later program edits do not reach the first.
    proc->presets[0].values[1] = 9.0f;
    std::unique_ptr<PexalAudioProcessorEditor> second (static_cast<PexalAudioProcessorEditor*> (proc->createEditor()));
    EXPECT_EQ (second->knobs[1].value, 9.0f);
    EXPECT_EQ (e.knobs[1].value, 3.0f);
}

TEST_F (meter, rows_start_from_the_users_saved_defaults)
{
    user_settings_file().getParentDirectory().createDirectory();
    user_settings_file().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="damping" val="7.0"/>
  <VALUE name="stereo" val="1.0"/>
</PROPERTIES>
)");
    proc = std::make_unique<PexalAudioProcessor>();
    editor.reset (static_cast<PexalAudioProcessorEditor*> (proc->createEditor()));
    EXPECT_EQ (editor->knobs[1].value, 7.0f);
    EXPECT_EQ (editor->knobs[1].default_value, 7.0f);
    // Saved defaults do not reach the parameter objects, but the window opens in stereo.
    EXPECT_EQ (proc->state.getParameter ("damping")->getValue(), proc->pots[1].normalize (3.0f));
    EXPECT_EQ (editor->stereo_amount, 1.0f);
    EXPECT_EQ (editor->width, 1011);
}

TEST_F (meter, nominal_sets_gain_and_label_at_once)
{
    auto& e = open();
    EXPECT_EQ (e.knobs[0].value_label(), "-18dB");
    EXPECT_NEAR (e.nominal_gain, 7.943f, 0.001f);

    set_param (*proc, "nominal", -6.0f);
    EXPECT_NEAR (e.nominal_gain, 1.995f, 0.001f);
    EXPECT_EQ (e.knobs[0].value_label(), "-6dB");
    EXPECT_EQ (e.knobs[0].value, -6.0f);

    set_param (*proc, "decay", 7.0f);
    EXPECT_EQ (e.knobs[2].value, 7.0f);
    EXPECT_EQ (e.knobs[0].value_label(), "-6dB");

    e.parameterChanged ("no such parameter", 3.0f);
    EXPECT_EQ (e.knobs[2].value, 7.0f);
}

TEST_F (meter, intake_takes_every_field_by_exchange)
{
    auto& e = open (true);
    proc->rms_sum_left = 0.5f * 0.5f + 0.1f * 0.1f;   // two blocks of different loudness
    proc->rms_sum_right = 2 * 0.25f * 0.25f;
    proc->rms_count = 2;
    proc->peak_right = true;
    tick();

    EXPECT_FLOAT_EQ (e.level_left, std::sqrt ((0.25f + 0.01f) / 2.0f));
    EXPECT_FLOAT_EQ (e.level_right, 0.25f);
    EXPECT_FALSE (e.lamp_on_left);
    EXPECT_TRUE (e.lamp_on_right);
    EXPECT_EQ (proc->rms_count.load(), 0);
    EXPECT_EQ (proc->rms_sum_left.load(), 0.0f);
    EXPECT_EQ (proc->rms_sum_right.load(), 0.0f);
    EXPECT_FALSE (proc->peak_right.load());

    // A tick with blocks but no new clip leaves the request as it was.
    feed (0.1f, 0.1f);
    const bool was_on = e.lamp_on_right;
    tick();
    EXPECT_EQ (e.lamp_on_right, was_on);
}

TEST_F (meter, the_seventh_silent_tick_rests_the_meter)
{
    auto& e = open (true);
    feed (0.05f, 0.07f, 4, true, false);
    tick();
    ASSERT_TRUE (e.lamp_on_left);
    // Raised during the silence: not read until blocks come again.
    proc->peak_right = true;

    for (int i = 1; i <= 6; ++i)
    {
        tick();
        EXPECT_EQ (e.silent_ticks, i);
        EXPECT_FLOAT_EQ (e.level_left, 0.05f);
        EXPECT_FLOAT_EQ (e.level_right, 0.07f);
    }
    // The lamp's own hold may have let it go by now; the levels are what the
    // silence rule is about.
    e.lamp_on_left = true;
    tick();
    EXPECT_EQ (e.silent_ticks, 6);
    EXPECT_EQ (e.level_left, 0.0f);
    EXPECT_EQ (e.level_right, 0.0f);
    EXPECT_FALSE (e.lamp_on_left);
    EXPECT_FALSE (e.lamp_on_right);
    EXPECT_TRUE (proc->peak_right.load());

    tick (60);
    EXPECT_LT (e.needle_left, 0.001f);
    EXPECT_LT (e.needle_right, 0.001f);

    feed (0.0f, 0.0f, 1);
    tick();
    EXPECT_EQ (e.silent_ticks, 0);
    EXPECT_TRUE (e.lamp_on_right);
}

TEST_F (meter, needles_rise_with_the_rise_speed_and_fall_with_the_decay_speed)
{
    auto& e = open();
    const float target = 0.8f;

    struct { float rise, decay; bool fast_up, fast_down; } cases[] = {
        { 1.0f, 10.0f, true, false },
        { 10.0f, 1.0f, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rise);
        set_param (*proc, "damping", c.rise);
        set_param (*proc, "decay", c.decay);
        e.needle_left = 0.0f;
        e.velocity_left = 0.0f;

        for (int i = 0; i < 6; ++i)
        {
            feed (level_for (target), 0.0f);
            tick();
        }
        // 0.05 s smoothing covers the distance in six ticks, 0.5 s not a quarter of it.
        if (c.fast_up)
            EXPECT_NEAR (e.needle_left, target, 0.01f);
        else
            EXPECT_LT (e.needle_left, 0.2f);

        for (int i = 0; i < 150; ++i)
        {
            feed (level_for (target), 0.0f);
            tick();
        }
        ASSERT_NEAR (e.needle_left, target, 0.001f);

        for (int i = 0; i < 6; ++i)
        {
            feed (0.0f, 0.0f);
            tick();
        }
        if (c.fast_down)
            EXPECT_LT (e.needle_left, 0.01f);
        else
            EXPECT_GT (e.needle_left, 0.5f);
    }
}

TEST_F (meter, a_level_over_nominal_stops_the_needle_at_one)
{
    auto& e = open();
    float highest = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        feed (level_for (5.0f), 0.0f);
        tick();
        highest = std::max (highest, e.needle_left.load());
    }
    EXPECT_LE (highest, 1.0f);
    EXPECT_NEAR (e.needle_left, 1.0f, 1e-6f);

    // The nominal level itself is the end of travel.
    e.needle_left = 0.0f;
    e.velocity_left = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        feed (level_for (1.0f), 0.0f);
        tick();
    }
    EXPECT_NEAR (e.needle_left, 1.0f, 1e-4f);
}

TEST_F (meter, a_clip_lights_the_lamp_until_its_second_tick_at_full_brightness)
{
    auto& e = open (true);
    feed (0.01f, 0.01f, 1, true, false);
    tick();
    EXPECT_TRUE (e.lamp_on_left);

    int full_ticks = 0;
    int ticks = 1;
    while (e.lamp_on_left && ticks < 20)
    {
        if (e.lamp_left >= 0.999f)
            ++full_ticks;
        feed (0.01f, 0.01f, 1);
        tick();
        ++ticks;
        EXPECT_EQ (e.lamp_right, 0.0f) << "the right lamp is not touched by a left clip";
    }
    EXPECT_FALSE (e.lamp_on_left);
    EXPECT_LE (ticks, 6) << "the lamp rises within a few ticks";
    EXPECT_EQ (full_ticks, 1) << "the request drops on the second tick at full brightness";
    EXPECT_GE (e.lamp_left, 0.999f);
    EXPECT_EQ (e.lamp_hold_left, 0);

    for (int i = 0; i < 5; ++i)
    {
        feed (0.01f, 0.01f, 1);
        tick();
    }
    EXPECT_LT (e.lamp_left, 0.001f);
    EXPECT_FALSE (e.lamp_on_right);
}

TEST_F (meter, a_hold_count_left_over_by_the_silence_shortens_the_next_lamp)
{
    auto& e = open();
    feed (0.0f, 0.0f, 1, true);
    tick();
    while (e.lamp_left < 0.999f)
        tick();
    // First tick at full brightness counted; then silence long enough to rest.
    ASSERT_EQ (e.lamp_hold_left, 1);
    ASSERT_TRUE (e.lamp_on_left);
    e.silent_ticks = 6;
    tick();
    EXPECT_FALSE (e.lamp_on_left);
    tick (10);
    ASSERT_LT (e.lamp_left, 0.001f);
    EXPECT_EQ (e.lamp_hold_left, 1);

    feed (0.0f, 0.0f, 1, true);
    tick();
    while (e.lamp_on_left && e.lamp_left < 0.999f)
    {
        feed (0.0f, 0.0f, 1);
        tick();
    }
    EXPECT_FALSE (e.lamp_on_left) << "dropped at its first tick at full brightness";
}

TEST_F (meter, stereo_off_freezes_the_right_needle)
{
    auto& e = open (true);
    for (int i = 0; i < 30; ++i)
    {
        feed (0.0f, level_for (0.6f));
        tick();
    }
    ASSERT_NEAR (e.needle_right, 0.6f, 0.001f);

    set_param (*proc, "stereo", 0.0f);
    for (int i = 0; i < 30; ++i)
    {
        feed (0.0f, level_for (0.1f));
        tick();
    }
    EXPECT_NEAR (e.needle_right, 0.6f, 0.001f);

    set_param (*proc, "stereo", 1.0f);
    feed (0.0f, level_for (0.1f));
    tick();
    EXPECT_LT (e.needle_right, 0.6f);
}

TEST_F (meter, the_morph_resizes_the_window_tick_by_tick)
{
    struct { bool from_stereo; int final_width; } cases[] = {
        { false, 1011 },   // the window built in stereo
        { true, 505 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from_stereo ? "to mono" : "to stereo");
        auto& e = open (c.from_stereo);
        tick();
        const int start_width = e.getWidth();

        set_param (*proc, "stereo", c.from_stereo ? 0.0f : 1.0f);
        tick();
        EXPECT_EQ (e.getWidth(), start_width) << "the first tick starts at rest and does not resize";
        EXPECT_GT (e.stereo_amount, 0.0f);
        EXPECT_LT (e.stereo_amount, 1.0f);

        int widths_seen = 0;
        int last_width = start_width;
        for (int i = 0; i < 90; ++i)
        {
            tick();
            if (e.getWidth() != last_width)
            {
                ++widths_seen;
                last_width = e.getWidth();
            }
            EXPECT_EQ (e.getHeight(), 321);
        }
        EXPECT_GT (widths_seen, 10);
        EXPECT_EQ (e.getWidth(), c.final_width);
        EXPECT_NEAR (e.stereo_amount, c.from_stereo ? 0.0f : 1.0f, 1e-4f);
        editor.reset();
    }
}

TEST_F (meter, a_level_that_is_not_a_number_reads_as_silence)
{
    auto& e = open (true);
    for (int i = 0; i < 30; ++i)
    {
        feed (level_for (0.7f), level_for (0.7f));
        tick();
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 30; ++i)
    {
        proc->rms_sum_left = nan;
        proc->rms_sum_right = nan;
        proc->rms_count = 1;
        tick();
        ASSERT_FALSE (std::isnan (e.needle_left));
        ASSERT_FALSE (std::isnan (e.needle_right));
        ASSERT_FALSE (std::isnan (e.velocity_left));
    }
    EXPECT_LT (e.needle_left, 0.01f);
    EXPECT_LT (e.needle_right, 0.01f);

    // The meter is not frozen: a real level moves it again.
    for (int i = 0; i < 30; ++i)
    {
        feed (level_for (0.5f), level_for (0.5f));
        tick();
    }
    EXPECT_NEAR (e.needle_left, 0.5f, 0.001f);
    EXPECT_NEAR (e.needle_right, 0.5f, 0.001f);

    // An infinite sum is simply far over nominal.
    for (int i = 0; i < 60; ++i)
    {
        proc->rms_sum_left = std::numeric_limits<float>::infinity();
        proc->rms_count = 1;
        tick();
    }
    EXPECT_NEAR (e.needle_left, 1.0f, 1e-6f);

    // A stereo value that is not a number must not stall the morph either.
    e.parameterChanged ("stereo", nan);
    tick (60);
    EXPECT_FALSE (std::isnan (e.stereo_amount));
    EXPECT_LT (e.stereo_amount, 0.001f);
}
