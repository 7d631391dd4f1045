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
// Only the user resizes the meter: a size that comes while no window edge or
// corner is being dragged is kept out. The window system reports sizes the
// window had a moment ago (it applies requests late), the host's notice bar
// takes its 30 pixels from the window or gives them back, and the window
// manager may resize the window on its own; taking any of these for a user's
// resize would change the meter's size, and save it.
class meter_constrainer : public juce::ComponentBoundsConstrainer
{
public:
    // Set by the meter window: the window size that shows a meter height,
    // whether a window size is one of those, and the meter height that a
    // window height, or a window width, shows.
    std::function<juce::Point<int> (int meter_height)> window_for;
    std::function<bool (juce::Point<int> window_size)> is_window_for_a_meter;
    std::function<int (int window_height)> meter_height_for_height;
    std::function<int (int window_width)> meter_height_for_width;
    // Called when a size was kept out: the window around the content may now
    // have another size than the content and must fit it again. A window
    // manager that holds the window at a size of its own (a maximised window)
    // answers each fit with that size again: the same size kept out again
    // within a second is not answered, so the two never fit each other in turn
    // for good.
    std::function<void()> size_kept;
    // Whether the user is dragging a window edge or corner (a test may stand in for the pointer).
    std::function<bool()> pointer_resizing = &resizing_with_pointer;

    // Whether a window edge or corner is held and the pointer has moved since
    // the press: a press held still resizes nothing.
    static bool resizing_with_pointer();

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits,
                      bool stretching_top, bool stretching_left,
                      bool stretching_bottom, bool stretching_right) override;

private:
    void keep_out (juce::Point<int> size);

    juce::Point<int> last_kept_out;
    juce::uint32 last_kept_out_ms = 0;

    // The meter height for a dragged size, then brought within the size limits.
    int meter_height_for_drag (juce::Rectangle<int> bounds, juce::Rectangle<int> previous,
                               bool vertical, bool horizontal) const;
};
