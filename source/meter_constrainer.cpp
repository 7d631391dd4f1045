#include "meter_constrainer.h"

#include "native_window.h"

#include "sorvel_gui.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::uint32 now_ms()
    {
        return juce::Time::getMillisecondCounter();
    }

    juce::Point<int> size_of (const juce::Rectangle<int>& r)
    {
        return { r.getWidth(), r.getHeight() };
    }
}

meter_constrainer::~meter_constrainer()
{
    watch_host (nullptr);
}

void meter_constrainer::watch_host (juce::Component* top_level)
{
    if (host.getComponent() == top_level)
        return;
    if (auto* old = host.getComponent())
        old->removeComponentListener (&watch);
    host = top_level;
    requests = overtaken = {};
    if (top_level != nullptr)
    {
        top_level->addComponentListener (&watch);
        remember ({ top_level->getWidth(), top_level->getHeight() });
    }
}

void meter_constrainer::host_watch::componentMovedOrResized (juce::Component& c, bool, bool was_resized)
{
    if (was_resized)
        owner.remember ({ c.getWidth(), c.getHeight() });
}

void meter_constrainer::remember (juce::Point<int> host_size)
{
    newest_size = host_size;
    newest_ms = now_ms();

    // A size the host asked for is not on the server until the window manager grants it.
    const auto on_server = host_on_server ? host_on_server() : host_size;
    if (on_server != host_size)
    {
        // The run starts from the size last read, or the last request
        // granted: a size of the window manager's own already on the
        // server, not read yet, is news.
        if (! request_waits())
        {
            const bool granted = requests.count > 0 && on_server == requests.asked[requests.count - 1];
            requests.before = granted ? on_server : last_read;
            requests.count = 0;
        }
        if (requests.count == requests.asked.size())
        {
            std::move (requests.asked.begin() + 1, requests.asked.end(), requests.asked.begin());
            --requests.count;
        }
        requests.asked[requests.count++] = host_size;
        requests.newest_ms = newest_ms;
        requests.waiting = true;
        return;
    }
    // Read from the server: a late report leaves the run waiting; the newest
    // request granted ends it. A size of the window manager's own overtakes
    // it: a request of it granted after that is stale.
    last_read = host_size;
    if (late_report (host_size))
        return;
    if (request_waits() && host_size != requests.asked[requests.count - 1])
    {
        overtaken = requests;
        overtaken.newest_ms = newest_ms;
    }
    requests.waiting = false;
}

bool meter_constrainer::request_waits() const
{
    return requests.waiting && now_ms() - requests.newest_ms <= late_ms;
}

bool meter_constrainer::late_report (juce::Point<int> size) const
{
    // The framework reads the size from the server as it handles each
    // report. While a request waits, the server still has the size before
    // the run of requests, or passes through its earlier requests.
    const auto among = [&size] (const std::array<juce::Point<int>, 16>& sizes, size_t count)
    {
        return std::find (sizes.begin(), sizes.begin() + (long) count, size) != sizes.begin() + (long) count;
    };
    if (request_waits() && requests.count > 0)
    {
        if (size == requests.asked[requests.count - 1])
            return false;
        if (size == requests.before || among (requests.asked, requests.count - 1))
            return true;
    }
    // A request the window manager grants after a size of its own came (the
    // fit round the maximised meter, handled after the restore).
    return overtaken.count > 0 && now_ms() - overtaken.newest_ms <= late_ms && among (overtaken.asked, overtaken.count);
}

meter_constrainer::pointer_drag meter_constrainer::from_the_pointer (juce::Rectangle<int> bounds, juce::Rectangle<int> previous)
{
    auto& desktop = juce::Desktop::getInstance();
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

    const auto keep_out = [&]
    {
        kept_out (size);
        bounds.setSize (previous.getWidth(), previous.getHeight());
    };
    const auto take = [&] (juce::Point<int> window)
    {
        bounds.setSize (window.x, window.y);
        drag_result = window;
    };
    // The meter the user chose, as near as the window's form lets it be.
    const auto take_kept = [&]
    {
        take (window_for (within_limits (kept_height != nullptr ? kept_height->load() : 1)));
    };

    // The window manager let a held window go (restored, floated): the meter
    // from before it was held, whether or not a press rests on the window.
    const auto host_size = host != nullptr ? juce::Point<int> (host->getWidth(), host->getHeight()) : size;
    if (let_go())
    {
        release();
        let_go_ms = now_ms();
        return take_kept();
    }

    juce::Point<int> origin;
    const auto drag = drag_check ? drag_check (bounds, previous) : pointer_drag {};
    if (drag.under_way)
    {
        if (! drag.origin)
            return keep_out();
        origin = *drag.origin;
        height_before_given = -1;
    }
    else
    {
        // A size the host's window was given: by the window manager, a
        // script, or the host itself round its notice bar. The held window's
        // room changes with the notice bar (whether or not the window manager
        // answers the host's request): the meter stays the largest inside it.
        if (holding())
        {
            held_area = size;
            return take (window_for (largest_meter_inside (size)));
        }
        if (late_report (host_size))
            return keep_out();

        // The window manager may give a window it let go a size or two of its
        // own before it takes the fit (i3 floating a tiled window): all part
        // of letting go.
        const auto now = now_ms();
        if (now - let_go_ms < series_ms)
            return take_kept();

        if (now - last_given_ms > series_ms)
        {
            given_origin = size_of (previous);
            height_before_given = kept_height != nullptr ? kept_height->load() : -1;
        }
        last_given_ms = now;
        origin = given_origin;
    }

    // A size of the faces' own shape is taken as it is: the host hands on the
    // size a drag of its window's edge gave it.
    const int own = meter_height_of (size);
    if (own > 0 && bounds.getWidth() >= getMinimumWidth() && bounds.getWidth() <= getMaximumWidth()
        && bounds.getHeight() >= getMinimumHeight() && bounds.getHeight() <= getMaximumHeight())
    {
        keep (own);
        return take (size);
    }

    const int meter_height = meter_height_for_drag (bounds, origin);
    keep (meter_height);
    take (window_for (meter_height));
}

