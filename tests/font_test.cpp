/*
 * Checks where each glyph of a text lands on the target and which part of the atlas it samples,
 * for fixed-cell text and for text laid out from glyph records. The layout tests fill in metrics,
 * pass a string through a helper that gathers the emitted quads, and compare them with positions
 * worked out by hand. Positions are fractions of the target with y growing downwards, and texture
 * coordinates are fractions of the atlas. The remaining tests cover the filter choice, the glyph
 * search, the drawing object before its setup, and the pixels of the debug atlas.
 */
#include "sorvel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<glyph_quad> lay_mono (const font_metrics& m, const char* text,
                                      float x, float y, float halign, float valign)
    {
        // Quads are kept in the order the layout emits them. A newline emits none, so an index
        // into the result counts drawn glyphs, not bytes of the text.
        std::vector<glyph_quad> quads;
        font_layout::mono (m, text, x, y, halign, valign, [&] (const glyph_quad& q) { quads.push_back (q); });
        return quads;
    }

    // A 10-glyph-wide grid: width 80, cells 8 x 16, 160 high so a line pitch is 0.1.
    font_metrics grid()
    {
        // One cell is 8 / 80 = 0.1 wide and 16 / 160 = 0.1 high. The other fields keep their
        // defaults, and the expected values count on those meaning unscaled text and no banner.
        font_metrics m;
        m.width = 80;
        m.height = 160;
        return m;
    }

    // pos holds left, top, width and height, so the far edges are sums.
    float right_edge (const glyph_quad& q) { return q.pos[0] + q.pos[2]; }
    float bottom_edge (const glyph_quad& q) { return q.pos[1] + q.pos[3]; }
}

