#include "meter_constrainer.h"

#include "sorvel_gui.h"

#include <cmath>

std::optional<juce::Point<int>> meter_constrainer::from_the_pointer (juce::Rectangle<int> bounds, juce::Rectangle<int> previous)
{
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getNumDraggingMouseSources() == 0)
    {
        if (! button_held())
            return {};
        // Sizes follow each other closely while the pointer moves: after a
        // pause, the drag is taken to begin where the window is.
        const auto now = juce::Time::getMillisecondCounter();
        if (now - last_window_manager_drag_ms > 300)
            drag_origin = { previous.getWidth(), previous.getHeight() };
        last_window_manager_drag_ms = now;
        return drag_origin;
    }

    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
    {
        // While a button is held, the source keeps the component it was pressed on.
        auto* source = desktop.getDraggingMouseSource (i);
        auto* pressed = source->getComponentUnderMouse();
        auto* edge = dynamic_cast<juce::ResizableBorderComponent*> (pressed);
        if (edge == nullptr && dynamic_cast<juce::ResizableCornerComponent*> (pressed) == nullptr)
            continue;

        // The first size handed over in a drag comes to a window still at its size at the press.
        if (source->getLastMouseDownTime() != drag_pressed)
        {
            drag_pressed = source->getLastMouseDownTime();
            drag_origin = drag_result = { previous.getWidth(), previous.getHeight() };
        }
        // The corner asks for the size at the press grown by the pointer's
        // move; an edge moves its own side (or two) by it.
        const auto moved = (source->getScreenPosition() - source->getLastMouseDownPosition()).roundToInt();
        auto asked = drag_origin + moved;
        if (edge != nullptr)
        {
            const auto zone = edge->getCurrentZone();
            asked.x = drag_origin.x + (zone.isDraggingRightEdge() ? moved.x : zone.isDraggingLeftEdge() ? -moved.x : 0);
            asked.y = drag_origin.y + (zone.isDraggingBottomEdge() ? moved.y : zone.isDraggingTopEdge() ? -moved.y : 0);
        }
        // Besides, the host hands on the size it was just given for the window.
        const juce::Point<int> size { bounds.getWidth(), bounds.getHeight() };
        if (size == asked || size == drag_result)
            return drag_origin;
        return {};
    }
    // A press elsewhere (a click on "Stereo" while the morph runs).
    return {};
}

bool meter_constrainer::button_held()
{
    return juce::Desktop::getInstance().getNumDraggingMouseSources() > 0
        || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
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

    const auto origin = users_drag ? users_drag (bounds, previous) : std::nullopt;
    if (! origin)
    {
        // Not the user's: the meter keeps its size where the host puts it.
        kept_out ({ bounds.getWidth(), bounds.getHeight() });
        bounds.setSize (previous.getWidth(), previous.getHeight());
        return;
    }

    // A size of the faces' own shape is taken as it is: the host hands on the
    // size a drag of its window's edge gave it.
    if (is_window_for_a_meter ({ bounds.getWidth(), bounds.getHeight() })
        && bounds.getWidth() >= getMinimumWidth() && bounds.getWidth() <= getMaximumWidth()
        && bounds.getHeight() >= getMinimumHeight() && bounds.getHeight() <= getMaximumHeight())
    {
        drag_result = { bounds.getWidth(), bounds.getHeight() };
        return;
    }

    const auto requested = bounds;
    // The size limits first; no aspect ratio is set on the base, so it applies none.
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretching_top, stretching_left,
                                             stretching_bottom, stretching_right);
    if (bounds.isEmpty())
        return;

    const auto size = window_for (meter_height_for_drag (requested, *origin));
    bounds.setSize (size.x, size.y);
    drag_result = size;

    // Keep the edges the user is not dragging where they were.
    const bool vertical = stretching_top || stretching_bottom;
    const bool horizontal = stretching_left || stretching_right;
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

void meter_constrainer::kept_out (juce::Point<int> size)
{
    if (size != last_kept_out)
    {
        last_kept_out = size;
        answers = 0;
    }
    last_report_ms = juce::Time::getMillisecondCounter();
}

bool meter_constrainer::fit_due (bool host_fits, bool held)
{
    // A drag goes on: the window settles once it ends.
    if (held)
        return false;

    const auto since_report = juce::Time::getMillisecondCounter() - last_report_ms;
    if (host_fits)
    {
        // Fitted and left so: whatever size comes next is news.
        if (since_report >= forget_ms)
        {
            answers = 0;
            last_kept_out = { -1, -1 };
        }
        return false;
    }

    if (answers == 0 || (answers == 1 && since_report >= quiet_ms))
    {
        ++answers;
        last_report_ms = juce::Time::getMillisecondCounter();
        return true;
    }
    return false;
}

meter_constrainer::height_range meter_constrainer::meter_heights() const
{
    // The window grows with the meter height. The sides are whole pixels of
    // a scaled size: several meter heights can share them.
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
    const int largest = juce::jmax (1, sorvel_gui::smallest_size_where ([&] (int m) { return ! fits (m); }) - 1);
    const int smallest = juce::jmin (sorvel_gui::smallest_size_where (reaches), largest);
    return { smallest, largest };
}

int meter_constrainer::meter_height_for_drag (juce::Rectangle<int> bounds, juce::Point<int> origin) const
{
    // The side the user moved more since the drag began, for its length,
    // leads: a straight drag up or left shrinks the meter as one down or
    // right grows it, and a diagonal one follows the larger move.
    const auto moved = [] (int now, int before) { return std::abs (now - before) / (double) juce::jmax (1, before); };
    const bool height_leads = moved (bounds.getHeight(), origin.y) >= moved (bounds.getWidth(), origin.x);
    const int meter_height = height_leads ? meter_height_for_height (bounds.getHeight())
                                          : meter_height_for_width (bounds.getWidth());

    // A drag to or past the largest window goes as far as the limits allow.
    const auto heights = meter_heights();
    const auto size = window_for (meter_height);
    if (size.x >= getMaximumWidth() || size.y >= getMaximumHeight())
        return heights.largest;
    return juce::jlimit (heights.smallest, heights.largest, meter_height);
}
