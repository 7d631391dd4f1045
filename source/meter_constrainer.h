#pragma once

#include <JuceHeader.h>

#include "native_window.h"

#include <atomic>
#include <functional>
#include <optional>

// Holds the meter window to the shape its content needs: dial faces of a fixed
// width-to-height ratio above a notice strip of a fixed height. A plain aspect
// ratio cannot say that (the strip does not grow with the window), so every
// size the window is given would stretch the faces. A given size is turned
// into a meter height and the window takes exactly the size the meter window
// gives itself for that height, so the next start opens it the same.
//
// Every size the window is given is the user's, whatever its source: the
// window's own corner or the host's edge (a pointer drag the app sees, taken
// at once), or a size the window manager gives the host's window (its drag,
// its keyboard resize, a script, maximise, a tile), taken at the next tick
// from what the window manager states. Sizes the framework hands over
// otherwise are what it read from the server while a request of the host's
// was on its way: not news. A window manager that holds the window at a size
// of its own (maximised, full screen, tiled) gets the largest meter inside it
// until it lets the window go; then the meter from before comes back.
class meter_constrainer : public juce::ComponentBoundsConstrainer
{
public:
    meter_constrainer() = default;
    ~meter_constrainer() override = default;

    // Set by the meter window: the window size that shows a meter height, the
    // meter height whose window has a size (-1 for none), the meter height that
    // a window height, or a window width, shows, and the meter height shown now.
    std::function<juce::Point<int> (int meter_height)> window_for;
    std::function<int (juce::Point<int> window_size)> meter_height_of;
    std::function<int (int window_height)> meter_height_for_height;
    std::function<int (int window_width)> meter_height_for_width;
    std::function<int ()> shown_height;
    // The meter height the user chose, kept for the next window and the
    // saved state; written here only, when a size of the user's is taken and
    // the window manager has let the window take it.
    std::atomic<int>* kept_height = nullptr;

    // A drag of the window's own corner or the host's edge that the app sees:
    // whether one is under way, and, when the size handed over is the one the
    // pointer asks for, the window's size where the drag began (a test may
    // stand in for the pointer).
    struct pointer_drag
    {
        bool under_way = false;
        std::optional<juce::Point<int>> origin;
    };
    std::function<pointer_drag (juce::Rectangle<int> bounds, juce::Rectangle<int> previous)> drag_check =
        [this] (juce::Rectangle<int> bounds, juce::Rectangle<int> previous) { return from_the_pointer (bounds, previous); };

    // Watches the window that holds the meter window (the host's top-level
    // window); called whenever the meter window's parents change.
    void watch_host (juce::Component* top_level);
    bool watching_host() const { return watch.watching(); }

    // The meter heights whose windows, in the window's current form, lie
    // within the size limits: from the smallest that reaches the lower limits
    // to the largest that fits the upper ones.
    struct height_range
    {
        int smallest, largest;
    };
    height_range meter_heights() const;
    // The meter height, or the nearest to it whose window lies within the limits.
    int within_limits (int meter_height) const;
    // The largest meter height whose window lies wholly inside `area`, within the limits.
    int largest_meter_inside (juce::Point<int> area) const;

    // How the window manager treats the host's window: it lets the host size
    // it round the meter (floating), or holds it at a size of its own and
    // says so (held: maximised, full screen), or holds it without saying so
    // and refuses the host's requests (tiled).
    enum class placement { floating, held, tiled };
    placement window_placement() const { return state; }

    // What a tick does about the host's window: the meter height to show, and
    // a size to ask for the host's window (a fit round the meter).
    struct step
    {
        std::optional<int> meter_height;
        std::optional<juce::Point<int>> ask;
    };
    // `frame`: what the host's window adds round the meter window (its title
    // bar and borders, the notice bar). From what the watch has gathered.
    step settle (juce::Point<int> frame);
    // The rule itself, for a report (a test may stand in for the window
    // manager). `resize_goes_on`: the window manager's drag or keyboard
    // resize still holds a button or the keyboard; `own_drag`: the user
    // holds the window's own corner or the host's edge.
    step settle (const window_manager_report& report, juce::Point<int> frame, bool resize_goes_on, bool own_drag = false);
    // Asks the window manager for a size of the host's window, unless that
    // is the request still waiting for its answer (the framework asks for
    // the host's window round the meter window whenever the meter changes).
    void ask (juce::Point<int> host_size);

    // The meter height the window shows in its current form: the largest
    // inside a held window, else the user's.
    int meter_height_to_show() const;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits,
                      bool stretching_top, bool stretching_left,
                      bool stretching_bottom, bool stretching_right) override;

private:
    // While a window edge or corner is dragged: exactly the size the pointer
    // asks for, or the size just made of it (the window system meanwhile
    // reports sizes the window had earlier in the drag).
    pointer_drag from_the_pointer (juce::Rectangle<int> bounds, juce::Rectangle<int> previous);

    // The meter height for a size given, as a resize from `origin` to it
    // (a size of the faces' own shape is taken as it is), within the limits.
    int meter_height_for (juce::Point<int> size, juce::Point<int> origin) const;
    int kept() const;
    void keep (int meter_height);
    // Whether any pointer button is down, seen by the app or only by the X server.
    static bool button_held();
    // Whether the user holds the window's own corner or the host's edge.
    static bool resizer_held();
    bool holding() const { return state != placement::floating; }

    window_manager_watch watch;
    placement state = placement::floating;
    // The room a held window gives the meter window.
    juce::Point<int> held_room;
    // A meter height of the user's, kept once the window is fitted round it.
    std::optional<int> pending_keep;
    // Sizes the window manager gives while its drag holds a button, or its
    // keyboard resize the keyboard, are one resize: judged from where it
    // began (it sizes the window from there, not from the fits between):
    // the window's size then, while one goes on.
    std::optional<juce::Point<int>> resize_origin;
    // The last fit asked, and the host window's size then: asked once.
    std::optional<std::pair<juce::Point<int>, juce::Point<int>>> last_ask;

    // The drag under way that the app sees: its press, the window's size when
    // it began, and the size last made of it.
    juce::Time drag_pressed;
    juce::Point<int> drag_origin, drag_result;

    JUCE_DECLARE_NON_COPYABLE (meter_constrainer)
};
