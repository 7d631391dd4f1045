// What the settings window draws, read back from its real GL context.

#include "settings_ink.h"
#include "settings_support.h"

#include "BinaryData.h"

#include <cmath>

using namespace settings_test;
using namespace settings_ink;

namespace
{
    constexpr int width = 200;
    constexpr int height = 174;
}

class drawing : public window_fixture
{
protected:
    juce::Image frame()
    {
        // Let a frame already on its way go by, so the next one shows the latest state.
        grabber.request (window->context);
        grabber.wait_for_image (5000);
        grabber.request (window->context);
        return grabber.wait_for_image (5000);
    }

    void check_row_text (const juce::Image& image, int r, const juce::String& text, float fill, bool hovered)
    {
        const auto& atlas = window->debug_font.atlas_image;
        auto expected = without_first_cell (expected_ink (atlas, text));
        if (hovered)
            expected = expected.thickened();
        const auto got = read_row (image, r, text.length() - 1, fill, width);
        EXPECT_TRUE (got == expected) << "row " << r << "\n" << got.picture() << "expected\n" << expected.picture();
    }

    void check_save_text (const juce::Image& image, bool filled, bool hovered)
    {
        auto expected = expected_ink (window->debug_font.atlas_image, "Save as default");
        if (hovered)
            expected = expected.thickened();
        const auto got = read_ink (image, 40, 100, 15, filled ? 1.0f : 0.0f, width);
        EXPECT_TRUE (got == expected) << got.picture() << "expected\n" << expected.picture();
    }
};

TEST_F (drawing, bars_fill_with_the_values_and_rows_read_name_and_value)
{
    set_real (*processor, "nominal", -18.0f);
    set_real (*processor, "damping", 10.0f);
    set_real (*processor, "decay", 1.0f);
    set_real (*processor, "stereo", 1.0f);
    const auto image = frame();
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), width);
    ASSERT_EQ (image.getHeight(), height);

    // Right of the texts: solid where the bar is full, the background where it is empty.
    const bool full[] = { false, true, false, true };
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ (is_white (image, 180, 24 * r + 12), full[r]) << "row " << r;
        EXPECT_TRUE (is_white (image, 100, 24 * r + 2)) << "outline of row " << r;
        EXPECT_TRUE (is_white (image, 100, 24 * r + 21)) << "outline of row " << r;
        EXPECT_FALSE (is_white (image, 100, 24 * r + 1));
        EXPECT_FALSE (is_white (image, 100, 24 * r + 22));
    }
    // A third of the nominal bar is filled: up to x = 2 + 196 / 3.
    EXPECT_TRUE (is_white (image, 66, 24 * 0 + 3));
    EXPECT_FALSE (is_white (image, 69, 24 * 0 + 3));
    EXPECT_FALSE (is_white (image, 180, 108));  // save bar not pressed

    check_row_text (image, 0, " Nominal: -18dB", 1.0f / 3.0f, false);
    check_row_text (image, 1, " Rise speed: 10", 1.0f, false);
    check_row_text (image, 2, " Decay speed: 1", 0.0f, false);
    check_row_text (image, 3, " Stereo: On", 1.0f, false);
    check_save_text (image, false, false);

    // Text over the filled part is blue-grey, over the rest white.
    int blue_left = 0, blue_right = 0;
    for (int y = 4; y < 20; ++y)
    {
        for (int x = 12; x < 60; ++x)
            blue_left += is_blue_grey (image, x, y) ? 1 : 0;
        for (int x = 75; x < 124; ++x)
            blue_right += is_blue_grey (image, x, y) ? 1 : 0;
    }
    EXPECT_GT (blue_left, 20);
    EXPECT_EQ (blue_right, 0);

    set_real (*processor, "stereo", 0.0f);
    const auto off = frame();
    EXPECT_FALSE (is_white (off, 180, 84));
    check_row_text (off, 3, " Stereo: Off", 0.0f, false);
}

TEST_F (drawing, the_row_under_the_pointer_is_thickened)
{
    set_real (*processor, "decay", 1.0f);
    move (juce::Point<int> (180, 60));
    ASSERT_EQ (window->hover_item, 2);
    const auto image = frame();
    check_row_text (image, 2, " Decay speed: 1", 0.0f, true);
    check_row_text (image, 1, " Rise speed: 3", 2.0f / 9.0f, false);
    EXPECT_FALSE (is_white (image, 180, 60));  // the bar itself does not change
}

