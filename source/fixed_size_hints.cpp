// The framework's own Xlib connection and loaded Xlib functions: the hints must
// reach the server in order with the framework's requests for the same window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "fixed_size_hints.h"
#include "native_window.h"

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
