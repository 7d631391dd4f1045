// The framework's own Xlib connection and loaded Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "native_window.h"

namespace
{
    // The window whose size hints are kept loose, and the framework's own
    // function for writing size hints.
    ::Window loose_window = 0;
    juce::X11Symbols::XSetWMNormalHints write_size_hints = nullptr;

    void write_loose_size_hints (::Display* display, ::Window id, XSizeHints* hints)
    {
        if (id == loose_window && hints != nullptr && pins_size (*hints))
        {
            auto loose = *hints;
            loose.flags &= ~(PMinSize | PMaxSize);
            write_size_hints (display, id, &loose);
            return;
        }
        write_size_hints (display, id, hints);
    }
}

native_window native_window_of (juce::Component& window)
{
    auto* peer = window.isOnDesktop() ? window.getPeer() : nullptr;
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowing == nullptr || windowing->getDisplay() == nullptr)
        return {};

    return { windowing->getDisplay(), (::Window) peer->getNativeHandle(),
             juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds()) };
}

bool pins_size (const XSizeHints& hints)
{
    constexpr long min_and_max = PMinSize | PMaxSize;
    return (hints.flags & min_and_max) == min_and_max
        && hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

std::optional<juce::Point<int>> server_size_of (juce::Component& window)
{
    const auto native = native_window_of (window);
    if (native.id == 0)
        return std::nullopt;

    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetGeometry (native.display, (::Drawable) native.id, &root, &x, &y,
                                                       &width, &height, &border, &depth) == 0)
        return std::nullopt;

    // As the framework has it when the server agrees; else scaled as it scales.
    const auto physical = native.bounds;
    if ((int) width == physical.getWidth() && (int) height == physical.getHeight())
        return juce::Point<int> (window.getWidth(), window.getHeight());
    const double scale = physical.getWidth() / (double) juce::jmax (1, window.getWidth());
    return juce::Point<int> (juce::roundToInt (width / scale), juce::roundToInt (height / scale));
}

void keep_size_hints_loose (juce::Component* window)
{
    const auto native = window != nullptr ? native_window_of (*window) : native_window {};
    loose_window = native.id;
    if (native.id == 0)
        return;
    // The framework calls Xlib through its own table of functions: the
    // hints it writes pass here first.
    auto* xlib = juce::X11Symbols::getInstance();
    if (xlib->xSetWMNormalHints != write_loose_size_hints)
    {
        write_size_hints = xlib->xSetWMNormalHints;
        xlib->xSetWMNormalHints = write_loose_size_hints;
    }
}