TEST (font_mono, lines_break_at_the_target_width_and_at_newlines)
{
    const auto m = grid();
    const float pitch = 0.1f;

    // The 11th byte opens line 2 at the left.
    auto q = lay_mono (m, "ABCDEFGHIJK", 0.0f, 0.0f, 0.0f, 0.0f);
    // The count is asserted, not just expected, because the lines below index up to q[10] and
    // would read past the end of a shorter vector.
    ASSERT_EQ (q.size(), 11u);
    EXPECT_NEAR (q[9].pos[0], 0.9f, 1e-6f);
    EXPECT_FLOAT_EQ (q[9].pos[1], 0.0f);
    EXPECT_FLOAT_EQ (q[10].pos[0], 0.0f);
    EXPECT_NEAR (q[10].pos[1], pitch, 1e-6f);

    // Counting and placing break at the same bytes: two lines, each right-aligned
    // by its own count, the block ending at the anchor.
    q = lay_mono (m, "ABCDEFGHIJK", 1.0f, 0.5f, 1.0f, 1.0f);
    ASSERT_EQ (q.size(), 11u);
    // The first line holds ten cells, 1.0 wide, and starts at 1 - 1.0 = 0. The second holds one
    // and starts at 1 - 0.1 = 0.9. If the counting pass broke lines elsewhere than the placing
    // pass, these starts or the block height would be off.
    EXPECT_NEAR (q[0].pos[0], 0.0f, 1e-6f);
    EXPECT_NEAR (q[0].pos[1], 0.5f - 2.0f * pitch, 1e-6f);
    EXPECT_NEAR (q[10].pos[0], 0.9f, 1e-6f);
    EXPECT_NEAR (bottom_edge (q[10]), 0.5f, 1e-6f);

    // A newline right after a full line ends a second, empty line.
    q = lay_mono (m, "ABCDEFGHIJ\nK", 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (q.size(), 11u);
    // The full line has already wrapped when the newline arrives, so K opens the third line at
    // 0.2. K is the twelfth byte but sits at index 10, as the newline has no quad.
    EXPECT_NEAR (q[10].pos[1], 2.0f * pitch, 1e-6f);
    // Three lines hung above the anchor: the first starts three pitches up.
    q = lay_mono (m, "ABCDEFGHIJ\nK", 0.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_NEAR (q[0].pos[1], 0.5f - 3.0f * pitch, 1e-6f);

    // A trailing newline makes a second, empty line.
    q = lay_mono (m, "abc\n", 0.0f, 0.5f, 0.0f, 1.0f);
    ASSERT_EQ (q.size(), 3u);
    // All three letters share the first line. The empty line below still counts towards the
    // height, so their top is 0.5 - 0.2 = 0.3 and not 0.4.
    for (const auto& g : q)
        EXPECT_NEAR (g.pos[1], 0.5f - 2.0f * pitch, 1e-6f);

    EXPECT_TRUE (lay_mono (m, "", 0.5f, 0.5f, 0.5f, 0.5f).empty());
    EXPECT_TRUE (lay_mono (m, "\n\n", 0.5f, 0.5f, 0.5f, 0.5f).empty());
}

TEST (font_mono, vertical_alignment_places_the_block)
{
    const auto m = grid();
    // The block is three lines, 0.3 high, and its top is 0.5 - valign * 0.3: 0.2 when hung above
    // the anchor, 0.35 when centred, 0.5 when hung below.
    const struct { float valign; float tops[3]; } cases[] = {
        { 1.0f, { 0.2f, 0.3f, 0.4f } },
        { 0.5f, { 0.35f, 0.45f, 0.55f } },
        { 0.0f, { 0.5f, 0.6f, 0.7f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.valign);
        const auto q = lay_mono (m, "a\nb\nc", 0.0f, 0.5f, 0.0f, c.valign);
        ASSERT_EQ (q.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (q[(size_t) i].pos[1], c.tops[i], 1e-6f);
            EXPECT_NEAR (q[(size_t) i].pos[3], 0.1f, 1e-6f);
        }
        if (c.valign == 1.0f)
            EXPECT_NEAR (bottom_edge (q[2]), 0.5f, 1e-6f);
    }
}

TEST (font_mono, horizontal_alignment_uses_each_lines_own_count)
{
    const auto m = grid();

    // Indices 0 and 1 are "ab", 2 to 5 are "wxyz". The lines are 0.2 and 0.4 wide, so they start
    // at 0.8 and 0.6 and both end at 1.
    auto q = lay_mono (m, "ab\nwxyz", 1.0f, 0.0f, 1.0f, 0.0f);
    ASSERT_EQ (q.size(), 6u);
    EXPECT_NEAR (right_edge (q[1]), 1.0f, 1e-6f);
    EXPECT_NEAR (right_edge (q[5]), 1.0f, 1e-6f);
    EXPECT_NEAR (q[0].pos[0], 0.8f, 1e-6f);
    EXPECT_NEAR (q[2].pos[0], 0.6f, 1e-6f);

    q = lay_mono (m, "ab\nwxyz", 0.5f, 0.0f, 0.5f, 0.0f);
    // Centring takes half of each line's own width from the anchor: 0.5 - 0.1 = 0.4 and 0.5 - 0.2
    // = 0.3.
    EXPECT_NEAR (q[0].pos[0], 0.4f, 1e-6f);
    EXPECT_NEAR (right_edge (q[1]), 0.6f, 1e-6f);
    EXPECT_NEAR (q[2].pos[0], 0.3f, 1e-6f);
    EXPECT_NEAR (right_edge (q[5]), 0.7f, 1e-6f);

    // The break measures the whole target, wherever the line starts.
    q = lay_mono (m, "ABCDEFGHIJK", 0.5f, 0.0f, 0.0f, 0.0f);
    // The tenth glyph starts at 0.5 + 0.9 = 1.4, beyond the right edge of the target. The break
    // depends on the summed cell widths, not on the position reached.
    EXPECT_NEAR (q[9].pos[0], 1.4f, 1e-6f);
    EXPECT_FLOAT_EQ (q[10].pos[0], 0.5f);
}

TEST (font_mono, banner_band_is_left_out_of_the_text_area)
{
    auto m = grid();
    // The band takes a tenth of the height, which leaves 0.9 for text, so an anchor at y = 1 means
    // the bottom of that area, 0.9.
    m.banner_fraction = 0.1f;

    auto q = lay_mono (m, "a", 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR (bottom_edge (q[0]), 0.9f, 1e-6f);

    // With the offset the text area runs from 0.1 to 1.0, so y = 0 maps to 0.1 and y = 1 to 1.0.
    // The first check reads a top edge at valign 0 and the second a bottom edge at valign 1, which
    // keeps the glyph height out of both.
    m.banner_offset = true;
    q = lay_mono (m, "a", 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR (q[0].pos[1], 0.1f, 1e-6f);
    q = lay_mono (m, "a", 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR (bottom_edge (q[0]), 1.0f, 1e-6f);
}

TEST (font_mono, every_byte_but_newline_draws_its_atlas_cell)
{
    const auto m = grid();
    // Each pair is column and row in a 16 x 16 atlas, byte % 16 and byte / 16. 'A' is 65, giving
    // column 1, row 4. 0xFF must count as 255, not -1, to reach column 15, row 15.
    const struct { const char* text; std::vector<std::pair<int, int>> cells; } cases[] = {
        { "A", { { 1, 4 } } },
        { "\xc3\xa9", { { 3, 12 }, { 9, 10 } } },   // e acute: two bytes, two cells
        { "\r", { { 13, 0 } } },
        { "\xff", { { 15, 15 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto q = lay_mono (m, c.text, 0.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_EQ (q.size(), c.cells.size());
        for (size_t i = 0; i < q.size(); ++i)
        {
            // The small constant is a nudge into the cell that the layout adds to the origin only.
            // The cell size stays exactly 1/16, which a float holds without rounding, hence the
            // exact comparison below.
            EXPECT_FLOAT_EQ (q[i].texpos[0], (float) c.cells[i].first / 16.0f + 0.00001f);
            EXPECT_FLOAT_EQ (q[i].texpos[1], (float) c.cells[i].second / 16.0f + 0.00001f);
            EXPECT_EQ (q[i].texpos[2], 0.0625f);
            EXPECT_EQ (q[i].texpos[3], 0.0625f);
        }
    }

    const auto a = lay_mono (m, "A", 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (a[0].texpos[0], 0.0625f + 0.00001f);
    EXPECT_EQ (a[0].texpos[1], 0.25f + 0.00001f);
}

TEST (font_mono, text_size_scales_cells_and_pitch)
{
    auto m = grid();
    // Cells double to 16 x 32 pixels, which is 0.2 of both the width and the height.
    m.text_size = 2.0f;
    const auto q = lay_mono (m, "abcdef", 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (q.size(), 6u);
    EXPECT_NEAR (q[0].pos[2], 0.2f, 1e-6f);
    EXPECT_NEAR (q[0].pos[3], 0.2f, 1e-6f);
    // 0.2 wide cells: five fill the width exactly, the sixth wraps.
    EXPECT_NEAR (right_edge (q[4]), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ (q[5].pos[0], 0.0f);
    EXPECT_NEAR (q[5].pos[1], 0.2f, 1e-6f);
}

TEST (font_filter, fractional_dpi_or_smooth_filters_linearly)
{
    // Linear filtering passes on dpi times the third argument, so 1.5 gives 3.0; otherwise the
    // result is 0. A negative dpi counts as unfiltered even when fractional, as -1.5 shows.
    // Smoothing forces the linear filter at a whole dpi too, and at dpi 0 the product is simply 0.
    const struct { float dpi; bool smooth; bool linear; float shader_dpi; } cases[] = {
        { 0.0f, false, false, 0.0f },
        { 1.0f, false, false, 0.0f },
        { 2.0f, false, false, 0.0f },
        { -10.0f, false, false, 0.0f },
        { -1.5f, false, false, 0.0f },
        { 2.000001f, false, false, 0.0f },  // within 0.00001 of a whole number
        { 1.999999f, false, false, 0.0f },
        { 1.5f, false, true, 3.0f },
        { 1.25f, false, true, 2.5f },
        { 2.0f, true, true, 4.0f },
        { 0.0f, true, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "dpi " << c.dpi << " smooth " << c.smooth);
        const auto f = font_layout::choose_filter (c.dpi, c.smooth, 2.0f);
        EXPECT_EQ (f.linear, c.linear);
        EXPECT_EQ (f.dpi, c.shader_dpi);
    }
}

namespace
{
    // Width 100 so advances of 40 and 30 pixels are 0.4 and 0.3 of the target.
    font_metrics proportional_metrics()
    {
        // Positions divide by the target size and texture coordinates by the atlas size. The two
        // sizes differ here so that a mix-up of one for the other shows in the results.
        font_metrics m;
        m.width = 100;
        m.height = 200;
        m.atlas_width = 128;
        m.atlas_height = 256;
        return m;
    }

    // code, x, y, width, height, x offset, y offset, advance
    const std::vector<glyph_record> table {
        { 'a', 0, 16, 32, 20, 2, 4, 40 },
        { 'b', 64, 32, 24, 20, 0, 0, 30 },
        { -87, 8, 8, 8, 8, 0, 0, 10 },  // 0xA9 read as a signed byte
        { -1, 0, 0, 0, 0, 0, 0, 0 },
        { 'z', 0, 0, 8, 8, 0, 0, 10 },  // behind the end mark: never found
    };

    std::vector<glyph_quad> lay_prop (const font_metrics& m, const std::vector<glyph_record>* list, const char* text,
                                      float x, float y, float halign, float valign)
    {
        std::vector<glyph_quad> quads;
        font_layout::proportional (m, list, text, x, y, halign, valign, [&] (const glyph_quad& q) { quads.push_back (q); });
        return quads;
    }
}

TEST (font_proportional, glyph_records_place_and_cut_each_glyph)
{
    const auto m = proportional_metrics();
    const auto q = lay_prop (m, &table, "ab", 0.1f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (q.size(), 2u);

    EXPECT_NEAR (q[0].pos[0], 0.1f + 0.02f, 1e-6f);        // x + x offset
    EXPECT_NEAR (q[0].pos[1], 4.0f / 200.0f, 1e-6f);       // y offset
    // The record's 32 x 20 pixels become 32 / 100 by 20 / 200 on the target, but 32 / 128 by 20 /
    // 256 in the atlas.
    EXPECT_NEAR (q[0].pos[2], 0.32f, 1e-6f);
    EXPECT_NEAR (q[0].pos[3], 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ (q[0].texpos[0], 0.0f + 0.00001f);
    EXPECT_FLOAT_EQ (q[0].texpos[1], 16.0f / 256.0f + 0.00001f);
    EXPECT_FLOAT_EQ (q[0].texpos[2], 0.25f);
    EXPECT_FLOAT_EQ (q[0].texpos[3], 20.0f / 256.0f);
    EXPECT_EQ (q[0].letter, 0.0f);

    // The pen moves by the advance of 40, not by the glyph width of 32, and a's x offset does not
    // carry over to b.
    EXPECT_NEAR (q[1].pos[0], 0.1f + 0.4f, 1e-6f);         // after a's advance
    EXPECT_FLOAT_EQ (q[1].texpos[0], 0.5f + 0.00001f);
    EXPECT_EQ (q[1].letter, 1.0f);
}

TEST (font_proportional, overflowing_glyph_starts_the_next_line)
{
    const auto m = proportional_metrics();
    // The line pitch is 16 pixels whatever the glyph heights are; both letters in the table are 20
    // high.
    const float pitch = 16.0f / 200.0f;

    // 0.4 + 0.4 + 0.3 passes 1: b moves down and the first line is 0.8 wide.
    auto q = lay_prop (m, &table, "aab", 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (q.size(), 3u);
    EXPECT_NEAR (q[2].pos[0], 0.0f, 1e-6f);
    EXPECT_NEAR (q[2].pos[1], pitch, 1e-6f);

    // Right-aligned at 1: each line ends at the edge by its own width.
    q = lay_prop (m, &table, "aab", 1.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR (q[1].pos[0], 1.0f - 0.8f + 0.4f + 0.02f, 1e-6f);
    EXPECT_NEAR (q[2].pos[0], 1.0f - 0.3f, 1e-6f);

    // Two lines, one above the other, hung so the block ends at y.
    q = lay_prop (m, &table, "a\nb", 0.0f, 0.5f, 0.0f, 1.0f);
    ASSERT_EQ (q.size(), 2u);
    EXPECT_NEAR (q[0].pos[1], 0.5f - 2.0f * pitch + 4.0f / 200.0f, 1e-6f);
    EXPECT_NEAR (q[1].pos[1], 0.5f - pitch, 1e-6f);
    // letter is the byte's index in the text, and the newline takes index 1.
    EXPECT_EQ (q[1].letter, 2.0f);
}

TEST (font_proportional, missing_glyphs_neither_advance_nor_draw)
{
    const auto m = proportional_metrics();

    // The literal is split before b because a hex escape takes in every hex digit that follows,
    // and b is one. The bytes ?, z and 0xC3 have no usable record, yet they still use up indices 1
    // to 3, so 0xA9 is letter 4.
    const auto q = lay_prop (m, &table, "a?z\xc3\xa9" "b", 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (q.size(), 3u);   // a, the 0xA9 byte, b
    EXPECT_NEAR (q[1].pos[0], 0.4f, 1e-6f);
    EXPECT_EQ (q[1].letter, 4.0f);
    // The 0xA9 glyph advances by 10 pixels, which puts b at 0.4 + 0.1.
    EXPECT_NEAR (q[2].pos[0], 0.5f, 1e-6f);
    EXPECT_EQ (q[2].letter, 5.0f);

    EXPECT_TRUE (lay_prop (m, nullptr, "ab", 0.0f, 0.0f, 0.0f, 0.0f).empty());
}

TEST (font_proportional, slope_shifts_by_horizontal_position)
{
    auto m = proportional_metrics();
    m.slope = 0.5f;
    const auto q = lay_prop (m, &table, "b", 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (q.size(), 1u);
    // b has no y offset and the line starts at 0, so the whole y comes from the slope: 0.5 * 0.15
    // = 0.075.
    EXPECT_NEAR (q[0].pos[1], 0.5f * (0.0f + 0.15f), 1e-6f);  // slope * (xo + half the advance)
}

TEST (font_glyph_lookup, search_stops_at_the_end_mark)
{
    cool_font font;
    EXPECT_EQ (font.find_uv_index ('a', 0), -1);   // no lists at all

    // The outer index is the channel: 0 holds the shared table, 1 is empty, and 2 has one record
    // and no end mark.
    font.glyphs = { table, {}, { { 'q', 0, 0, 1, 1, 0, 0, 1 } } };
    // A code is compared before the end mark stops the search, so looking for -1 finds the mark
    // itself at index 3. A channel outside the list, negative or too large, gives -1 like a
    // missing glyph.
    const struct { int code, channel, index; } cases[] = {
        { 'a', 0, 0 },
        { 'b', 0, 1 },
        { -87, 0, 2 },
        { -1, 0, 3 },     // the end mark itself
        { 'z', 0, -1 },   // behind the end mark
        { 'c', 0, -1 },
        { 'a', 1, -1 },   // empty list
        { 'q', 2, 0 },    // no end mark: searched to the end
        { 'r', 2, -1 },
        { 'a', 3, -1 },   // no such channel
        { 'a', -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "code " << c.code << " channel " << c.channel);
        EXPECT_EQ (font.find_uv_index (c.code, c.channel), c.index);
    }
}

TEST (font_fields, owner_updates_reach_the_layout)
{
    cool_font font;
    font.width = 80;
    font.height = 160;
    font.banner_fraction = 0.25f;
    font.text_size = 2.0f;
    font.banner_offset = true;

    // Taken after the writes, so the metrics must reflect the fields as they stand at the call,
    // not as they were at construction.
    const auto m = font.metrics();
    EXPECT_EQ (m.width, 80);
    EXPECT_EQ (m.height, 160);
    EXPECT_EQ (m.banner_fraction, 0.25f);
    EXPECT_EQ (m.text_size, 2.0f);
    EXPECT_TRUE (m.banner_offset);

    // Drawing or releasing before draw_init touches no graphics state.
    font.draw_string (1, 1, 1, 1, 0, 0, 0, 0, "abc", 0, 0, 0, 0, 0);
    font.draw_string_mono (1, 1, 1, 1, 0, 0, 0, 0, "abc", 0, 0, 0, 0, 0);
    font.release();
    EXPECT_EQ (font.context, nullptr);
}

TEST (debug_font, carries_a_code_page_437_atlas)
{
    cool_debug_font font;

    // Two zero bytes follow the image and are not part of image_size. The size is asserted first
    // because the next lines read those bytes.
    ASSERT_EQ (font.image_data.size(), (size_t) font.image_size + 2);
    EXPECT_EQ (font.image_data[(size_t) font.image_size], 0);
    EXPECT_EQ (font.image_data[(size_t) font.image_size + 1], 0);
    EXPECT_EQ (font.image_data[1], 'P');
    EXPECT_EQ (font.image_data[2], 'N');
    EXPECT_EQ (font.image_data[3], 'G');

    EXPECT_TRUE (font.monospace);
    EXPECT_FALSE (font.scale_with_ui);

    const auto& image = font.atlas_image;
    // The pixel loops below rely on this size: 16 x 16 cells of 8 x 16 pixels make 128 x 256.
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 128);
    ASSERT_EQ (image.getHeight(), 256);

    // Ink in a cell: any white pixel among its 8 x 16.
    const auto inked = [&image] (int code)
    {
        // Code 65 is column 1, row 4, so its cell starts at x = 8, y = 64.
        const int cx = (code % 16) * 8, cy = (code / 16) * 16;
        for (int y = cy; y < cy + 16; ++y)
            for (int x = cx; x < cx + 8; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return true;
        return false;
    };

    for (int blank : { 0, 32, 255 })
        EXPECT_FALSE (inked (blank)) << blank;
    // In code page 437 the low codes have pictures too, so 1 must show ink, as must the line and
    // block shapes at 0xB3 and 0xDB.
    for (int letter : { (int) 'A', (int) 'g', (int) '0', 1, 0xB3, 0xDB })
        EXPECT_TRUE (inked (letter)) << letter;

    // The three channels read the same glyphs.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // An assertion ends the test at the first differing pixel; an expectation could report
            // up to 32768 of them.
            const auto p = image.getPixelAt (x, y);
            ASSERT_EQ (p.getRed(), p.getGreen());
            ASSERT_EQ (p.getRed(), p.getBlue());
        }
}
