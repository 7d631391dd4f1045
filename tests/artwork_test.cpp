// Checks the generated artwork against what the drawing code assumes:
// file layout, the meter scale under the needle tip, and the mask channels.

#include <JuceHeader.h>

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The .inc text is pulled in inside the braces, so the bytes become a true array and
    // strip_png() can take the length with sizeof. Through a pointer, sizeof would give the
    // pointer's size instead.
    const unsigned char notice_strip[] = {
#include "notice_strip.inc"
    };

    const unsigned char debug_font[] = {
#include "debug_font.inc"
    };

    // Non-owning view of encoded bytes. The helpers below point it at static arrays, so blobs and
    // pointers derived from them stay valid for the whole run.
    struct blob
    {
        const unsigned char* data;
        size_t size;
    };

    // The cast to unsigned matters to be32 and crc32: with signed chars, a byte above 127 would be
    // sign-extended and spoil the result.
    blob map_png() { return { reinterpret_cast<const unsigned char*> (BinaryData::map_png), (size_t) BinaryData::map_pngSize }; }
    blob tile_png() { return { reinterpret_cast<const unsigned char*> (BinaryData::tile_png), (size_t) BinaryData::tile_pngSize }; }
    blob credits_png() { return { reinterpret_cast<const unsigned char*> (BinaryData::credits_png), (size_t) BinaryData::credits_pngSize }; }
    blob strip_png() { return { notice_strip, sizeof (notice_strip) }; }
    blob font_png() { return { debug_font, sizeof (debug_font) }; }

    juce::Image decode (blob b)
    {
        return juce::ImageFileFormat::loadFrom (b.data, b.size);
    }

    // Reads a big-endian number, the byte order PNG uses: 00 00 0b 3b gives 11 * 256 + 59 = 2875.
    // The caller must guarantee four readable bytes.
    uint32_t be32 (const unsigned char* p)
    {
        return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
    }

    // Bitwise CRC-32 as PNG defines it, lowest bit first. 0u - (c & 1u) is all ones when the bit
    // about to be shifted out is set and zero otherwise, so the polynomial is applied without a
    // branch.
    uint32_t crc32 (const unsigned char* p, size_t n)
    {
        uint32_t c = 0xffffffffu;
        for (size_t i = 0; i < n; ++i)
        {
            c ^= p[i];
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    }

    // data points into the blob the chunk was cut from, just past the type field; nothing is
    // copied.
    struct chunk
    {
        std::string type;
        const unsigned char* data;
        uint32_t length;
    };

    // Splits a PNG into chunks; fails the test on a bad signature, a bad CRC
    // or bytes left after IEND (the C++ side appends its own terminators).
    std::vector<chunk> chunks_of (blob b)
    {
        static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        std::vector<chunk> out;
        // The size test comes first so that memcmp cannot read past a short blob. The empty result
        // then fails the caller's comparison of chunk types.
        if (b.size < 8 || std::memcmp (b.data, signature, 8) != 0)
        {
            ADD_FAILURE() << "no PNG signature";
            return out;
        }
        size_t pos = 8;
        // Twelve bytes is the smallest chunk: length, type and CRC at four bytes each, with no
        // data.
        while (pos + 12 <= b.size)
        {
            const uint32_t len = be32 (b.data + pos);
            // A length that runs past the end stops the walk with pos still at that chunk, so the
            // size check after the loop reports the truncation.
            if (pos + 12 + len > b.size)
                break;
            const auto* type = b.data + pos + 4;
            // The CRC covers type and data but not the length field, hence len + 4 bytes from
            // type. A mismatch is recorded and the walk goes on.
            EXPECT_EQ (crc32 (type, len + 4), be32 (type + 4 + len)) << "CRC of chunk " << out.size();
            out.push_back ({ std::string (reinterpret_cast<const char*> (type), 4), type + 4, len });
            pos += 12 + len;
            if (out.back().type == "IEND")
                break;
        }
        EXPECT_EQ (pos, b.size) << "bytes after the last chunk";
        return out;
    }

    // Unpacks one chunk as a complete zlib stream, so it works only where the image data is not
    // split over several IDATs; the layout test establishes that before calling.
    juce::MemoryBlock inflate (const chunk& idat)
    {
        juce::MemoryInputStream compressed (idat.data, idat.length, false);
        juce::GZIPDecompressorInputStream zin (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryBlock raw;
        // The temporary stream is destroyed at the end of this statement, which trims raw to the
        // bytes written. The caller compares that size exactly, so a named stream still alive at
        // the return would be a problem.
        juce::MemoryOutputStream (raw, false).writeFromInputStream (zin, -1);
        return raw;
    }

    // Perceived brightness from 0 to 255, as the weights add up to 1. Alpha is ignored.
    float luma (juce::Colour c)
    {
        return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
    }
}

TEST (artwork, png_files_have_the_layout_the_loaders_expect)
{
    struct expected
    {
        const char* name;
        blob png;
        uint32_t width, height;
        int bit_depth, colour_type, palette_entries;   // 0 entries: no PLTE
    };
    const expected table[] = {
        { "map", map_png(), 2875, 1900, 8, 2, 0 },
        { "tile", tile_png(), 128, 128, 8, 3, 60 },
        { "credits", credits_png(), 148, 46, 8, 3, 4 },
        { "notice_strip", strip_png(), 494, 21, 8, 3, 255 },
        { "debug_font", font_png(), 128, 256, 1, 0, 0 },
    };

    for (const auto& e : table)
    {
        SCOPED_TRACE (e.name);
        const auto chunks = chunks_of (e.png);
        std::vector<std::string> types;
        for (const auto& c : chunks)
            types.push_back (c.type);
        // The list must match exactly, so an extra chunk or a second IDAT fails. The fixed indices
        // used below for IHDR, PLTE and IDAT depend on this, which is why the check is an ASSERT.
        std::vector<std::string> want { "IHDR", "IDAT", "IEND" };
        if (e.palette_entries > 0)
            want.insert (want.begin() + 1, "PLTE");
        ASSERT_EQ (types, want);

        const auto* ihdr = chunks[0].data;
        // Checked before the fields are read, since the last one is at offset 12.
        ASSERT_EQ (chunks[0].length, 13u);
        EXPECT_EQ (be32 (ihdr), e.width);
        EXPECT_EQ (be32 (ihdr + 4), e.height);
        EXPECT_EQ (ihdr[8], e.bit_depth);
        EXPECT_EQ (ihdr[9], e.colour_type);
        EXPECT_EQ (ihdr[10], 0);   // deflate
        EXPECT_EQ (ihdr[11], 0);   // filter method
        EXPECT_EQ (ihdr[12], 0);   // not interlaced
        if (e.palette_entries > 0)
            EXPECT_EQ (chunks[1].length, 3u * (uint32_t) e.palette_entries);

        // Every scanline unfiltered, and exactly the image's worth of data.
        const int samples = e.colour_type == 2 ? 3 : 1;
        // Bits are rounded up to whole bytes: the 1-bit font has (128 + 7) / 8 = 16 bytes per row,
        // the RGB map 2875 * 3 = 8625. The extra byte per row below is the filter type, so the
        // font unpacks to 256 * 17 = 4352 bytes.
        const size_t row_bytes = (e.width * (size_t) samples * (size_t) e.bit_depth + 7) / 8;
        const auto raw = inflate (chunks[types.size() - 2]);
        ASSERT_EQ (raw.getSize(), e.height * (row_bytes + 1));
        for (uint32_t y = 0; y < e.height; ++y)
            ASSERT_EQ (static_cast<const unsigned char*> (raw.getData())[y * (row_bytes + 1)], 0) << "row " << y;

        // The same bytes must also pass JUCE's own decoder, not just the chunk walk above.
        const auto img = decode (e.png);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), (int) e.width);
        EXPECT_EQ (img.getHeight(), (int) e.height);
    }
}

