#include "meter_constrainer.h"

namespace
{
    // Whether the user is dragging a window edge or corner at this moment.
    bool resizing_with_pointer()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
        {
            // While a button is held, the source keeps the component it was pressed on.
            auto* pressed = desktop.getDraggingMouseSource (i)->getComponentUnderMouse();
            if (dynamic_cast<juce::ResizableBorderComponent*> (pressed) != nullptr
                || dynamic_cast<juce::ResizableCornerComponent*> (pressed) != nullptr)
                return true;
        }
        return false;
    }
}

void meter_constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                     const juce::Rectangle<int>& limits,
                                     bool stretching_top, bool stretching_left,
                                     bool stretching_bottom, bool stretching_right)
{
    if (! window_for || ! meter_height_for_height || ! meter_height_for_width)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretching_top, stretching_left,
                                                 stretching_bottom, stretching_right);
        return;
    }

    // A size the window already has is left alone: the morph sets sizes of
    // its own, which may lie a pixel off the shape.
    if (bounds.getWidth() == previous.getWidth() && bounds.getHeight() == previous.getHeight())
        return;

    // A late report of an earlier width, not the user's: keep the height and width.
    if (bounds.getHeight() == previous.getHeight() && ! resizing_with_pointer())
    {
        bounds = previous;
        if (size_kept)
            size_kept();
        return;
    }

    // The size limits first; no aspect ratio is set on the base, so it applies none.
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretching_top, stretching_left,
                                             stretching_bottom, stretching_right);
    if (bounds.isEmpty())
        return;

    const bool vertical = stretching_top || stretching_bottom;
    const bool horizontal = stretching_left || stretching_right;

    // Which side follows the other, chosen as the framework does for a plain ratio.
    bool height_leads;
    if (vertical != horizontal)
        height_leads = vertical;
    else
        height_leads = previous.getHeight() > 0
                    && (double) previous.getWidth() / (double) previous.getHeight()
                           > (double) bounds.getWidth() / (double) bounds.getHeight();

    int meter_height = height_leads ? meter_height_for_height (bounds.getHeight())
                                    : meter_height_for_width (bounds.getWidth());
    auto size = window_for (meter_height);
    if (size.x > getMaximumWidth() || size.x < getMinimumWidth())
    {
        meter_height = meter_height_for_width (juce::jlimit (getMinimumWidth(), getMaximumWidth(), size.x));
        size = window_for (meter_height);
    }
    if (size.y > getMaximumHeight() || size.y < getMinimumHeight())
    {
        meter_height = meter_height_for_height (juce::jlimit (getMinimumHeight(), getMaximumHeight(), size.y));
        size = window_for (meter_height);
    }
    bounds.setSize (size.x, size.y);

    // Keep the edges the user is not dragging where they were.
    if (vertical && ! horizontal)
    {
        bounds.setX (previous.getX() + (previous.getWidth() - bounds.getWidth()) / 2);
    }
    else if (horizontal && ! vertical)
    {
        bounds.setY (previous.getY() + (previous.getHeight() - bounds.getHeight()) / 2);
    }
    else
    {
        if (stretching_left)
            bounds.setX (previous.getRight() - bounds.getWidth());
        if (stretching_top)
            bounds.setY (previous.getBottom() - bounds.getHeight());
    }
}
