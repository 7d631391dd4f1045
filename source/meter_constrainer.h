#pragma once

#include <JuceHeader.h>

#include <functional>

// Holds the meter window to the shape its content needs: dial faces of a fixed
// width-to-height ratio above a notice strip of a fixed height. A plain aspect
// ratio cannot say that (the strip does not grow with the window), so every
// dragged size would stretch the faces. A dragged size is turned into a meter
// height and the window takes exactly the size the meter window gives itself
// for that height, so the next start opens it the same.
//
// It also keeps the window's size when only the width changes and the user is
// not dragging a window edge: the window system then reports a size the
// window had a moment ago (it applies requests late), and taking it for a
// user's resize would derive a smaller height from it at every mono/stereo
// morph.
class meter_constrainer : public juce::ComponentBoundsConstrainer
{
public:
    // Set by the meter window: the window size that shows a meter height, and
    // the meter height that a window height, or a window width, shows.
    std::function<juce::Point<int> (int meter_height)> window_for;
    std::function<int (int window_height)> meter_height_for_height;
    std::function<int (int window_width)> meter_height_for_width;
    // Called when a late report was set aside: the window around the content
    // may now have another size than the content and must fit it again.
    std::function<void()> size_kept;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits,
                      bool stretching_top, bool stretching_left,
                      bool stretching_bottom, bool stretching_right) override;
};
