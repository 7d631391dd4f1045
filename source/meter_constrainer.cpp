#include "meter_constrainer.h"

#include "sorvel_gui.h"

bool meter_constrainer::resizing_with_pointer()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
    {
        // While a button is held, the source keeps the component it was pressed on.
        auto* source = desktop.getDraggingMouseSource (i);
        auto* pressed = source->getComponentUnderMouse();
        if ((dynamic_cast<juce::ResizableBorderComponent*> (pressed) != nullptr
             || dynamic_cast<juce::ResizableCornerComponent*> (pressed) != nullptr)
            && source->hasMovedSignificantlySincePressed())
            return true;
    }
    return false;
}

void meter_constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                     const juce::Rectangle<int>& limits,
                                     bool stretching_top, bool stretching_left,
                                     bool stretching_bottom, bool stretching_right)
{
    if (! window_for || ! is_window_for_a_meter || ! meter_height_for_height || ! meter_height_for_width)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretching_top, stretching_left,
                                                 stretching_bottom, stretching_right);
        return;
    }

    // A size the window already has is left alone: the morph sets sizes of
    // its own, which may lie a pixel off the shape.
    if (bounds.getWidth() == previous.getWidth() && bounds.getHeight() == previous.getHeight())
        return;

    if (! (pointer_resizing && pointer_resizing()))
    {
        // Not the user's: the meter keeps its size where the host puts it.
        keep_out ({ bounds.getWidth(), bounds.getHeight() });
        bounds.setSize (previous.getWidth(), previous.getHeight());
        return;
    }

    // A size of the faces' own shape is taken as it is: the host hands on the
    // size a drag of its window's edge gave it.
    if (is_window_for_a_meter ({ bounds.getWidth(), bounds.getHeight() })
        && bounds.getWidth() >= getMinimumWidth() && bounds.getWidth() <= getMaximumWidth()
        && bounds.getHeight() >= getMinimumHeight() && bounds.getHeight() <= getMaximumHeight())
        return;

    // The size limits first; no aspect ratio is set on the base, so it applies none.
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretching_top, stretching_left,
                                             stretching_bottom, stretching_right);
    if (bounds.isEmpty())
        return;

    const bool vertical = stretching_top || stretching_bottom;
    const bool horizontal = stretching_left || stretching_right;
    const auto size = window_for (meter_height_for_drag (bounds, previous, vertical, horizontal));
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

void meter_constrainer::keep_out (juce::Point<int> size)
{
    const auto now = juce::Time::getMillisecondCounter();
    const bool answered_lately = size == last_kept_out && now - last_kept_out_ms < 1000;
    last_kept_out = size;
    last_kept_out_ms = now;
    if (! answered_lately && size_kept)
        size_kept();
}

int meter_constrainer::meter_height_for_drag (juce::Rectangle<int> bounds, juce::Rectangle<int> previous,
                                              bool vertical, bool horizontal) const
{
    // Which side follows the other, chosen as the framework does for a plain ratio.
    bool height_leads;
    if (vertical != horizontal)
        height_leads = vertical;
    else
        height_leads = previous.getHeight() > 0
                    && (double) previous.getWidth() / (double) previous.getHeight()
                           > (double) bounds.getWidth() / (double) bounds.getHeight();

    const int meter_height = height_leads ? meter_height_for_height (bounds.getHeight())
                                          : meter_height_for_width (bounds.getWidth());

    // The window grows with the meter height, so the meter heights whose
    // windows lie within the limits run from the smallest that reaches the
    // lower limits to the largest that fits the upper ones. The sides are
    // whole pixels of a scaled size: several meter heights can share them.
    const auto fits = [this] (int m)
    {
        const auto s = window_for (m);
        return s.x <= getMaximumWidth() && s.y <= getMaximumHeight();
    };
    const auto reaches = [this] (int m)
    {
        const auto s = window_for (m);
        return s.x >= getMinimumWidth() && s.y >= getMinimumHeight();
    };
    const int smallest = sorvel_gui::smallest_size_where (reaches);
    const int largest = juce::jmax (1, sorvel_gui::smallest_size_where ([&] (int m) { return ! fits (m); }) - 1);

    // A drag to or past the largest window goes as far as the limits allow.
    const auto size = window_for (meter_height);
    if (size.x >= getMaximumWidth() || size.y >= getMaximumHeight())
        return largest;
    return juce::jlimit (juce::jmin (smallest, largest), largest, meter_height);
}
