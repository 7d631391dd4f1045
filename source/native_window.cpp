// The framework's own Xlib connection and loaded Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "native_window.h"

// The framework's own way to handle what waits on a connection it watches.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>

namespace
{
    // A desktop window's native window on the framework's connection.
    struct native_window
    {
        ::Display* display = nullptr;
        ::Window id = 0;
        // In the server's pixels, as the framework writes the position and size.
        juce::Rectangle<int> bounds;
    };

    native_window native_window_of (const juce::Component& window)
    {
        auto* peer = window.isOnDesktop() ? window.getPeer() : nullptr;
        auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
        if (peer == nullptr || windowing == nullptr || windowing->getDisplay() == nullptr)
            return {};

        return { windowing->getDisplay(), (::Window) peer->getNativeHandle(),
                 juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds()) };
    }

    // A window's parent and root.
    struct tree_place
    {
        ::Window root = 0, parent = 0;
    };

    std::optional<tree_place> tree_of (::Display* display, ::Window id)
    {
        auto* xlib = juce::X11Symbols::getInstance();
        tree_place place;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (xlib->xQueryTree (display, id, &place.root, &place.parent, &children, &count) == 0)
            return std::nullopt;
        if (children != nullptr)
            xlib->xFree (children);
        return place;
    }

    ::Atom atom_if_exists (::Display* display, const char* name)
    {
        return juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);
    }

    //==========================================================================
    // The framework calls Xlib through its table of loaded functions: the
    // watched window's requests, events and size hints pass here first.
    window_manager_watch* watcher = nullptr;
    ::Window watched = 0;

    juce::X11Symbols::XNextEvent next_event = nullptr;
    juce::X11Symbols::XMoveResizeWindow move_resize_window = nullptr;
    juce::X11Symbols::XSetWMNormalHints write_size_hints = nullptr;

    int next_event_seen (::Display* display, XEvent* event)
    {
        const int result = next_event (display, event);
        if (watcher != nullptr && event != nullptr && event->xany.window == watched)
            watcher->seen (event);
        return result;
    }

    void move_resize_asked (::Display* display, ::Window id, int x, int y, unsigned int width, unsigned int height)
    {
        if (watcher != nullptr && id == watched)
            watcher->asked_for (NextRequest (display), { (int) width, (int) height });
        move_resize_window (display, id, x, y, width, height);
    }

    void write_loose_size_hints (::Display* display, ::Window id, XSizeHints* hints)
    {
        if (id == watched && hints != nullptr && pins_size (*hints))
        {
            auto loose = *hints;
            loose.flags &= ~(PMinSize | PMaxSize);
            write_size_hints (display, id, &loose);
            return;
        }
        write_size_hints (display, id, hints);
    }

    void install_hooks()
    {
        auto* xlib = juce::X11Symbols::getInstance();
        if (xlib->xNextEvent != next_event_seen)
        {
            next_event = xlib->xNextEvent;
            xlib->xNextEvent = next_event_seen;
        }
        if (xlib->xMoveResizeWindow != move_resize_asked)
        {
            move_resize_window = xlib->xMoveResizeWindow;
            xlib->xMoveResizeWindow = move_resize_asked;
        }
        if (xlib->xSetWMNormalHints != write_loose_size_hints)
        {
            write_size_hints = xlib->xSetWMNormalHints;
            xlib->xSetWMNormalHints = write_loose_size_hints;
        }
    }
}