TEST_F (drawing, save_bar_is_solid_only_while_pressed_over_it)
{
    const auto save = juce::Point<int> (180, 108);
    move (save);
    auto image = frame();
    EXPECT_FALSE (is_white (image, 180, 108));
    check_save_text (image, false, true);

    press (save);
    image = frame();
    EXPECT_TRUE (is_white (image, 180, 108));
    check_save_text (image, true, true);

    drag (save, juce::Point<int> (180, 150));
    image = frame();
    EXPECT_FALSE (is_white (image, 180, 108));
    check_save_text (image, false, false);

    drag (save, save);
    image = frame();
    EXPECT_TRUE (is_white (image, 180, 108));

    release (save, juce::Point<int> (180, 150));
    image = frame();
    EXPECT_FALSE (is_white (image, 180, 108));
}

TEST_F (drawing, credits_image_sits_on_whole_pixels_for_even_and_odd_widths)
{
    const auto credits = juce::ImageCache::getFromMemory (BinaryData::credits_png, BinaryData::credits_pngSize);
    ASSERT_EQ (credits.getWidth(), 148);
    ASSERT_EQ (credits.getHeight(), 46);

    // White where the image's red channel is lit; where its green pattern passes
    // under a running shine, darkened to 0.7.
    const auto check = [&] (const juce::Image& image, int left, float shine) {
        int mismatches = 0;
        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 148; ++x)
            {
                if (credits.getPixelAt (x, y).getRed() < 128)
                {
                    mismatches += is_white (image, left + x, height - 48 + y) ? 1 : 0;
                    continue;
                }
                const float xpos = ((float) x + 0.5f) / 148.0f;
                float g = 0.0f;
                if (xpos + shine < 0.65f && xpos + shine > 0.0f)
                    g = credits.getPixelAt (x + (int) std::floor (shine * 148.0f + 0.5f), y).getGreen() / 255.0f;
                const int expected = (int) std::lround (255.0 * (1.0 - 0.3 * g));
                const auto p = gl_test::pixel (image, left + x, height - 48 + y);
                mismatches += (std::abs (p.r - expected) > 3 || std::abs (p.b - expected) > 3) ? 1 : 0;
            }
        return mismatches;
    };

    EXPECT_EQ (check (frame(), 26, -1.0f), 0);

    window->credits_shine = 0.0f;
    window->stopTimer();
    EXPECT_EQ (check (frame(), 26, 0.0f), 0);
    window->credits_shine = 0.65f;
    EXPECT_EQ (check (frame(), 26, 0.65f), 0);
    window->credits_shine = -1.0f;

    // Resized off the desktop, so that its native window is made at the new
    // width. A shown window of fixed size, resized, can bounce between the old
    // and the new width with the window manager and stay at the old one; so
    // can a hidden one the window manager has not let go of yet.
    window->removeFromDesktop();
    window->setSize (201, height);
    window->addToDesktop (window->getDesktopWindowStyleFlags());
    // The context comes back with the window: the frame judged is the first
    // one drawn at the new width.
    juce::Image odd;
    for (int i = 0; i < 20 && ! (odd.getWidth() == 201 && window->getWidth() == 201); ++i)
        odd = frame();
    ASSERT_EQ (odd.getWidth(), 201);
    EXPECT_EQ (check (odd, 27, -1.0f), 0);
}