namespace
{
    // The map is a grid of 800 x 475 cells: three dial columns, then a 475-pixel square for the
    // upright needle starting at x = 2400. That gives the width of 2875, and four rows of 475 give
    // the height of 1900.
    constexpr int face_w = 800, face_h = 475, needle_x0 = 3 * face_w;

    // Geometry of one meter. It has to agree with the artwork, as the tests derive sample
    // positions from it. The pivot lies below the face: with d = 0.10 it is at y = 475 * 1.1 =
    // 522.5.
    struct dial
    {
        const char* name;
        int column;
        double pivot_x;   // in the cell, pixels
        double d;         // pivot below the face, face heights
        double travel;    // radians
    };

    const dial dials[] = {
        { "left", 0, 400.0 + 0.0387 * face_w, 0.10, 1.445 },
        { "right", 1, 400.0 - 0.0465 * face_w, 0.10, 1.445 },
        { "single", 2, 400.0, 0.04, 1.47 },
    };

    // The map is decoded once and shared by the tests of this suite, which only read it. If
    // decoding fails the image is invalid, so each test asserts isValid() first.
    struct atlas : ::testing::Test
    {
        static void SetUpTestSuite() { image = decode (map_png()); }
        static void TearDownTestSuite() { image = {}; }
        static juce::Image image;