bool pins_size (const XSizeHints& hints)
{
    constexpr long min_and_max = PMinSize | PMaxSize;
    return (hints.flags & min_and_max) == min_and_max
        && hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

//==============================================================================
window_manager_watch::~window_manager_watch()
{
    watch (nullptr);
}

bool window_manager_watch::watch (juce::Component* top_level)
{
    const auto native = top_level != nullptr ? native_window_of (*top_level) : native_window {};
    if (native.id == id && top_level == window.getComponent())
        return false;

    if (watcher == this)
    {
        watcher = nullptr;
        watched = 0;
    }
    window = top_level;
    display = native.display;
    id = native.id;
    unanswered.clear();
    news.reset();
    answer.reset();
    stated_hold = false;
    keyboard_grabbed = false;
    if (id == 0)
        return true;

    auto* d = static_cast<::Display*> (display);
    juce::XWindowSystemUtilities::ScopedXLock lock;
    state_atom = atom_if_exists (d, "_NET_WM_STATE");
    maximised_vert = atom_if_exists (d, "_NET_WM_STATE_MAXIMIZED_VERT");
    maximised_horz = atom_if_exists (d, "_NET_WM_STATE_MAXIMIZED_HORZ");
    full_screen = atom_if_exists (d, "_NET_WM_STATE_FULLSCREEN");

    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    server = { native.bounds.getWidth(), native.bounds.getHeight() };
    // What the server says now: events made before it are past.
    first_serial = NextRequest (d);
    if (juce::X11Symbols::getInstance()->xGetGeometry (d, (::Drawable) id, &root, &x, &y, &width, &height, &border, &depth) != 0)
        server = { (int) width, (int) height };
    stated_hold = read_stated_hold();

    install_hooks();
    watcher = this;
    watched = (::Window) id;
    return true;
}

bool window_manager_watch::read_stated_hold() const
{
    if (state_atom == 0)
        return false;
    const juce::XWindowSystemUtilities::GetXProperty property (static_cast<::Display*> (display), (::Window) id,
                                                               (::Atom) state_atom, 0, 64, false, XA_ATOM);
    if (! property.success || property.actualFormat != 32)
        return false;

    const auto* atoms = reinterpret_cast<const unsigned long*> (property.data);
    const auto* end = atoms + property.numItems;
    const auto states = [&] (unsigned long a) { return a != 0 && std::find (atoms, end, a) != end; };
    return states (maximised_vert) || states (maximised_horz) || states (full_screen);
}

void window_manager_watch::asked_for (unsigned long serial, juce::Point<int> physical_size)
{
    unanswered.push_back ({ serial, physical_size });
}

void window_manager_watch::granted (std::deque<request>::iterator last)
{
    answer = window_manager_report::reply { true, last->size };
    unanswered.erase (unanswered.begin(), last + 1);
}

void window_manager_watch::seen (const void* x_event)
{
    const auto& event = *static_cast<const XEvent*> (x_event);
    if (event.xany.serial < first_serial)
        return;

    if (event.type == PropertyNotify)
    {
        if (event.xproperty.atom != (::Atom) state_atom || state_atom == 0)
            return;
        const bool was_held = stated_hold;
        stated_hold = read_stated_hold();
        // Let go: what it refused while it held the window is past.
        if (was_held && ! stated_hold)
            answer.reset();
        return;
    }

    // Another client's grab takes the keyboard from the focused window
    // (NotifyGrab) and gives it back (NotifyUngrab).
    if (event.type == FocusOut)
    {
        keyboard_grabbed = event.xfocus.mode == NotifyGrab;
        return;
    }
    if (event.type == FocusIn)
    {
        keyboard_grabbed = false;
        return;
    }

    if (event.type != ConfigureNotify || event.xconfigure.window != (::Window) id)
        return;

    const auto& c = event.xconfigure;
    const juce::Point<int> size { c.width, c.height };
    // A request reached the server before this event was made.
    const auto before_it = [&c] (const request& r) { return r.serial <= c.serial; };

    if (! c.send_event)
    {
        // The server's own report: the window has this size now. The window
        // manager answers requests in the order they came; the oldest one of
        // this size is granted (a refused one too: granted after all).
        const auto match = std::find_if (unanswered.begin(), unanswered.end(),
                                         [&] (const request& r) { return before_it (r) && r.size == size; });
        if (match != unanswered.end())
        {
            granted (match);
        }
        else if (size != server)
        {
            news = size;
            for (auto& r : unanswered)
                if (before_it (r))
                    r.overtaken = true;
        }
        server = size;
        return;
    }

    // The window manager's word on where the window is: its answer to a
    // request it did not carry out as asked, or what it did of its own (a
    // move, a restore), which the server's report of any new size follows.
    const auto newest = std::find_if (unanswered.rbegin(), unanswered.rend(),
                                      [&] (const request& r) { return before_it (r) && ! r.refused; });
    if (newest == unanswered.rend())
        return;
    const auto last = std::prev (newest.base());
    if (last->size == size)
    {
        granted (last);
    }
    else if (! last->overtaken && size == server)
    {
        // Refused: the size the window has. Only the newest refused request
        // can still be granted after all.
        answer = window_manager_report::reply { false, size };
        last->refused = true;
        unanswered.erase (unanswered.begin(), last);
    }
}

window_manager_report window_manager_watch::take_report()
{
    window_manager_report report;
    if (id == 0)
        return report;
    report.size = to_logical (server);
    if (news)
        report.news = to_logical (*news);
    news.reset();
    report.stated_hold = stated_hold;
    if (answer)
        report.answer = window_manager_report::reply { answer->granted, to_logical (answer->size) };
    answer.reset();
    if (! unanswered.empty() && ! unanswered.back().refused)
        report.asked = to_logical (unanswered.back().size);
    // A grab that ended with the focus given elsewhere says nothing to this window.
    if (keyboard_grabbed && ! has_focus())
        keyboard_grabbed = false;
    report.keyboard_taken = keyboard_grabbed;
    return report;
}

void window_manager_watch::ask (juce::Point<int> size)
{
    if (id == 0)
        return;
    // The framework may have asked for it as the meter window changed.
    const auto physical = to_physical (size);
    if (! unanswered.empty() && ! unanswered.back().refused && unanswered.back().size == physical)
        return;
    auto* d = static_cast<::Display*> (display);
    juce::XWindowSystemUtilities::ScopedXLock lock;
    asked_for (NextRequest (d), physical);
    juce::X11Symbols::getInstance()->xResizeWindow (d, (::Window) id, (unsigned int) physical.x, (unsigned int) physical.y);
    juce::X11Symbols::getInstance()->xFlush (d);
}

bool window_manager_watch::has_focus() const
{
    // The framework gives the focus to a child of the window.
    auto* d = static_cast<::Display*> (display);
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focus = 0;
    int revert = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (d, &focus, &revert);
    for (int depth = 0; focus != 0 && focus != PointerRoot && depth < 8; ++depth)
    {
        if (focus == (::Window) id)
            return true;
        const auto tree = tree_of (d, focus);
        if (! tree || tree->parent == tree->root)
            return false;
        focus = tree->parent;
    }
    return false;
}

double window_manager_watch::scale() const
{
    auto* w = window.getComponent();
    const auto native = w != nullptr ? native_window_of (*w) : native_window {};
    if (native.id == 0)
        return 1.0;
    return native.bounds.getWidth() / (double) juce::jmax (1, w->getWidth());
}

juce::Point<int> window_manager_watch::to_logical (juce::Point<int> physical) const
{
    // As the framework scales the window: where the server agrees with it,
    // the framework's own size.
    if (auto* w = window.getComponent())
        if (const auto native = native_window_of (*w); physical == juce::Point<int> (native.bounds.getWidth(), native.bounds.getHeight()))
            return { w->getWidth(), w->getHeight() };
    const double s = scale();
    return { juce::roundToInt (physical.x / s), juce::roundToInt (physical.y / s) };
}

juce::Point<int> window_manager_watch::to_physical (juce::Point<int> logical) const
{
    const double s = scale();
    return { juce::roundToInt (logical.x * s), juce::roundToInt (logical.y * s) };
}

//==============================================================================
bool framed_by_window_manager (const juce::Component& window)
{
    const auto native = native_window_of (window);
    if (native.id == 0)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto tree = tree_of (native.display, native.id);
    if (! tree || tree->parent == tree->root)
        return false;
    const auto root = tree->root;

    // Reparented. A window manager that states frame sizes may state this
    // window's only a moment later: until the framework has it, the window
    // would be placed a title bar off.
    const auto extents = atom_if_exists (native.display, "_NET_FRAME_EXTENTS");
    const auto supported = atom_if_exists (native.display, "_NET_SUPPORTED");
    bool states_frames = false;
    if (extents != None && supported != None)
    {
        const juce::XWindowSystemUtilities::GetXProperty property (native.display, root, supported, 0, 1024, false, XA_ATOM);
        if (property.success && property.actualFormat == 32)
        {
            const auto* atoms = reinterpret_cast<const unsigned long*> (property.data);
            states_frames = std::find (atoms, atoms + property.numItems, (unsigned long) extents) != atoms + property.numItems;
        }
    }
    if (! states_frames)
        return true;

    // An all-zero frame is one the framework has not read yet, as it takes it
    // itself: a title bar always adds to the frame.
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return frame->getTopAndBottom() != 0 || frame->getLeftAndRight() != 0;
    return false;
}

std::optional<juce::Point<int>> position_on_server (const juce::Component& window)
{
    const auto native = native_window_of (window);
    if (native.id == 0)
        return std::nullopt;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* xlib = juce::X11Symbols::getInstance();
    const auto root = xlib->xRootWindow (native.display, xlib->xDefaultScreen (native.display));
    int x = 0, y = 0;
    ::Window child = 0;
    // One round trip: read at every tick of a placement.
    if (xlib->xTranslateCoordinates (native.display, native.id, root, 0, 0, &x, &y, &child) == 0)
        return std::nullopt;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y));
}

