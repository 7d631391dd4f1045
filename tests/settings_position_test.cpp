// Where a saved settings-window position may open the window: its title bar
// wholly on one display, whatever integers the saved state held.
#include "settings.h"

#include <gtest/gtest.h>

#include <climits>

TEST (settings_position, the_title_bar_must_lie_on_one_display)
{
    const juce::Array<juce::Rectangle<int>> displays { juce::Rectangle<int> (0, 0, 2560, 1600), juce::Rectangle<int> (2560, 0, 1920, 1080) };
    const juce::Point<int> size { 200, 174 };
    const juce::BorderSize<int> frame { 20, 1, 1, 1 };   // top, left, bottom, right

    const struct { const char* what; int x, y; bool reachable; } cases[] = {
        { "well inside", 700, 500, true },
        { "top left corner", 1, 20, true },
        { "title bar over the top edge", 700, 19, false },
        { "just inside the right edge", 2359, 400, true },
        { "over the right edge", 2360, 400, false },
        { "on the second display", 3000, 100, true },
        { "straddling two displays", 2500, 100, false },
        { "title bar past the bottom", 700, 1601, false },
        // Ends of the integer range: the sums would overflow in 32 bits.
        { "largest x", INT_MAX, 400, false },
        { "largest x less the window", INT_MAX - 100, 400, false },
        { "smallest x", INT_MIN, 400, false },
        { "smallest y", 700, INT_MIN, false },
        { "smallest y plus the title bar", 700, INT_MIN + 8, false },
        { "largest y", 700, INT_MAX, false },
        { "both largest", INT_MAX, INT_MAX, false },
        { "both smallest", INT_MIN, INT_MIN, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PexalAudioProcessorSettings::title_bar_within ({ c.x, c.y }, size, frame, displays), c.reachable) << c.what;

    // Not yet framed: the content's top row stands in for the title bar.
    EXPECT_TRUE (PexalAudioProcessorSettings::title_bar_within ({ 700, 0 }, size, {}, displays));
    EXPECT_FALSE (PexalAudioProcessorSettings::title_bar_within ({ 700, -1 }, size, {}, displays));
    EXPECT_FALSE (PexalAudioProcessorSettings::title_bar_within ({ INT_MAX, INT_MAX }, size, {}, displays));
    EXPECT_FALSE (PexalAudioProcessorSettings::title_bar_within ({ 700, 500 }, size, frame, {}));
}
