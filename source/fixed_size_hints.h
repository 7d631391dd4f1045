#pragma once

#include <JuceHeader.h>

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
