#pragma once

// Reading the settings window's row texts back from pixels (a GL frame or a
// screenshot of the window's content): which pixels are glyph ink, and what
// the 8 x 16 glyphs of a text look like.

#include "gl_harness.h"

#include <JuceHeader.h>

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
