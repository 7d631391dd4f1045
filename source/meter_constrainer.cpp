#include "meter_constrainer.h"

#include "sorvel_gui.h"

#include <cmath>

namespace
{
    juce::Point<int> size_of (const juce::Rectangle<int>& r)
    {
        return { r.getWidth(), r.getHeight() };
    }
}

void meter_constrainer::watch_host (juce::Component* top_level)
{
    if (! watch.watch (top_level))
        return;
    state = placement::floating;
    pending_keep.reset();
    resize_origin.reset();
    last_ask.reset();
}

namespace
{
    // While a button is held, a mouse source keeps the component it was pressed on.
    juce::MouseInputSource* resizer_source()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
        {
            auto* source = desktop.getDraggingMouseSource (i);
            auto* pressed = source->getComponentUnderMouse();
            if (dynamic_cast<juce::ResizableBorderComponent*> (pressed) != nullptr
                || dynamic_cast<juce::ResizableCornerComponent*> (pressed) != nullptr)
                return source;
        }
        return nullptr;
    }
}

bool meter_constrainer::resizer_held()
{
    return resizer_source() != nullptr;
}

meter_constrainer::pointer_drag meter_constrainer::from_the_pointer (juce::Rectangle<int> bounds, juce::Rectangle<int> previous)
{
    if (auto* source = resizer_source())
    {
        auto* edge = dynamic_cast<juce::ResizableBorderComponent*> (source->getComponentUnderMouse());

        // The first size handed over in a drag comes to a window still at its size at the press.
        if (source->getLastMouseDownTime() != drag_pressed)
        {
            drag_pressed = source->getLastMouseDownTime();
            drag_origin = drag_result = size_of (previous);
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
        const auto size = size_of (bounds);
        if (size == asked || size == drag_result)
            return { true, drag_origin };
        return { true, std::nullopt };
    }
    // No drag the app sees (a press elsewhere, or the window manager's own).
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
    if (! window_for || ! meter_height_of || ! meter_height_for_height || ! meter_height_for_width)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretching_top, stretching_left,
                                                 stretching_bottom, stretching_right);
        return;
    }

    // A size the window already has is left alone: the morph sets sizes of
    // its own, which may lie a pixel off the shape.
    const auto size = size_of (bounds);
    if (size == size_of (previous))
        return;

    const auto take = [&] (juce::Point<int> window)
    {
        bounds.setSize (window.x, window.y);
        drag_result = window;
    };

    const auto drag = drag_check ? drag_check (bounds, previous) : pointer_drag {};
    if (drag.under_way)
    {
        if (! drag.origin)
        {
            bounds.setSize (previous.getWidth(), previous.getHeight());
            return;
        }
        int meter_height = meter_height_for (size, *drag.origin);
        // In a window the window manager holds, the meter stays inside it,
        // and the user's size from before stays for when it is let go.
        if (holding())
            meter_height = juce::jmin (meter_height, largest_meter_inside (held_room));
        else if (watch.watching())
            pending_keep = meter_height;
        else
            keep (meter_height);
        return take (window_for (meter_height));
    }

    // Any other size the host hands over is one the framework read from the
    // server as it handled a report: while a request of the host's waits for
    // the window manager, the size from before it. The window manager's own
    // sizes are taken at the next tick, from what it states.
    if (watch.watching())
    {
        bounds.setSize (previous.getWidth(), previous.getHeight());
        return;
    }

    // Not on the desktop, nothing states anything: taken as it comes.
    const int meter_height = meter_height_for (size, size_of (previous));
    keep (meter_height);
    take (window_for (meter_height));
}

int meter_constrainer::kept() const
{
    return kept_height != nullptr ? kept_height->load() : 1;
}

void meter_constrainer::keep (int meter_height)
{
    if (kept_height != nullptr)
        *kept_height = meter_height;
}

meter_constrainer::step meter_constrainer::settle (juce::Point<int> frame)
{
    const auto report = watch.take_report();
    // The window manager's drag holds a button; its keyboard resize takes the
    // keyboard. The pointer is asked about only while a resize may be under way.
    return settle (report, frame, resize_origin && ! report.news && (report.keyboard_taken || button_held()),
                   report.news && resizer_held());
}