        // Pixel n covers n up to n + 1, so floor picks the pixel containing the point. A plain
        // cast would pull -0.3 into column 0.
        static juce::Colour at (double x, double y) { return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)); }
    };

    juce::Image atlas::image;
}

TEST_F (atlas, needle_tip_lands_on_a_scale_mark)
{
    ASSERT_TRUE (image.isValid());

    // Tip = topmost clearly covered row of the upright needle; it must stand
    // on the square's centre line.
    int tip_row = -1;
    // The inner break leaves only the column loop; setting tip_row is what ends the row loop. x is
    // thus the leftmost covered pixel of the top row, allowed within one pixel of the centre at
    // 237.5.
    for (int y = 0; y < face_h && tip_row < 0; ++y)
        for (int x = 0; x < face_h; ++x)
            if (image.getPixelAt (needle_x0 + x, y).getRed() > 128)
            {
                tip_row = y;
                EXPECT_NEAR (x + 0.5, face_h / 2.0, 1.0);
                break;
            }
    // Rejects both a needle that was not found (-1) and one cut off by the top edge (0).
    ASSERT_GT (tip_row, 0);
    // Height of the tip above the bottom edge in face heights, measured at the pixel's centre: row
    // 95 gives 1 - 95.5 / 475 = 0.799.
    const double tip_q = 1.0 - (tip_row + 0.5) / face_h;
    EXPECT_GT (tip_q, 0.7);
    EXPECT_LT (tip_q, 0.95);

    for (const auto& dl : dials)
    {
        const double cell_x = dl.column * face_w;
        // With tip_q = 0.799 and d = 0.10 the radius is about 427 pixels. At angle 0, pivot_y -
        // radius leads back to the tip row, because d cancels out.
        const double radius = (tip_q + dl.d) * face_h;   // pivot to tip, pixels
        const double pivot_y = face_h * (1.0 + dl.d);

        // Angle 0 points straight up and positive angles lean right; y grows downwards, hence the
        // minus before cos. across moves at right angles to the ray.
        auto point = [&] (double r, double angle, double across) {
            return juce::Point<double> (cell_x + dl.pivot_x + r * std::sin (angle) + across * std::cos (angle),
                                        pivot_y - r * std::cos (angle) + across * std::sin (angle));
        };
        // darkest of three pixels across the ray: tolerates sub-pixel placement
        auto ray_luma = [&] (double r, double angle) {
            float m = 1e9f;
            for (double across : { -1.0, 0.0, 1.0 })
            {
                const auto p = point (r, angle, across);
                m = std::min (m, luma (at (p.x, p.y)));
            }
            return m;
        };

        for (double p : { 0.1, 0.5, 1.0 })
        {
            SCOPED_TRACE (std::string (dl.name) + " p=" + std::to_string (p));
            // Full travel is centred on upright: for the left dial p = 0.1 gives -0.578 radians,
            // 0.5 gives 0 and 1.0 gives 0.7225.
            const double angle = (p - 0.5) * dl.travel;
            const double beside = juce::degreesToRadians (2.5);

            // Under the last stretch of the needle the face must show a mark
            // that stands out from the face a little to either side.
            int samples = 0, marked = 0;
            // Walks the outer 9.5 pixels in half-pixel steps, about 20 samples, of which 80 % must
            // be marked.
            for (double r = radius - 0.02 * face_h; r <= radius; r += 0.5, ++samples)
            {
                // Compares with the darker of the two sides, so a mark must stand out from both.
                // If the sides read 200 and 220, the ray has to be below 120. At a radius of 427
                // pixels, 2.5 degrees is about 19 pixels away.
                const float side = std::min (ray_luma (r, angle - beside), ray_luma (r, angle + beside));
                if (ray_luma (r, angle) < 0.6f * side)
                    ++marked;
            }
            EXPECT_GE (marked, samples * 8 / 10) << marked << " of " << samples;

            // The needle must be drawn there, in a colour that shows on the face.
            const auto tip = point (radius - 2.0, angle, 0.0);
            const auto ids = at (tip.x, tip.y + 3 * face_h);
            EXPECT_GT (ids.getBlue(), 250);
            EXPECT_GT (ids.getRed(), 0);
            const auto beside_tip = point (radius - 2.0, angle + beside, 0.0);
            EXPECT_LT (luma (at (tip.x, tip.y + 2 * face_h)), 0.4f * luma (at (beside_tip.x, beside_tip.y)));
        }

        // The needle vanishes under the pivot cover at the bottom edge.
        SCOPED_TRACE (dl.name);
        // Reads the last pixel line of the map, the bottom of the row 3 cell, in the pivot's
        // column.
        EXPECT_EQ (at (cell_x + dl.pivot_x, 4 * face_h - 1).getBlue(), 0);
    }
}

