#pragma once

// Reading the settings window's row texts and credits image back from pixels
// (a GL frame or a screenshot of the window's content): which pixels are glyph
// ink, and what the 8 x 16 glyphs of a text look like, also at interface
// scales other than 1.

#include "gl_harness.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace settings_ink
{
    inline bool is_white (const juce::Image& image, int x, int y)
    {
        const auto p = gl_test::pixel (image, x, y);
        return p.r >= 250 && p.g >= 250 && p.b >= 250;
    }

    // The text colour over a filled bar: (0.388, 0.388, 0.612).
    inline bool is_blue_grey (const juce::Image& image, int x, int y)
    {
        const auto p = gl_test::pixel (image, x, y);
        return std::abs (p.r - 99) <= 2 && std::abs (p.g - 99) <= 2 && std::abs (p.b - 156) <= 2;
    }

    // Ink of a text line, one bool per pixel, row-major.
    struct mask
    {
        int w = 0, h = 0;
        std::vector<bool> bits;

        mask (int w_, int h_) : w (w_), h (h_), bits ((size_t) (w_ * h_), false) {}
        bool at (int x, int y) const { return x >= 0 && x < w && bits[(size_t) (y * w + x)]; }
        void set (int x, int y) { bits[(size_t) (y * w + x)] = true; }
        bool operator== (const mask& o) const { return w == o.w && h == o.h && bits == o.bits; }

        // Every stroke one pixel wider to the right.
        mask thickened() const
        {
            mask out (w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (at (x, y) || at (x - 1, y))
                        out.set (x, y);
            return out;
        }

        std::string picture() const
        {
            std::string s;
            for (int y = 0; y < h; ++y)
            {
                for (int x = 0; x < w; ++x)
                    s += at (x, y) ? '#' : '.';
                s += '\n';
            }
            return s;
        }
    };

    // What the 8 x 16 code-page-437 glyphs of a text look like, side by side.
    inline mask expected_ink (const juce::Image& atlas, const juce::String& text)
    {
        const int n = text.length();
        mask m (n * 8, 16);
        for (int i = 0; i < n; ++i)
        {
            const int c = (int) (juce::uint8) text[i];
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    if (atlas.getPixelAt ((c % 16) * 8 + x, (c / 16) * 16 + y).getRed() > 128)
                        m.set (i * 8 + x, y);
        }
        return m;
    }

    // Ink read back from a frame: blue-grey over the filled part of the bar,
    // white over the rest (the outline lies outside the text's cells).
    inline mask read_ink (const juce::Image& image, int left, int top, int cells, float fill, int window_width)
    {
        mask m (cells * 8, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < cells * 8; ++x)
            {
                const int px = left + x;
                const bool filled = ((float) px + 0.5f - 2.0f) / (float) (window_width - 4) < fill;
                if (is_blue_grey (image, px, top + y) || (! filled && is_white (image, px, top + y)))
                    m.set (x, y);
            }
        return m;
    }


    // Ink of row r's text in a window of that width, left of the first cell
    // (a blank, through which the bar's rounded end runs) left out.
    inline mask read_row (const juce::Image& image, int r, int cells, float fill, int window_width)
    {
        return read_ink (image, 12, 24 * r + 4, cells, fill, window_width);
    }

    // Atlas texels that window pixel k of a run draws from at scale u, counted
    // from the run's start: the texels under the pixel's centre (the two of an
    // edge that the centre lies on) at u of 1 or more; below 1, every texel the
    // pixel covers.
    inline std::vector<int> texels_of_pixel (int k, float u)
    {
        if (u < 1.0f)
        {
            std::vector<int> texels;
            for (int t = (int) std::floor ((float) k / u); (float) t < (float) (k + 1) / u; ++t)
                texels.push_back (t);
            return texels;
        }
        const float centre = ((float) k + 0.5f) / u;
        const float edge = std::round (centre);
        if (std::abs (centre - edge) < 0.01f)
            return { (int) edge - 1, (int) edge };
        return { (int) std::floor (centre) };
    }

    // What a text looks like at scale u, pixel by pixel: 1 where its glyphs'
    // ink covers the pixel's texels fully (below scale 1, where a stroke
    // crosses the pixel: half of its texels), 0 where none, -1 in between
    // (a glyph edge the pixel straddles), which is left unchecked.
    struct scaled_ink
    {
        int w = 0, h = 0;
        std::vector<int> bits;
        int at (int x, int y) const { return bits[(size_t) (y * w + x)]; }
    };

    inline scaled_ink expected_ink_at (const juce::Image& atlas, const juce::String& text, float u)
    {
        const auto glyphs = expected_ink (atlas, text);
        scaled_ink out;
        out.w = (int) std::lround ((double) ((float) glyphs.w * u));
        out.h = (int) std::lround ((double) (16.0f * u));
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x)
            {
                int inked = 0, all = 0;
                for (const int ty : texels_of_pixel (y, u))
                    for (const int tx : texels_of_pixel (x, u))
                    {
                        inked += glyphs.at (tx, ty) ? 1 : 0;
                        all += 1;
                    }
                // Below scale 1 the font strengthens thin strokes by 1 / u.
                const float cover = std::min (1.0f, (float) inked / (float) all / std::min (u, 1.0f));
                out.bits.push_back (inked == 0 ? 0 : (cover >= 1.0f ? 1 : -1));
            }
        return out;
    }

    // Pixels of the text at (left, top) that disagree with `expected`, ink
    // being white, or blue-grey where the text lies over a filled bar; with a
    // picture of the text as read (# ink, . none, ? unchecked) for a failure.
    inline int ink_mismatches (const juce::Image& image, int left, int top, const scaled_ink& expected,
                               bool over_fill, std::string& picture)
    {
        int mismatches = 0;
        for (int y = 0; y < expected.h; ++y)
        {
            for (int x = 0; x < expected.w; ++x)
            {
                const bool ink = over_fill ? is_blue_grey (image, left + x, top + y)
                                           : is_white (image, left + x, top + y);
                const int want = expected.at (x, y);
                if (want >= 0 && ink != (want == 1))
                    mismatches += 1;
                picture += want < 0 ? '?' : (ink ? '#' : '.');
            }
            picture += '\n';
        }
        return mismatches;
    }

    // Pixels of the credits image, drawn white where its red channel is lit
    // and scaled to `area` by nearest texels, that disagree with `image` at
    // that place. A pixel whose centre falls on a texel edge may show either
    // texel: it is checked only where the two agree.
    inline int credits_mismatches (const juce::Image& image, const juce::Image& credits, juce::Rectangle<int> area)
    {
        const auto texels = [] (int k, int pixels, int texels) {
            const float at = ((float) k + 0.5f) * (float) texels / (float) pixels;
            return juce::Range<int> ((int) std::floor (at - 0.01f), (int) std::floor (at + 0.01f) + 1);
        };
        int mismatches = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto rows = texels (y, area.getHeight(), credits.getHeight());
                const auto columns = texels (x, area.getWidth(), credits.getWidth());
                int lit = 0, all = 0;
                for (int ty = rows.getStart(); ty < rows.getEnd(); ++ty)
                    for (int tx = columns.getStart(); tx < columns.getEnd(); ++tx)
                    {
                        lit += credits.getPixelAt (tx, ty).getRed() >= 128 ? 1 : 0;
                        all += 1;
                    }
                if (lit != 0 && lit != all)
                    continue;
                mismatches += is_white (image, area.getX() + x, area.getY() + y) != (lit != 0) ? 1 : 0;
            }
        return mismatches;
    }

    // The same text without its first, blank cell: the bar's rounded end runs through it.
    inline mask without_first_cell (const mask& m)
    {
        mask out (m.w - 8, m.h);
        for (int y = 0; y < m.h; ++y)
            for (int x = 8; x < m.w; ++x)
                if (m.at (x, y))
                    out.set (x - 8, y);
        return out;
    }
}
