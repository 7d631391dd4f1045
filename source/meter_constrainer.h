#pragma once

#include <JuceHeader.h>

#include <functional>
#include <optional>

// Holds the meter window to the shape its content needs: dial faces of a fixed
// width-to-height ratio above a notice strip of a fixed height. A plain aspect
// ratio cannot say that (the strip does not grow with the window), so every
// dragged size would stretch the faces. A dragged size is turned into a meter
// height and the window takes exactly the size the meter window gives itself
// for that height, so the next start opens it the same.
//
// Only the user's pointer resizes the meter: a drag of the window's corner or
// edge, or the window manager's own resize while a button is held. Any other
// size is kept out. The window system reports sizes the window had a moment
// ago (it applies requests late), the host's notice bar takes its 30 pixels
// from the window or gives them back, and a script or the window manager may
// size the window on its own; taking any of these for a user's resize would
// change the meter's size, and save it. The host's window is then fitted round
// the meter again (see fit_due).
class meter_constrainer : public juce::ComponentBoundsConstrainer
{
public:
    meter_constrainer() = default;

    // Set by the meter window: the window size that shows a meter height,
    // whether a window size is one of those, and the meter height that a
    // window height, or a window width, shows.
    std::function<juce::Point<int> (int meter_height)> window_for;
    std::function<bool (juce::Point<int> window_size)> is_window_for_a_meter;
    std::function<int (int window_height)> meter_height_for_height;
    std::function<int (int window_width)> meter_height_for_width;
    // When a size handed to the window is the user's resize with the
    // pointer, the window's size where that drag began; otherwise nothing (a
    // test may stand in for the pointer).
    using drag_check = std::function<std::optional<juce::Point<int>> (juce::Rectangle<int> bounds, juce::Rectangle<int> previous)>;
    drag_check users_drag = [this] (juce::Rectangle<int> bounds, juce::Rectangle<int> previous)
    {
        return from_the_pointer (bounds, previous);
    };

    // Whether any pointer button is down, seen by the app or only by the X server.
    static bool button_held();

    // The meter heights whose windows, in the window's current form, lie
    // within the size limits: from the smallest that reaches the lower limits
    // to the largest that fits the upper ones.
    struct height_range
    {
        int smallest, largest;
    };
    height_range meter_heights() const;

    // Asked every tick: whether the host's window should be fitted round the
    // meter now. A window left unfitted is fitted once no button is held. The
    // same size kept out again is answered once more only after a quiet spell:
    // it may be someone asking again, or a window manager that holds the
    // window at a size of its own (maximised, tiled), which answers every fit
    // with that size. Past that second answer it is left as it is, so the two
    // never fit each other in turn for good.
    bool fit_due (bool host_fits, bool held);
    static constexpr juce::uint32 quiet_ms = 400;
    // A window that stayed fitted this long has settled: the next size kept out is news.
    static constexpr juce::uint32 forget_ms = 1000;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits,
                      bool stretching_top, bool stretching_left,
                      bool stretching_bottom, bool stretching_right) override;

private:
    // The user's size: while a window edge or corner is dragged, exactly the
    // size the pointer asks for, or the size just made of it (the window
    // system meanwhile reports sizes the window had earlier in the drag);
    // while the app sees no press but the X server reports a button held,
    // whatever comes (the window manager grabs the pointer for its own resize).
    std::optional<juce::Point<int>> from_the_pointer (juce::Rectangle<int> bounds, juce::Rectangle<int> previous);
    void kept_out (juce::Point<int> size);

    // The drag under way: its press (a time for a drag the app sees, the
    // last size the window manager gave for one it does not), the window's
    // size when it began, and the size last made of it.
    juce::Time drag_pressed;
    juce::uint32 last_window_manager_drag_ms = 0;
    juce::Point<int> drag_origin, drag_result;

    // The size last kept out, the fits asked for it, and when it last came.
    juce::Point<int> last_kept_out { -1, -1 };
    int answers = 0;
    juce::uint32 last_report_ms = 0;

    // The meter height for a dragged size, then brought within the size limits.
    int meter_height_for_drag (juce::Rectangle<int> bounds, juce::Point<int> origin) const;

    JUCE_DECLARE_NON_COPYABLE (meter_constrainer)
};