TEST_F (drawing, at_each_interface_scale_it_is_drawn_and_hit_as_at_scale_1_times_the_scale)
{
    const auto credits = juce::ImageCache::getFromMemory (BinaryData::credits_png, BinaryData::credits_pngSize);
    // The window and where its credits image lies: 148 x 46 pixels at scale 1,
    // on whole pixels, its bottom 2 pixels up, centred.
    const struct { float u; int width, height; juce::Rectangle<int> credits; } scales[] = {
        { 0.5f, 100, 87, { 13, 63, 74, 23 } },
        { 1.0f, 200, 174, { 26, 126, 148, 46 } },
        { 1.5f, 300, 261, { 39, 189, 222, 69 } },
        { 2.0f, 400, 348, { 52, 252, 296, 92 } },
    };
    // Fills of 0 or 1, so that each text is wholly white or wholly blue-grey.
    const struct { const char* id; float value; const char* text; bool full; } rows[] = {
        { "nominal", -6.0f, " Nominal: -6dB", true },
        { "damping", 1.0f, " Rise speed: 1", false },
        { "decay", 10.0f, " Decay speed: 10", true },
        { "stereo", 0.0f, " Stereo: Off", false },
        { nullptr, 0.0f, "Save as default", false },
    };
    for (const auto& row : rows)
        if (row.id != nullptr)
            set_real (*processor, row.id, row.value);

    for (const auto& scale : scales)
    {
        const float u = scale.u;
        SCOPED_TRACE (testing::Message() << "scale " << u);
        reopen_at_scale (u);
        const auto image = frame();
        ASSERT_EQ (image.getWidth(), scale.width);
        ASSERT_EQ (image.getHeight(), scale.height);
        const auto at = [u] (int pixels_at_scale_1) { return (int) std::lround (pixels_at_scale_1 * u); };
        const int middle = scale.width / 2;

        for (int r = 0; r < 5; ++r)
        {
            SCOPED_TRACE (rows[r].text);
            // The bar from 24r + 2 to 24r + 22, times u; its band in the hit
            // test ends where the drawn bar ends.
            const int top = at (24 * r + 2), bottom = at (24 * r + 22);
            EXPECT_FALSE (is_white (image, middle, top - 1));
            EXPECT_TRUE (is_white (image, middle, top));
            EXPECT_TRUE (is_white (image, middle, bottom - 1));
            EXPECT_FALSE (is_white (image, middle, bottom));
            EXPECT_EQ (is_white (image, scale.width - at (10), at (24 * r + 12)), rows[r].full);
            EXPECT_EQ (window->recalc_hover ((float) middle, (float) (bottom - 1)), r < 4 ? r : -3);
            EXPECT_EQ (window->recalc_hover ((float) middle, (float) bottom), r < 3 ? r + 1 : (r == 3 ? -3 : -1));

            // The text's glyphs are 8u x 16u; the first cell of a row's text, a
            // blank, is left out: the bar's rounded end runs through it.
            const juce::String text (rows[r].text);
            const bool save = r == 4;
            const auto glyphs = expected_ink_at (window->debug_font.atlas_image, save ? text : text.substring (1), u);
            const int left = save ? scale.width / 2 - at (60) : at (12);
            std::string picture;
            EXPECT_EQ (ink_mismatches (image, left, at (24 * r + 4), glyphs, rows[r].full, picture), 0) << picture;
        }

        const auto box = scale.credits;
        EXPECT_EQ (credits_mismatches (image, credits, box), 0);
        EXPECT_EQ (window->recalc_hover ((float) box.getX(), (float) box.getY()), -2);
        EXPECT_EQ (window->recalc_hover ((float) box.getRight() - 1, (float) box.getY()), -2);
        EXPECT_EQ (window->recalc_hover ((float) box.getX() - 1, (float) box.getY()), -1);
        EXPECT_EQ (window->recalc_hover ((float) box.getRight(), (float) box.getY()), -1);
        EXPECT_EQ (window->recalc_hover ((float) box.getX(), (float) box.getY() - 1), -1);
    }
}

TEST_F (drawing, background_tile_scrolls_left_with_time)
{
    const auto tile = juce::ImageCache::getFromMemory (BinaryData::tile_png, BinaryData::tile_pngSize);
    ASSERT_EQ (tile.getWidth(), 128);
    window->stopTimer();

    // Left of the credits image and below the save bar nothing covers the tile.
    for (const float time : { 0.0f, 0.25f })
    {
        window->time = time;
        const auto image = frame();
        int mismatches = 0;
        for (int y = 124; y < height; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const auto expected = tile.getPixelAt ((x + (int) (time * 128.0f)) % 128, 127 - ((height - y - 1) % 128));
                const auto p = gl_test::pixel (image, x, y);
                mismatches += (std::abs (p.r - expected.getRed()) > 2 || std::abs (p.g - expected.getGreen()) > 2
                               || std::abs (p.b - expected.getBlue()) > 2) ? 1 : 0;
            }
        EXPECT_EQ (mismatches, 0) << "time " << time;
    }
}

TEST (settings_value_text, switch_label_or_rounded_number)
{
    knob k;
    const struct { bool is_bool; float value; const char* label; const char* text; } cases[] = {
        { true, 1.0f, "", "On" }, { true, 0.5f, "", "Off" }, { true, 0.0f, "", "Off" },
        { false, -18.0f, "-18dB", "-18dB" }, { false, 3.0f, "", "3" }, { false, 2.5f, "", "2.5" },
        { false, 0.125f, "", "0.13" }, { false, -0.125f, "", "-0.13" },
    };
    for (const auto& c : cases)
    {
        k.is_bool = c.is_bool;
        k.value = c.value;
        k.set_value_label (c.label);
        EXPECT_EQ (PexalAudioProcessorSettings::value_text (k), c.text) << c.value;
    }
}