meter_constrainer::step meter_constrainer::settle (const window_manager_report& report, juce::Point<int> frame,
                                                   bool resize_goes_on, bool own_drag)
{
    step out;
    int meter_height = shown_height ? shown_height() : kept();
    const auto show = [&] (int m)
    {
        meter_height = m;
        out.meter_height = m;
    };
    const auto room_of = [&] (juce::Point<int> window) { return window - frame; };
    const auto fit_of = [&] (int m) { return window_for (m) + frame; };
    // One fit for each change: asked again only when the fit or the window's size is new.
    const auto ask_once = [&] (juce::Point<int> fit)
    {
        const auto asking = std::make_pair (fit, report.size);
        if (report.asked != fit && last_ask != asking)
        {
            last_ask = asking;
            out.ask = fit;
        }
    };

    const auto hold = [&] (placement how)
    {
        state = how;
        pending_keep.reset();
        resize_origin.reset();
        held_room = room_of (report.size);
        show (largest_meter_inside (held_room));
    };
    const auto let_go = [&] (int m)
    {
        state = placement::floating;
        show (m);
    };
    // The meter from before the window was held.
    const int before = within_limits (kept());

    // The window manager says it holds the window or lets it go, or holds it
    // without saying so: it refused a request. Let go, it grants one; the
    // meter is the one round which it granted the window.
    if (report.stated_hold)
    {
        if (state != placement::held)
            hold (placement::held);
    }
    else if (state == placement::held)
    {
        let_go (before);
    }
    else if (report.answer && ! report.answer->granted && state == placement::floating)
    {
        hold (placement::tiled);
    }
    else if (report.answer && report.answer->granted && state == placement::tiled)
    {
        const int granted = meter_height_of (room_of (report.answer->size));
        let_go (granted > 0 ? granted : meter_height);
        pending_keep = meter_height;
    }

    if (report.news)
    {
        const auto room = room_of (*report.news);
        if (state == placement::tiled && meter_height_of (room) > 0)
        {
            // Given a size the host asked for round a meter, not one of the
            // window manager's own like a tile: let go (i3 floats a window at
            // the size it was given before it was tiled, and does not answer
            // a request for the size it has).
            let_go (before);
            return out;
        }
        if (state != placement::floating)
        {
            // Straight to the largest meter inside the new room, and one fit
            // round it: a window manager that now lets the host size the
            // window grants it.
            held_room = room;
            show (largest_meter_inside (room));
            ask_once (fit_of (meter_height));
            return out;
        }
        // The user's own drag of the corner decides while it lasts; the
        // window is fitted round its meter after.
        if (own_drag)
            return out;
        if (! resize_origin)
            resize_origin = window_for (meter_height);
        const int m = meter_height_for (room, *resize_origin);
        pending_keep = m;
        show (m);
        return out;
    }
    if (! resize_goes_on)
        resize_origin.reset();

    if (state != placement::floating)
    {
        // Its room changes with the notice bar.
        const auto room = room_of (report.size);
        if (room != held_room)
        {
            held_room = room;
            show (largest_meter_inside (room));
        }
        return out;
    }

    // Fitted round the meter: a size of the user's is kept. Else a fit,
    // unless it is on its way.
    const auto fit = fit_of (meter_height);
    if (report.size == fit)
    {
        if (pending_keep == meter_height)
            keep (meter_height);
        pending_keep.reset();
        last_ask.reset();
    }
    else
    {
        ask_once (fit);
    }
    return out;
}

void meter_constrainer::ask (juce::Point<int> host_size)
{
    watch.ask (host_size);
}

int meter_constrainer::meter_height_to_show() const
{
    if (holding())
        return largest_meter_inside (held_room);
    return within_limits (pending_keep.value_or (kept()));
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

int meter_constrainer::within_limits (int meter_height) const
{
    const auto heights = meter_heights();
    return juce::jlimit (heights.smallest, heights.largest, meter_height);
}

int meter_constrainer::largest_meter_inside (juce::Point<int> area) const
{
    const auto heights = meter_heights();
    const int past = sorvel_gui::smallest_size_where ([&] (int m)
    {
        const auto s = window_for (m);
        return s.x > area.x || s.y > area.y;
    });
    return juce::jlimit (heights.smallest, heights.largest, past - 1);
}

int meter_constrainer::meter_height_for (juce::Point<int> size, juce::Point<int> origin) const
{
    // A size of the faces' own shape is taken as it is: the host hands on
    // the size a drag of its window's edge gave it.
    const int own = meter_height_of (size);
    if (own > 0 && size.x >= getMinimumWidth() && size.x <= getMaximumWidth()
        && size.y >= getMinimumHeight() && size.y <= getMaximumHeight())
        return own;

    // The side the user moved more since the resize began, for its length,
    // leads: a straight drag up or left shrinks the meter as one down or
    // right grows it, and a diagonal one follows the larger move.
    const auto moved = [] (int now, int before) { return std::abs (now - before) / (double) juce::jmax (1, before); };
    const bool height_leads = moved (size.y, origin.y) >= moved (size.x, origin.x);
    const int meter_height = height_leads ? meter_height_for_height (size.y) : meter_height_for_width (size.x);

    // A resize to or past the largest window goes as far as the limits allow.
    const auto heights = meter_heights();
    const auto window = window_for (meter_height);
    if (window.x >= getMaximumWidth() || window.y >= getMaximumHeight())
        return heights.largest;
    return juce::jlimit (heights.smallest, heights.largest, meter_height);
}
