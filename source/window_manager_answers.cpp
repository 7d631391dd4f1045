#include "window_manager_answers.h"

#include <algorithm>
#include <utility>

void window_manager_answers::start (size server_size, bool held, unsigned long first)
{
    first_serial = first;
    unanswered.clear();
    server = server_size;
    news.reset();
    stated_hold = held;
    answer.reset();
    confirming.reset();
    keyboard_grabbed = false;
    ask_again = false;
}

void window_manager_answers::asked_for (unsigned long serial, size s)
{
    unanswered.push_back ({ serial, s });
}

void window_manager_answers::granted (std::deque<request>::iterator last)
{
    answer = window_manager_report::reply { true, last->s };
    unanswered.erase (unanswered.begin(), last + 1);
}

void window_manager_answers::seen (const hold& event)
{
    if (event.serial < first_serial)
        return;
    const bool was_held = stated_hold;
    stated_hold = event.held;
    // Let go: what it refused while it held the window is past.
    if (was_held && ! stated_hold)
        answer.reset();
}

void window_manager_answers::seen (const focus& event)
{
    if (event.serial < first_serial)
        return;
    keyboard_grabbed = ! event.in && event.mode == focus_mode::grab;
    if (event.mode != focus_mode::ungrab)
        return;
    // The grab is over (its FocusOut and FocusIn both say so): what it left
    // unanswered will not be answered.
    for (auto& r : unanswered)
        if (r.serial <= event.serial && ! r.refused && ! r.overtaken)
        {
            r.overtaken = true;
            ask_again = true;
        }
}

void window_manager_answers::seen (const configure& c)
{
    if (c.serial < first_serial)
        return;
    // A request reached the server before this event was made.
    const auto before_it = [&c] (const request& r) { return r.serial <= c.serial; };

    if (! c.synthetic)
    {
        // The server's own report: the window has this size now. The window
        // manager answers requests in the order they came; the oldest one of
        // this size is granted (a refused one too: granted after all).
        const auto match = std::find_if (unanswered.begin(), unanswered.end(),
                                         [&] (const request& r) { return before_it (r) && r.s == c.s; });
        confirming.reset();
        if (match != unanswered.end())
        {
            granted (match);
            confirming = c.s;
        }
        else if (c.s != server)
        {
            news = c.s;
            for (auto& r : unanswered)
                if (before_it (r))
                    r.overtaken = true;
        }
        server = c.s;
        return;
    }

    // The window manager's word on where the window is: its answer to a
    // request it did not carry out as asked, or what it did of its own (a
    // move, a restore), which the server's report of any new size follows.
    if (std::exchange (confirming, std::nullopt) == c.s)
        return;
    const auto newest = std::find_if (unanswered.rbegin(), unanswered.rend(),
                                      [&] (const request& r) { return before_it (r) && ! r.refused; });
    if (newest == unanswered.rend())
        return;
    const auto last = std::prev (newest.base());
    if (last->s == c.s)
    {
        granted (last);
    }
    else if (! last->overtaken && c.s == server)
    {
        // Refused: the size the window has. Only the newest refused request
        // can still be granted after all.
        answer = window_manager_report::reply { false, c.s };
        last->refused = true;
        unanswered.erase (unanswered.begin(), last);
    }
}

const window_manager_answers::request* window_manager_answers::waiting() const
{
    if (unanswered.empty() || unanswered.back().refused || unanswered.back().overtaken)
        return nullptr;
    return &unanswered.back();
}

bool window_manager_answers::waiting_for (size s) const
{
    const auto* r = waiting();
    return r != nullptr && r->s == s;
}

window_manager_report window_manager_answers::take_report()
{
    window_manager_report report;
    report.size = server;
    report.news = news;
    news.reset();
    report.stated_hold = stated_hold;
    report.answer = answer;
    answer.reset();
    if (const auto* r = waiting())
        report.asked = r->s;
    report.keyboard_taken = keyboard_grabbed;
    report.ask_again = std::exchange (ask_again, false);
    return report;
}
