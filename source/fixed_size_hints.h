#pragma once

#include <JuceHeader.h>

// Tells the window manager that a desktop window's size is fixed: minimum and
// maximum size equal to its size in its WM_NORMAL_HINTS. Then no window
// manager offers to resize or maximise it, and a tiling one floats it at its
// own size instead of giving it a tile.
//
// The framework writes a minimum and maximum only for windows the user may
// resize; for any other it writes just a position and a size, anew at every
// move or resize of the window and when it creates a native window (switching
// to always-on-top does). Each of those replaces the whole property, so the
// hints are written again after each. A tiling window manager reads them when
// the window is first shown: a native window re-created while the window shows
// is shown before they come, so switch to always-on-top while hidden.
class fixed_size_hints : private juce::ComponentListener
{
public:
    // Watches `window`, which must outlive this object.
    explicit fixed_size_hints (juce::Component& window);
    ~fixed_size_hints() override;

    // Writes the hints for the window's current native window, if it has one.
    void write();

private:
    void componentMovedOrResized (juce::Component&, bool was_moved, bool was_resized) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (fixed_size_hints)
};