void meter_constrainer::keep (int meter_height)
{
    if (kept_height != nullptr)
        *kept_height = meter_height;
    // A size taken: the fits that follow answer it, not an earlier refusal.
    forget_refusals();
}

void meter_constrainer::forget_refusals()
{
    answers = 0;
    last_kept_out = { -1, -1 };
}

void meter_constrainer::release()
{
    held_window = held_on_server = held_area = {};
    forget_refusals();
}

bool meter_constrainer::let_go() const
{
    return holding() && host_on_server && host_on_server() != held_on_server;
}

bool meter_constrainer::size_on_the_way() const
{
    if (host == nullptr || ! host_on_server)
        return false;
    // Not the size the framework read or asked for last, nor one the
    // server passes through while a request waits.
    const auto on_server = host_on_server();
    return on_server != juce::Point<int> (host->getWidth(), host->getHeight()) && ! late_report (on_server);
}

juce::Point<int> meter_constrainer::host_size_on_server() const
{
    auto* top = host.getComponent();
    if (top == nullptr)
        return {};
    // Off the desktop (a test's stand-in), what the host has is all there is.
    return server_size_of (*top).value_or (juce::Point<int> (top->getWidth(), top->getHeight()));
}

void meter_constrainer::kept_out (juce::Point<int> size)
{
    if (size != last_kept_out)
    {
        last_kept_out = size;
        answers = 0;
    }
    last_report_ms = now_ms();
}

meter_constrainer::settle meter_constrainer::fit_due (bool host_fits, bool held, juce::Point<int> room)
{
    // A held window let go at a size whose room the held meter fills (i3
    // floating a window at the size of the last fit it refused) changes no
    // bounds of the meter, so no size comes: once the window has stayed so a
    // while, the meter from before it was held. A request of the host's that
    // the window manager left unanswered (the notice bar's) fits too, but the
    // window is still held there.
    if (holding() && host_fits && newest_ms != 0)
    {
        if (newest_size != held_window && now_ms() - newest_ms >= late_ms && let_go())
        {
            release();
            let_go_ms = now_ms();
            return settle::let_go;
        }
    }
    // A drag goes on, or the window manager holds the window: nothing to ask.
    if (held || holding())
        return settle::nothing;

    const auto since_report = now_ms() - last_report_ms;
    if (host_fits)
    {
        // Fitted and left so: whatever size comes next is news.
        if (since_report >= forget_ms)
            forget_refusals();
        return settle::nothing;
    }
    // The window manager has given the window a size the framework has not
    // read yet (a restore): its report is on the way. A fit asked now would
    // go out with the window's old position and size it round the old meter.
    // A window manager that drops a request unanswered is not waited for long.
    if (! size_on_the_way())
        on_the_way_since = 0;
    else if (on_the_way_since == 0)
        on_the_way_since = juce::jmax (1u, now_ms());
    if (on_the_way_since != 0 && now_ms() - on_the_way_since < late_ms)
        return settle::nothing;

    if (answers < 2 && (answers == 0 || since_report >= quiet_ms))
    {
        ++answers;
        last_report_ms = now_ms();
        return settle::fit;
    }
    if (answers == 2 && since_report >= quiet_ms && host != nullptr)
    {
        // A window manager sizing the window on its own (its keyboard resize)
        // may answer fits with its size until it is done: ask again meanwhile.
        if (now_ms() - last_given_ms < given_settle_ms)
        {
            last_report_ms = now_ms();
            return settle::fit;
        }
        held_window = { host->getWidth(), host->getHeight() };
        held_on_server = host_on_server ? host_on_server() : held_window;
        held_area = room;
        // The sizes given just before were the window manager's, not the user's.
        if (height_before_given > 0)
            keep (height_before_given);
        height_before_given = -1;
        return settle::hold;
    }
    return settle::nothing;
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
