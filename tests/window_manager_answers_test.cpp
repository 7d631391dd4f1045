// The host's requests and the window manager's answers, told apart from its
// own sizes, over made-up event sequences of the kinds window managers send.
#include <gtest/gtest.h>

#include "window_manager_answers.h"

#include <variant>
#include <vector>

namespace
{
    using answers = window_manager_answers;
    using size = juce::Point<int>;

    // The host asks for a size as request `serial`.
    struct ask
    {
        // Serials order requests against events: a request and the events that follow it may share
        // a number, and a later event never carries a lower one within a row.
        unsigned long serial;
        size s;
    };
    using event = std::variant<ask, answers::configure, answers::focus, answers::hold>;

    // The last field tells the two kinds of configure apart: false for the server's, true for the
    // window manager's own word. In the rows below a word always repeats the size the window
    // already has, so it can confirm a grant or state a refusal but never brings a new size.
    answers::configure server (unsigned long serial, size s) { return { serial, s, false }; }
    answers::configure word (unsigned long serial, size s) { return { serial, s, true }; }
    // The mode matters as much as the direction: a focus_out with ungrab ends a grab, and one row
    // expects the keyboard back after it with no focus_in following.
    answers::focus focus_out (unsigned long serial, answers::focus_mode m) { return { serial, false, m }; }
    answers::focus focus_in (unsigned long serial, answers::focus_mode m) { return { serial, true, m }; }

    // All differ, so a size in a report shows where it came from. Only a and b are ever asked for;
    // own and tile always come from the window manager.
    const size start_size { 500, 350 }, a { 600, 400 }, b { 640, 420 }, own { 700, 500 }, tile { 1920, 1200 };
    using grant = window_manager_report::reply;

    // Rows fill this by position and leave off trailing flags that stay false, so a field added in
    // the middle would shift the meaning of every row after it.
    struct sequence
    {
        const char* name;
        std::vector<event> events;
        // The report after them all.
        size server;
        // Can differ from the final size: when own overtakes a request for a that is then granted,
        // server is a while news is still own.
        std::optional<size> news;
        // Only the latest answer is kept. With a and then b granted, the row expects just the
        // grant of b.
        std::optional<grant> answer;
        // The request still waiting at the end, empty once it is answered, overtaken or given up.
        std::optional<size> asked;
        bool held = false;
        bool keyboard_taken = false;
        // Set when a grab ends over an unanswered request, which then no longer counts as waiting,
        // so asked is empty in that row.
        bool ask_again = false;
    };

    void feed (answers& w, const event& e)
    {
        // A request is the host's own act and goes to asked_for; the rest are events for the
        // overloads of seen. The visitor is compiled for every alternative, so the if constexpr is
        // needed to drop the call for ask.
        if (const auto* r = std::get_if<ask> (&e))
            w.asked_for (r->serial, r->s);
        else
            std::visit ([&] (const auto& x) { if constexpr (! std::is_same_v<std::decay_t<decltype (x)>, ask>) w.seen (x); }, e);
    }
}