void ask_to_move (const juce::Component& window, juce::Point<int> position)
{
    const auto native = native_window_of (window);
    if (native.id == 0)
        return;

    auto* peer = window.getPeer();
    const auto known = peer->getFrameSizeIfPresent();
    const auto frame = (known ? *known : juce::BorderSize<int>()).multipliedBy (peer->getPlatformScaleFactor());
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (position);
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* xlib = juce::X11Symbols::getInstance();
    xlib->xMoveResizeWindow (native.display, native.id, physical.x - frame.getLeft(), physical.y - frame.getTop(),
                             (unsigned int) native.bounds.getWidth(), (unsigned int) native.bounds.getHeight());
    xlib->xFlush (native.display);
}

void deliver_waiting_events()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (juce::X11Symbols::getInstance()->xPending (display) == 0)
            return;
    }
    // Handled as a message of its own, as the socket's would have been.
    const int connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    juce::MessageManager::callAsync ([connection] { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection); });
}

//==============================================================================
namespace
{
    constexpr long min_and_max = PMinSize | PMaxSize;
}

fixed_size_hints::fixed_size_hints (juce::Component& window_)
    : window (window_)
{
    window.addComponentListener (this);
    write();
    startTimerHz (10);
}

fixed_size_hints::~fixed_size_hints()
{
    window.removeComponentListener (this);
}

