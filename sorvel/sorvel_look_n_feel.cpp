/*
 * Picks an installed font from a list of names and wraps text to a width that follows the
 * interface scale, both by splitting a string at a separator.
 */
#include "sorvel_look_n_feel.h"

namespace
{
    // Every separator ends a piece, so only a trailing one adds no empty piece.
    juce::StringArray split_pieces (const juce::String& text, juce::juce_wchar separator)
    {
        juce::StringArray pieces;
        auto start = text.getCharPointer();

        for (auto p = start; ! p.isEmpty(); ++p)
        {
            if (*p == separator)
            {
                pieces.add (juce::String (start, p));
                start = p + 1;
            }
        }

        // "a||b|" gives a, an empty piece and b; an empty text gives no pieces.
        if (! start.isEmpty())
            pieces.add (juce::String (start));

        return pieces;
    }
}

sorvel_look_n_feel::sorvel_look_n_feel()
{
    ui_scale = 1.0f;
}

sorvel_look_n_feel::~sorvel_look_n_feel() = default;

juce::String sorvel_look_n_feel::find_font (const juce::String& names) const
{
    const auto pieces = split_pieces (names, '|');

    if (pieces.isEmpty())
        return {};

    int best = 999;

    // Position in the list is the preference: for A|B|C with only B and C installed, best ends at
    // 1. With none installed, the first name is returned.
    for (const auto& installed : juce::Font::findAllTypefaceNames())
        for (int i = 0; i < pieces.size() && i < best; ++i)
            if (installed == pieces[i])
                best = i;

    return pieces[best == 999 ? 0 : best];
}

juce::String sorvel_look_n_feel::add_line_breaks (const juce::String& text, int width)
{
    const auto font = getPopupMenuFont();
    const float limit = ui_scale * (float) width;
    juce::String result;
    float lw = 0.0f;

    for (const auto& word : split_pieces (text, ' '))
    {
        // Line breaks inside a word are kept: for ab, newline, cd, the width of ab decides the fit
        // and cd starts the next line's width.
        const auto head = word.upToFirstOccurrenceOf ("\n", false, false);
        const float ww = lw == 0.0f ? font.getStringWidthFloat (head)
                                    : font.getStringWidthFloat (" " + head);

        // A word wider than the limit still goes on an empty line, where lw is 0.
        if (lw == 0.0f || limit > lw + ww)
        {
            if (lw != 0.0f)
                result << " ";

            result << word;
        }
        else
        {
            result << "\n" << word;
            lw = 0.0f;
        }

        if (word.containsChar ('\n'))
            lw = font.getStringWidthFloat (word.fromLastOccurrenceOf ("\n", false, false));
        else
            lw = lw + ww;
    }

    return result;
}