TEST_F (atlas, lit_row_differs_from_dark_row_only_at_the_lamp)
{
    ASSERT_TRUE (image.isValid());
    for (const auto& dl : dials)
    {
        SCOPED_TRACE (dl.name);
        const int x0 = dl.column * face_w;
        int strong = 0, max_diff = 0;
        juce::Rectangle<int> strong_box, any_box;
        for (int y = 0; y < face_h; ++y)
            for (int x = 0; x < face_w; ++x)
            {
                const auto dark = image.getPixelAt (x0 + x, y);
                const auto lit = image.getPixelAt (x0 + x, y + face_h);
                // Largest change in one channel, so a shift in hue counts even when luma hardly
                // moves.
                const int diff = std::max ({ std::abs (dark.getRed() - lit.getRed()),
                                             std::abs (dark.getGreen() - lit.getGreen()),
                                             std::abs (dark.getBlue() - lit.getBlue()) });
                const juce::Rectangle<int> px (x, y, 1, 1);
                // Differences of up to 2 are ignored. The looser any_box takes in the faint glow,
                // and must finally fit inside strong_box grown by 100 pixels on each side;
                // strong_box holds only changes above 40.
                if (diff > 2)
                    any_box = any_box.isEmpty() ? px : any_box.getUnion (px);
                if (diff > 40)
                {
                    ++strong;
                    strong_box = strong_box.isEmpty() ? px : strong_box.getUnion (px);
                }
                max_diff = std::max (max_diff, diff);
            }
        EXPECT_GT (max_diff, 120);
        EXPECT_GT (strong, 300);
        // small and round-ish, in the upper part of the face
        EXPECT_LE (strong_box.getWidth(), 90);
        EXPECT_LE (strong_box.getHeight(), 90);
        // The centre must lie above row 158 of 475.
        EXPECT_LT (strong_box.getCentreY(), face_h / 3);
        // the glass at its centre: dull when dark, bright when lit
        const auto centre = strong_box.getCentre();
        const auto dark = image.getPixelAt (x0 + centre.x, centre.y);
        const auto lit = image.getPixelAt (x0 + centre.x, centre.y + face_h);
        EXPECT_LT (luma (dark), 110.0f);
        // Relative to the dark reading: a dark luma of 90 requires more than 180 when lit.
        EXPECT_GT (luma (lit), 2.0f * luma (dark));
        EXPECT_GT (lit.getRed(), 240);
        // and nothing else changes beyond the glow
        EXPECT_TRUE (strong_box.expanded (100).contains (any_box)) << any_box.toString();
    }
}

