// The framework's own Xlib connection and loaded Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "native_window.h"

native_window native_window_of (juce::Component& window)
{
    auto* peer = window.isOnDesktop() ? window.getPeer() : nullptr;
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowing == nullptr || windowing->getDisplay() == nullptr)
        return {};

    return { windowing->getDisplay(), (::Window) peer->getNativeHandle(),
             juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds()) };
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
