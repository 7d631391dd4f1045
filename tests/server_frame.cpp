// The framework's own Xlib connection and loaded Xlib functions; apart from
// the tests, whose framework clashes with Xlib's macros.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "server_frame.h"

// Asks the server for two facts that must both hold: the window's parent is no longer the root,
// and its frame extents property is there with all four values.
bool framed_on_server (juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return false;
    const auto id = (::Window) peer->getNativeHandle();
    // Held until the function returns, so it covers both the tree query and the property read.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree (display, id, &root, &parent, &children, &count) == 0)
        return false;
    // Xlib allocates the list of children, which the caller must free even though only the parent
    // matters here.
    if (children != nullptr)
        x->xFree (children);
    const auto extents = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_FRAME_EXTENTS");
    const juce::XWindowSystemUtilities::GetXProperty property (display, id, extents, 0, 4, false, XA_CARDINAL);
    return parent != root && property.success && property.numItems == 4;
}