void fixed_size_hints::componentMovedOrResized (juce::Component&, bool, bool)
{
    write();
}

void fixed_size_hints::componentParentHierarchyChanged (juce::Component&)
{
    // Also comes with a native window just created, before it is shown. The
    // framework's first paint of it sends the position and size again, hints
    // and all: that is got over with now, so that a window manager reading
    // the hints as the window shows finds them.
    const auto native = native_window_of (window);
    if (native.id != 0 && native.id != painted)
    {
        painted = native.id;
        auto* peer = window.getPeer();
        peer->repaint (window.getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }
    write();
}

void fixed_size_hints::timerCallback()
{
    if (! stated())
        write();
}

void fixed_size_hints::write()
{
    const auto native = native_window_of (window);
    if (native.id == 0)
        return;

    auto* xlib = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (auto* hints = xlib->xAllocSizeHints())
    {
        // What the framework writes, plus the fixed size.
        hints->flags = USPosition | USSize | min_and_max;
        hints->x = native.bounds.getX();
        hints->y = native.bounds.getY();
        hints->width = hints->min_width = hints->max_width = native.bounds.getWidth();
        hints->height = hints->min_height = hints->max_height = native.bounds.getHeight();
        xlib->xSetWMNormalHints (native.display, native.id, hints);
        xlib->xFlush (native.display);
        xlib->xFree (hints);
    }
}

bool fixed_size_hints::stated() const
{
    const auto native = native_window_of (window);
    if (native.id == 0)
        return true;

    // The property's 18 fields: flags, x, y, width, height, min width and
    // height, max width and height, then increments, aspects, base and gravity.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const juce::XWindowSystemUtilities::GetXProperty property (native.display, native.id, XA_WM_NORMAL_HINTS,
                                                               0, 18, false, XA_WM_SIZE_HINTS);
    if (! property.success || property.actualFormat != 32 || property.numItems < 9)
        return false;

    const auto* fields = reinterpret_cast<const long*> (property.data);
    const int w = native.bounds.getWidth();
    const int h = native.bounds.getHeight();
    return (fields[0] & min_and_max) == min_and_max
        && fields[5] == w && fields[6] == h && fields[7] == w && fields[8] == h;
}
