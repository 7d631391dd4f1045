#pragma once

#include <JuceHeader.h>

#include <array>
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
// window's own corner or edge, the window manager's drag, its keyboard resize,
// a script, maximise, a tile. Kept out are only sizes that are not news:
// while a size the host asked for waits for the window manager, the window
// system reports the sizes the window had before it (the host's notice bar
// taking its 30 pixels or giving them back, the morph's steps, a fit). The
// host window's requests since it last settled tell those apart from a size
// of the window manager's own, which counts whenever it comes. A window
// manager that holds the window at a size of its own (maximised, tiled)
// refuses every fit: the meter is then the largest that lies inside the
// window, and comes back as it was once the window is let go.
class meter_constrainer : public juce::ComponentBoundsConstrainer
{
public:
    meter_constrainer() = default;
    ~meter_constrainer() override;

    // Set by the meter window: the window size that shows a meter height, the
    // meter height whose window has a size (-1 for none), and the meter height
    // that a window height, or a window width, shows.
    std::function<juce::Point<int> (int meter_height)> window_for;
    std::function<int (juce::Point<int> window_size)> meter_height_of;
    std::function<int (int window_height)> meter_height_for_height;
    std::function<int (int window_width)> meter_height_for_width;
    // The meter height the user chose, kept for the next window and the
    // saved state; written here only, when a size of the user's is taken.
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

    // Watches the sizes of the window that holds the meter window (the host's
    // top-level window); called whenever the meter window's parents change.
    void watch_host (juce::Component* top_level);
    // The host window's size on the X server (a test may stand in for it). A
    // size the host asked for and the window manager left unanswered is not
    // there: the window manager holds the window as long as this stays.
    std::function<juce::Point<int> ()> host_on_server = [this] { return host_size_on_server(); };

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
    // The meter height, or the nearest to it whose window lies within the limits.
    int within_limits (int meter_height) const;
    // The largest meter height whose window lies wholly inside `area`, within the limits.
    int largest_meter_inside (juce::Point<int> area) const;

    // Asked every tick with whether the host's window fits round the meter and
    // the room it gives the meter window. A window left unfitted is fitted once
    // no button is held; the same refusal is answered once more after a quiet
    // spell, and again while the last size given is fresh. A window manager
    // that refuses that too holds the window at a size of its own: from then
    // on the meter is the largest inside (`hold`), and no more fits are asked
    // until the window is let go (`let_go`: the meter from before comes back).
    enum class settle { nothing, fit, hold, let_go };
    settle fit_due (bool host_fits, bool held, juce::Point<int> room);
    static constexpr juce::uint32 quiet_ms = 400;
    // A window that stayed fitted this long has settled: the next size kept out is news.
    static constexpr juce::uint32 forget_ms = 1000;
    // Sizes given this close together are one resize (a window manager's
    // drag, a keyboard resize): its sides are judged from where it began.
    static constexpr juce::uint32 series_ms = 1500;
    // A window still refusing fits this long after the last size it was given is held.
    static constexpr juce::uint32 given_settle_ms = 1500;
    // A request of the host's unanswered this long is left be by the window
    // manager. A loaded machine's window manager takes its time to answer.
    static constexpr juce::uint32 late_ms = 1500;

    // The window is held at a size of the window manager's, and the room it
    // gives the meter window there.
    bool holding() const { return held_window.x > 0; }
    juce::Point<int> held_room() const { return held_area; }

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits,
                      bool stretching_top, bool stretching_left,
                      bool stretching_bottom, bool stretching_right) override;

private:
    // While a window edge or corner is dragged: exactly the size the pointer
    // asks for, or the size just made of it (the window system meanwhile
    // reports sizes the window had earlier in the drag).
    pointer_drag from_the_pointer (juce::Rectangle<int> bounds, juce::Rectangle<int> previous);

    // Whether the host's window at `size` is a late report: while a size the
    // host asked for waits, the size before its run of requests or an earlier
    // one of them; or, lately, a request that a size of the window manager's
    // own overtook, granted late.
    bool late_report (juce::Point<int> size) const;
    // Notes a size the host's window took: asked for, or read from the server.
    void remember (juce::Point<int> host_size);
    void kept_out (juce::Point<int> size);
    void keep (int meter_height);
    // The fits asked so far answer no refusal any more.
    void forget_refusals();
    // The window manager no longer holds the window.
    void release();
    // Whether the window manager let the held window go: its size on the server changed.
    bool let_go() const;
    juce::Point<int> host_size_on_server() const;
    // Whether the server has a size of the window manager's for the host's
    // window that the framework has not read yet.
    bool size_on_the_way() const;

    // The host's top-level window.
    struct host_watch : juce::ComponentListener
    {
        explicit host_watch (meter_constrainer& owner_) : owner (owner_) {}
        void componentMovedOrResized (juce::Component& c, bool was_moved, bool was_resized) override;
        meter_constrainer& owner;
    };
    host_watch watch { *this };
    juce::Component::SafePointer<juce::Component> host;
    // The size it took last, and when, and the size last read from the server.
    juce::Point<int> newest_size, last_read;
    juce::uint32 newest_ms = 0;
    // Its run of requests: the size read from the server before the first, the
    // newest ones (asked at most `late_ms` apart), and whether the newest
    // still waits: neither granted nor overtaken by a size of the window manager's own.
    struct request_run
    {
        juce::Point<int> before;
        std::array<juce::Point<int>, 16> asked {};
        size_t count = 0;
        juce::uint32 newest_ms = 0;
        bool waiting = false;
    };
    request_run requests;
    bool request_waits() const;
    // The last run that a size of the window manager's own overtook, and when.
    request_run overtaken;

    // The drag under way that the app sees: its press, the window's size when
    // it began, and the size last made of it.
    juce::Time drag_pressed;
    juce::Point<int> drag_origin, drag_result;

    // Sizes given without a drag the app sees follow each other closely while
    // someone resizes: a run of them starts from the window's size before its
    // first, and the kept height from before it comes back if the run ends
    // in a window held by the window manager.
    juce::uint32 last_given_ms = 0;
    juce::Point<int> given_origin;
    int height_before_given = -1;

    // The size last kept out, the fits asked for it, and when it last came.
    juce::Point<int> last_kept_out { -1, -1 };
    int answers = 0;
    juce::uint32 last_report_ms = 0;

    // The host window's size while the window manager holds it, that size on
    // the server, the room it gives, and when it last let the window go.
    juce::Point<int> held_window, held_on_server, held_area;
    juce::uint32 let_go_ms = 0;
    // Since when the server has had a size for the host's window that the
    // framework has not read (0: it has read what is there).
    juce::uint32 on_the_way_since = 0;

    // The meter height for a given size, taken as a drag from `origin` to it,
    // then brought within the size limits.
    int meter_height_for_drag (juce::Rectangle<int> bounds, juce::Point<int> origin) const;

    JUCE_DECLARE_NON_COPYABLE (meter_constrainer)
};
