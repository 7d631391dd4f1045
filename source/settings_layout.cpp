/*
 * Derives the settings window's pixel geometry from the window size, row count, line height and
 * scale u. Nothing is cached: each result is worked out afresh from the values the constructor
 * stored. The hit test uses the same bar edges and credits rectangle that callers get.
 */
#include "settings_layout.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Normalised change per pixel of drag at scale 1: 200 pixels cover the range.
    constexpr float coarse_step = 0.005f;
    constexpr float fine_step = 0.0005f;

    // Whole pixels, at least one.
    int whole_pixels (float value)
    {
        return std::max (1, (int) std::lround ((double) value));
    }
}

// A scale of zero, below zero or NaN becomes 1, because the font sizes and the drag step divide by
// u.
settings_layout::settings_layout (float u_, int width_, int height_, int rows_, int line_height)
    : u (u_ > 0.0f ? u_ : 1.0f), w (width_), h (height_), rows (rows_), line (line_height)
{
}

int settings_layout::font_width() const
{
    return std::max (1, (int) std::trunc ((double) ((float) w / u)));
}

int settings_layout::font_height() const
{
    return std::max (1, (int) std::trunc ((double) ((float) h / u)));
}

juce::Rectangle<int> settings_layout::credits() const
{
    const int image_width = whole_pixels ((float) credits_width * u);
    const int image_height = whole_pixels ((float) credits_height * u);
    const int margin = (int) std::lround ((double) (2.0f * u));
    const int spare = w - image_width;
    // Half the spare width, rounded up: with an odd spare the image covers whole pixels.
    const int left = spare - spare / 2;
    return { left, h - margin - image_height, image_width, image_height };
}

int settings_layout::item_at (float x, float y) const
{
    for (int r = 0; r < rows; ++r)
        if (y < bar_bottom (r))
            return r;

    if (y < bar_bottom (rows))
        return item_save;

    const auto image = credits();
    if (x >= (float) image.getX() && x < (float) image.getRight()
        && y >= (float) image.getY() && y < (float) image.getBottom() - u)
        return item_credits;

    return item_none;
}

float settings_layout::drag_step (bool fine) const
{
    return (fine ? fine_step : coarse_step) / u;
}
