/*
 * Checks two text helpers of sorvel_look_n_feel: choosing a font name from a list separated by
 * bars, and breaking text into lines that stay below a pixel limit. The wrapping tests measure
 * words with the popup menu font and build their tight limits from those widths rather than from
 * fixed pixel numbers. The limit in force is the width argument times ui_scale, which is why the
 * wrapping tests set that field before they call.
 */
#include "sorvel_look_n_feel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    const char* const missing_a = "Pexal Missing Face A";
    const char* const missing_b = "Pexal Missing Face B";
}

TEST (look_n_feel, find_font_picks_the_earliest_installed_name)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    sorvel_look_n_feel lnf;

    EXPECT_EQ (lnf.find_font (""), "");
    // With no listed name installed, the first entry comes back as it stands, which in the next
    // check is the empty one before the bar.
    EXPECT_EQ (lnf.find_font (juce::String (missing_a) + "|" + missing_b + "|x"), missing_a);
    EXPECT_EQ (lnf.find_font (juce::String ("|") + missing_a), "");

    if (installed.size() < 2)
        GTEST_SKIP() << "needs two installed typefaces";

    // The system's listing order must not matter: try both orders of two real names.
    const auto first = installed[0];
    const auto last = installed[installed.size() - 1];
    EXPECT_EQ (lnf.find_font (juce::String (missing_a) + "|" + first + "|" + last), first);
    EXPECT_EQ (lnf.find_font (juce::String (missing_a) + "|" + last + "|" + first), last);
    // An empty entry is passed over as long as a later name is installed.
    EXPECT_EQ (lnf.find_font ("|" + last), last);
    EXPECT_EQ (lnf.find_font ("||" + first + "|"), first);

    // Names compare case-sensitively.
    const auto shouted = last.toUpperCase();
    if (shouted != last && ! installed.contains (shouted, false))
        EXPECT_EQ (lnf.find_font (shouted + "|" + first), first);
}

namespace
{
    struct wrap_fixture : ::testing::Test
    {
        // lnf must stay declared before font, whose initializer calls it.
        sorvel_look_n_feel lnf;
        juce::Font font = lnf.getPopupMenuFont();

        float w (const char* s) const { return font.getStringWidthFloat (s); }

        // A limit of exactly `limit` pixels: width 1 times a scale of `limit`.
        juce::String wrap_at (const juce::String& text, float limit)
        {
            lnf.ui_scale = limit;
            return lnf.add_line_breaks (text, 1);
        }

        // The next float up, so a test can move a limit by the smallest possible step.
        static float above (float f) { return std::nextafter (f, std::numeric_limits<float>::infinity()); }
    };
}

TEST_F (wrap_fixture, wide_limit_keeps_the_text)
{
    lnf.ui_scale = 1.0f;
    EXPECT_EQ (lnf.add_line_breaks ("", 1000), "");
    EXPECT_EQ (lnf.add_line_breaks ("hello world", 1000), "hello world");
    EXPECT_EQ (lnf.add_line_breaks ("  hello  world ", 1000), "hello  world");
    EXPECT_EQ (lnf.add_line_breaks ("end.\n  next", 1000), "end.\nnext");
    EXPECT_EQ (lnf.add_line_breaks ("a\nb c", 1000), "a\nb c");
}

TEST_F (wrap_fixture, a_line_must_stay_strictly_inside_the_limit)
{
    // The pieces are measured apart, the second with its space, and added in that order; the width
    // of the whole string could differ in its last bits and miss the exact limit.
    const float line = w ("alpha") + w (" beta");
    EXPECT_EQ (wrap_at ("alpha beta", line), "alpha\nbeta");
    EXPECT_EQ (wrap_at ("alpha beta", above (line)), "alpha beta");

    // The scale multiplies the width given.
    lnf.ui_scale = 2.0f;
    EXPECT_EQ (lnf.add_line_breaks ("alpha beta", (int) std::ceil (line / 2.0f) + 1), "alpha beta");
    lnf.ui_scale = 1.0f;
    EXPECT_EQ (lnf.add_line_breaks ("alpha beta", (int) std::ceil (line / 2.0f) + 1), "alpha\nbeta");
}

TEST_F (wrap_fixture, words_are_never_split)
{
    EXPECT_EQ (wrap_at ("incomprehensibilities ok", 5.0f), "incomprehensibilities\nok");
    // Two spaces enclose an empty word, which here gets a line of its own.
    EXPECT_EQ (wrap_at ("a  b", 1.0f), "a\n\nb");
}

TEST_F (wrap_fixture, wrapped_line_counts_the_space_before_its_first_word)
{
    // After the wrap the line is W(" bb") wide, not W("bb").
    const float limit = w (" bb") + w (" cc");
    // Otherwise bb would stay on the first line and the limit would test nothing.
    ASSERT_GE (w ("wwwwwwww") + w (" bb"), limit);
    EXPECT_EQ (wrap_at ("wwwwwwww bb cc", limit), "wwwwwwww\nbb\ncc");
    EXPECT_EQ (wrap_at ("wwwwwwww bb cc", above (limit)), "wwwwwwww\nbb cc");
}

TEST_F (wrap_fixture, embedded_newline_restarts_the_width)
{
    // "two\nthree" is measured by "two" to place it, then by "three" for what follows.
    const float limit = w ("three") + w (" four");
    ASSERT_LT (w ("one") + w (" two"), limit);
    EXPECT_EQ (wrap_at ("one two\nthree four", limit), "one two\nthree\nfour");
    EXPECT_EQ (wrap_at ("one two\nthree four", above (limit)), "one two\nthree four");
}
