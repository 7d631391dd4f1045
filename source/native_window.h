#pragma once

#include <JuceHeader.h>

#include <deque>
#include <optional>

// The X11 side of the app's two windows, in one place: what the X server and
// the window manager state about them, and the few writes the framework
// leaves out. Everything goes over the framework's own connection and through
// its table of loaded Xlib functions, so it reaches the server in order with
// the framework's own requests.

// Events the framework's connection has read from the server but not handed
// on (a call made outside its event handling can read them along with its
// reply, and the socket then no longer announces them): has the framework
// handle them, in order, as a message of their own. Each window's tick does,
// as both read the server.
void deliver_waiting_events();

//==============================================================================
// The host's window: the standalone host's top-level window round the meter.

// What the window manager has stated about a top-level window, gathered from
// the X events in the order the framework reads them, in the window's units.
struct window_manager_report
{
    // The window's size on the X server, as the server last reported it. A
    // size the host asked for is not there until the window manager grants it.
    juce::Point<int> size;
    // The newest size the window manager gave the window on its own (a drag,
    // its keyboard resize, a script, maximise, a tile, a restore), not taken yet.
    std::optional<juce::Point<int>> news;
    // _NET_WM_STATE says the window is maximised (either way) or full screen.
    bool stated_hold = false;
    // The window manager's newest answer to the host's requests since the
    // last report: the size it granted, or a refusal (ICCCM 4.1.5: it stated
    // the size the window already had), as it answers a window it holds
    // without saying so (a tile).
    struct reply
    {
        bool granted;
        juce::Point<int> size;
    };
    std::optional<reply> answer;
    // The newest size the host asked for, while the window manager has not answered it.
    std::optional<juce::Point<int>> asked;
    // The window manager has the keyboard while the window keeps its focus:
    // its keyboard resize (or move, or window menu) is under way.
    bool keyboard_taken = false;
};

// Reads what the window manager states about one top-level window at a time,
// app-wide: the framework's requests for the window and the server's and the
// window manager's events for it pass here first. While it watches a window
// that draws its own title bar, it also keeps the window's size hints loose:
// each time the framework resizes such a window it first writes the new size
// as the window's least and largest, then writes the hints again without
// them. Another thread's drawing can send the first write to the server on
// its own, and a window manager reading the hints then finds a window it may
// not resize or maximise (openbox ends a maximised state). That first write
// leaves the least and largest sizes out.
class window_manager_watch
{
public:
    window_manager_watch() = default;
    ~window_manager_watch();

    // Watches `top_level`'s native window from now on (none for nullptr, or a
    // component off the desktop); whatever was watched before is left.
    // Whether the window watched changed.
    bool watch (juce::Component* top_level);
    bool watching() const { return id != 0; }

    // What the window manager has stated so far; its news is taken.
    window_manager_report take_report();
    // Asks for this size of the window, also one the framework believes it
    // has already (the server may not have it), unless that is the request
    // still waiting for its answer.
    void ask (juce::Point<int> size);

    // The hooks' share: a request the framework sends for the window, and an
    // event the framework is about to handle.
    void asked_for (unsigned long serial, juce::Point<int> physical_size);
    void seen (const void* x_event);

private:
    struct request
    {
        unsigned long serial;
        juce::Point<int> size;
        // A size of the window manager's own came after it reached the server:
        // what the window manager states next is not its answer.
        bool overtaken = false;
        // Refused, unless the window manager grants it after all (the word it
        // sent was about something else, the end of its own drag).
        bool refused = false;
    };

    bool read_stated_hold() const;
    bool has_focus() const;
    // Server pixels per unit of the window's size.
    double scale() const;
    juce::Point<int> to_logical (juce::Point<int> physical) const;
    juce::Point<int> to_physical (juce::Point<int> logical) const;
    // Drops the requests up to and including `last`, granted at this size.
    void granted (std::deque<request>::iterator last);

    juce::Component::SafePointer<juce::Component> window;
    void* display = nullptr;
    unsigned long id = 0;
    // Events older than the watch describe what it read from the server then.
    unsigned long first_serial = 0;
    unsigned long state_atom = 0, maximised_vert = 0, maximised_horz = 0, full_screen = 0;

    // All in the server's pixels.
    std::deque<request> unanswered;
    juce::Point<int> server;
    std::optional<juce::Point<int>> news;
    bool stated_hold = false;
    std::optional<window_manager_report::reply> answer;
    bool keyboard_grabbed = false;

    JUCE_DECLARE_NON_COPYABLE (window_manager_watch)
};

//==============================================================================
// The settings window.

// Whether the window manager has framed a desktop window: it has reparented
// it (its parent is no longer the root window) and, where it states frame
// sizes (_NET_FRAME_EXTENTS among its _NET_SUPPORTED), the framework knows
// this window's. Until then the framework places the frame where the content
// was asked for. A window manager that frames without stating sizes (i3)
// frames at the reparenting.
bool framed_by_window_manager (const juce::Component& window);

// Where a desktop window's content is on the X server, in the framework's
// screen coordinates. The framework takes a move it asked for as made at once;
// the window manager may make it later, or not at all.
std::optional<juce::Point<int>> position_on_server (const juce::Component& window);

// Asks the window manager to put a desktop window's content at `position`, in
// the framework's screen coordinates, as the framework asks (for the frame's
// corner, where it knows the frame). Sent even where the framework believes
// the window is there already: it takes its last request as made.
void ask_to_move (const juce::Component& window, juce::Point<int> position);

// Tells the window manager that a desktop window's size is fixed: minimum and
// maximum size equal to its size in its WM_NORMAL_HINTS. Then no window
// manager offers to resize or maximise it, and a tiling one floats it at its
// own size instead of giving it a tile.
//
// The framework writes a minimum and maximum only for windows the user may
// resize. For any other it writes just a position and a size, replacing the
// whole property, whenever it sends the window's bounds: at every move or
// resize, and at the first paint of a native window's pixels, which it drops
// after a few idle seconds and makes anew at the next paint (as when the
// window comes back from minimised). So the hints are written again after
// each move or resize, a new native window (switching to always-on-top makes
// one) is painted once before it shows and given them, and they are checked
// a few times a second and put back. A native window re-created while the
// window shows is shown before they come: switch to always-on-top while hidden.
class fixed_size_hints : private juce::ComponentListener,
                         private juce::Timer
{
public:
    // Watches `window`, which must outlive this object.
    explicit fixed_size_hints (juce::Component& window);
    ~fixed_size_hints() override;

    // Writes the hints for the window's current native window, if it has one.
    void write();

private:
    // Whether its native window holds them, for its current size.
    bool stated() const;

    void componentMovedOrResized (juce::Component&, bool was_moved, bool was_resized) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;

    juce::Component& window;
    // The native window whose first paint is over.
    juce::pointer_sized_uint painted = 0;

    JUCE_DECLARE_NON_COPYABLE (fixed_size_hints)
};

#if JUCE_GUI_BASICS_INCLUDE_XHEADERS
// Whether size hints give one size as both the least and the largest: a
// window a window manager may neither resize nor maximise.
bool pins_size (const XSizeHints& hints);
#endif
