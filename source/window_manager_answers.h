#pragma once

#include <JuceHeader.h>

#include <deque>
#include <optional>

// What the window manager has stated about a top-level window, gathered from
// the X events in the order the framework reads them: in the server's pixels
// from the bookkeeping, in the window's units from the watch.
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
    // Its grab of the pointer or keyboard ended with a request of the host's
    // unanswered (a window manager may answer none while its drag holds the
    // pointer): that request waits no more, and is to be asked again.
    bool ask_again = false;
};

// The host's requests for its window's size and the window manager's answers
// to them, told apart from its own sizes: plain bookkeeping over the events
// of one window, fed in the order they come. Sizes are the server's pixels;
// serials are the connection's request numbers (an event carries the last
// request the server had read when it made the event).
class window_manager_answers
{
public:
    using size = juce::Point<int>;

    // The window has `server_size` now and its hold is as stated; events
    // older than `first_serial` describe what was read then.
    void start (size server_size, bool stated_hold, unsigned long first_serial);

    // A request for this size, sent as request `serial`.
    void asked_for (unsigned long serial, size s);

    // A ConfigureNotify for the window: the server's own (the window has this
    // size now), or one the window manager sent (its word on where the window is).
    struct configure
    {
        unsigned long serial;
        size s;
        bool synthetic;
    };
    void seen (const configure& event);

    // FocusIn or FocusOut of the window, with its mode: another client's
    // keyboard grab takes the focus (grab) and gives it back (ungrab).
    enum class focus_mode { normal, grab, ungrab };
    struct focus
    {
        unsigned long serial;
        bool in;
        focus_mode mode;
    };
    void seen (const focus& event);

    // _NET_WM_STATE changed: whether it now says the window is held.
    struct hold
    {
        unsigned long serial;
        bool held;
    };
    void seen (const hold& event);

    // The focus has gone elsewhere: a grab that ended there says nothing to this window.
    void focus_elsewhere() { keyboard_grabbed = false; }
    bool keyboard_taken() const { return keyboard_grabbed; }

    // Whether `s` is the request still waiting for its answer.
    bool waiting_for (size s) const;

    // What has been stated so far, in the server's pixels; news and the answer are taken.
    window_manager_report take_report();

private:
    struct request
    {
        unsigned long serial;
        size s;
        // A size of the window manager's own came after it reached the
        // server, or its grab ended with it unanswered: what the window
        // manager states next is not its answer, and it waits no more
        // (granted after all, it is still no news).
        bool overtaken = false;
        // Refused, unless the window manager grants it after all (the word it
        // sent was about something else, the end of its own drag).
        bool refused = false;
    };
    const request* waiting() const;
    // Drops the requests up to and including `last`, granted at this size.
    void granted (std::deque<request>::iterator last);

    unsigned long first_serial = 0;
    std::deque<request> unanswered;
    size server;
    std::optional<size> news;
    bool stated_hold = false;
    std::optional<window_manager_report::reply> answer;
    // The size the server just reported for a request granted: the window
    // manager's word on it may follow, and answers no other request.
    std::optional<size> confirming;
    bool keyboard_grabbed = false;
    bool ask_again = false;
};
