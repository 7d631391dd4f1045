// The framework's own Xlib connection and loaded Xlib functions: the hints must
// reach the server in order with the framework's requests for the same window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "fixed_size_hints.h"

fixed_size_hints::fixed_size_hints (juce::Component& window_)
    : window (window_)
{
    window.addComponentListener (this);
    write();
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
    // Also comes with a native window just created, before it is shown.
    write();
}

void fixed_size_hints::write()
{
    if (! window.isOnDesktop())
        return;

    auto* peer = window.getPeer();
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowing == nullptr || windowing->getDisplay() == nullptr)
        return;

    // In the server's pixels, as the framework writes the position and size.
    const auto bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());

    auto* xlib = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (auto* hints = xlib->xAllocSizeHints())
    {
        // What the framework writes, plus the fixed size.
        hints->flags = USPosition | USSize | PMinSize | PMaxSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = hints->min_width = hints->max_width = bounds.getWidth();
        hints->height = hints->min_height = hints->max_height = bounds.getHeight();
        xlib->xSetWMNormalHints (windowing->getDisplay(), (::Window) peer->getNativeHandle(), hints);
        xlib->xFlush (windowing->getDisplay());
        xlib->xFree (hints);
    }
}