TEST (artwork, mask_images_keep_to_their_channels)
{
    // credits: red = mark, green = shine confined to the left 65 %, no blue
    {
        const auto img = decode (credits_png());
        ASSERT_TRUE (img.isValid());
        int red = 0, green = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                red += c.getRed() > 0;
                green += c.getGreen() > 0;
                EXPECT_EQ (c.getBlue(), 0);
                // Tests the pixel's right edge. For a width of 148 the limit is 96.2, so column 95
                // may still have green and column 96 may not.
                if (x + 1 > 0.65 * img.getWidth())
                    EXPECT_EQ (c.getGreen(), 0) << "shine at x=" << x;
            }
        EXPECT_GT (red, 200);
        EXPECT_GT (green, 100);
    }

    // notice strip: both notices in rows 3..18, a seam-free period of 426 columns
    {
        const auto img = decode (strip_png());
        ASSERT_TRUE (img.isValid());
        // The image is 494 wide, so columns 426 to 493 lie beyond the period; the loop below
        // compares the first and last of them.
        const int period = 426, last = img.getWidth() - 1;
        // The linear filter reads one column past each end of the period: the
        // column after it, and the image's last column (through the repeat
        // wrap) before column 0. Both must continue the band.
        for (int y = 0; y < img.getHeight(); ++y)
        {
            EXPECT_EQ (img.getPixelAt (period, y).getARGB(), img.getPixelAt (0, y).getARGB()) << "row " << y;
            EXPECT_EQ (img.getPixelAt (last, y).getARGB(), img.getPixelAt (period - 1, y).getARGB()) << "row " << y;
        }
        int ink[2] = { 0, 0 };
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                EXPECT_EQ (c.getBlue(), 0);
                const bool text_rows = y >= 3 && y <= 18;
                // Both end columns of the period must be free of ink. With the equalities checked
                // above, that holds for columns 426 and 493 too.
                const bool seam = x == 0 || x == 425;
                if (! text_rows || seam)
                {
                    EXPECT_EQ (c.getRed(), 0) << x << "," << y;
                    EXPECT_EQ (c.getGreen(), 0) << x << "," << y;
                }
                // Counts only fully saturated pixels, one notice per channel, so faint edge pixels
                // cannot make up the total. Columns beyond the period are counted as well.
                ink[0] += c.getRed() == 255;
                ink[1] += c.getGreen() == 255;
            }
        EXPECT_GT (ink[0], 200);
        EXPECT_GT (ink[1], 200);
    }

    // debug font: code page order in 8x16 cells; 0, 32 and 255 blank
    {
        const auto img = decode (font_png());
        ASSERT_TRUE (img.isValid());
        for (int code = 0; code < 256; ++code)
        {
            int lit = 0;
            // Sixteen cells per row: code 65 is in column 1, row 4, so its cell starts at x = 8, y
            // = 64.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    lit += img.getPixelAt ((code % 16) * 8 + x, (code / 16) * 16 + y).getBrightness() > 0.5f;
            const bool blank = code == 0 || code == 32 || code == 255;
            if (blank)
                EXPECT_EQ (lit, 0) << "code " << code;
            else
                EXPECT_GT (lit, 0) << "code " << code;
            // Exact count of 128, so a single unlit pixel in the cell fails.
            if (code == 219)   // full block
                EXPECT_EQ (lit, 8 * 16);
        }
    }
}
