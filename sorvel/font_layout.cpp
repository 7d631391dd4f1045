/*
 * Picks the atlas filtering for a string and searches a glyph list for a character code.
 */
#include "font_layout.h"

#include <cmath>

namespace font_layout
{
    font_filter choose_filter (float dpi, bool smooth, float text_size)
    {
        const double f = std::fmod ((double) dpi, 1.0);
        // fmod keeps the sign: 1.5 leaves 0.5 and counts as fractional, while -1.5 leaves -0.5 and
        // does not.
        const bool fractional = f > (double) 0.00001f && f < (double) 0.99999f;

        if (fractional || smooth)
            return { true, dpi * text_size };

        return { false, 0.0f };
    }

    int find_glyph (const std::vector<glyph_record>& list, int code)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].code == code)
                return (int) i;

            if (list[i].code == -1)
                return -1;
        }

        return -1;
    }
}