TEST (window_manager_answers, tells_grants_refusals_waiting_requests_and_sizes_of_its_own)
{
    using m = answers::focus_mode;
    // Serials decide the grab rows: a request at 10 inside a grab from 9 to 11 is to be asked
    // again, while one at 11 after a grab that ended at 10 keeps waiting.
    const sequence sequences[] = {
        { "a request granted: the server's size, confirmed by the window manager's word",
          { ask { 10, a }, server (10, a), word (10, a) },
          a, {}, grant { true, a }, {} },
        { "a request never answered keeps waiting",
          { ask { 10, a } },
          start_size, {}, {}, a },
        { "a request refused: the window manager states the size the window has",
          { ask { 10, a }, word (10, start_size) },
          start_size, {}, grant { false, start_size }, {} },
        { "a refused request granted after all",
          { ask { 10, a }, word (10, start_size), server (11, a) },
          a, {}, grant { true, a }, {} },
        { "a size of its own overtakes a request, and its word on it is no refusal",
          { ask { 10, a }, server (10, own), word (10, own) },
          own, own, {}, {} },
        { "an overtaken request granted after all is no news",
          { ask { 10, a }, server (10, own), word (10, own), server (12, a) },
          a, own, grant { true, a }, {} },
        { "two requests in flight, each granted and confirmed in turn",
          { ask { 10, a }, ask { 11, b }, server (11, a), word (11, a), server (11, b), word (11, b) },
          b, {}, grant { true, b }, {} },
        { "a confirmation of a grant while a newer request waits is no refusal of it",
          { ask { 10, a }, ask { 11, b }, server (11, a), word (11, a) },
          a, {}, grant { true, a }, b },
        { "a request overtaken, then answered by the window manager's word, waits no more",
          { ask { 10, a }, server (10, own), word (11, own), word (12, own) },
          own, own, {}, {} },
        { "a tile: its size is news, then every request is refused",
          { server (5, tile), word (5, tile), ask { 10, a }, word (10, tile) },
          tile, tile, grant { false, tile }, {} },
        { "the window manager's keyboard grab takes the keyboard",
          { focus_out (10, m::grab) },
          start_size, {}, {}, {}, false, true },
        { "its grab ends with the focus given back",
          { focus_out (10, m::grab), focus_out (11, m::ungrab), focus_in (11, m::ungrab) },
          start_size, {}, {}, {} },
        { "a request left unanswered while the grab held is to be asked again once it ends",
          { focus_out (9, m::grab), server (9, own), ask { 10, a }, focus_out (11, m::ungrab), focus_in (11, m::ungrab) },
          own, own, {}, {}, false, false, true },
        { "a request answered during the grab is not asked again",
          { focus_out (9, m::grab), ask { 10, a }, server (10, a), focus_out (11, m::ungrab) },
          a, {}, grant { true, a }, {} },
        { "a request sent after the grab ended is not given up",
          { focus_out (9, m::grab), focus_out (10, m::ungrab), ask { 11, a } },
          start_size, {}, {}, a },
        { "a hold stated",
          { answers::hold { 10, true }, server (10, tile), ask { 11, a }, word (11, tile) },
          tile, tile, grant { false, tile }, {}, true },
        { "a hold cleared: what it refused while it held the window is past",
          { answers::hold { 10, true }, ask { 11, a }, word (11, start_size), answers::hold { 12, false } },
          start_size, {}, {}, {} },
        { "events older than the watch are past",
          { server (3, own), focus_out (3, m::grab), answers::hold { 3, true } },
          start_size, {}, {}, {} },
    };

    for (const auto& s : sequences)
    {
        SCOPED_TRACE (s.name);
        // A fresh object for each row, so no request, grab or hold carries over into the next.
        answers w;
        // The watch starts at serial 5. Events at 3 must be ignored, while the tile row's event at
        // 5 must already count.
        w.start (start_size, false, 5);
        for (const auto& e : s.events)
            feed (w, e);
        // Taken once, after the last event, so news and answers from the whole row are gathered in
        // it. Taking it must leave a waiting request in place, since waiting_for is asked
        // afterwards.
        const auto report = w.take_report();
        EXPECT_EQ (report.size, s.server);
        EXPECT_EQ (report.news, s.news);
        // Presence is compared first, because the block below is skipped when either side is empty
        // and would let a missing or unexpected answer pass.
        EXPECT_EQ (report.answer.has_value(), s.answer.has_value());
        if (report.answer && s.answer)
        {
            EXPECT_EQ (report.answer->granted, s.answer->granted);
            EXPECT_EQ (report.answer->size, s.answer->size);
        }
        EXPECT_EQ (report.asked, s.asked);
        EXPECT_EQ (report.stated_hold, s.held);
        EXPECT_EQ (report.keyboard_taken, s.keyboard_taken);
        EXPECT_EQ (report.ask_again, s.ask_again);
        // The watch asks again for a size unless that request still waits.
        for (const auto candidate : { a, b })
            EXPECT_EQ (w.waiting_for (candidate), s.asked == candidate) << candidate.toString();
    }
}
