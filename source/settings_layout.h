#pragma once

#include <JuceHeader.h>

// Where the settings window's parts lie, in window pixels with y growing
// downwards: the layout at interface scale 1 (24-pixel rows, 8 x 16 glyphs,
// the 148 x 46 credits image) multiplied by the scale u. Drawing, hit test and
// drag travel all take their geometry from here, so that the window looks and
// answers at every scale as it does at scale 1, and they cannot disagree.
class settings_layout
{
public:
    // Item codes: 0 to rows - 1 are the parameter rows.
    static constexpr int item_none = -1;
    static constexpr int item_credits = -2;
    static constexpr int item_save = -3;

    // Sizes at scale 1.
    static constexpr int credits_width = 148;
    static constexpr int credits_height = 46;

    // A window of width x height pixels at scale u, with `rows` parameter rows
    // and a font whose lines are `line_height` pixels at scale 1.
    settings_layout (float u, int width, int height, int rows, int line_height);

    float scale() const { return u; }
    int width() const { return w; }
    int height() const { return h; }

    // Row r's bar (r == rows: the "Save as default" row): inset from the sides,
    // a text line plus 4 high, in a band of one row pitch.
    float bar_left() const { return 2.0f * u; }
    float bar_width() const { return (float) w - 4.0f * u; }
    float bar_height() const { return (float) (line + 4) * u; }
    float bar_bottom (int r) const { return (float) ((r + 1) * pitch() - 2) * u; }
    // The width of a bar's outline.
    float outline() const { return u; }

    // The left end of a parameter row's text and the middle of row r's text line.
    float text_left() const { return 4.0f * u; }
    float text_middle (int r) const { return ((float) r + 0.5f) * (float) pitch() * u; }

    // The font's target in its own pixels, which are u window pixels: its
    // glyphs come out 8u x 16u. The window base gives a font that scales with
    // the interface the same size.
    int font_width() const;
    int font_height() const;

    // The credits image on whole pixels, centred (half a pixel to the right
    // when that is not whole), its bottom 2u above the window's bottom.
    juce::Rectangle<int> credits() const;

    // The item at a point: a row's band spans the whole width and runs from
    // the end of the band above to its bar's bottom edge (row 0's from any
    // height above); the credits image answers but for its bottom u pixels.
    int item_at (float x, float y) const;

    // Normalised change per pixel of drag: 200u pixels cover the range, 2000u
    // in fine mode.
    float drag_step (bool fine) const;

private:
    int pitch() const { return line + 8; }

    float u;
    int w, h, rows, line;
};
