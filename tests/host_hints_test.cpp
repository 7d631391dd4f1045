// The size hints the host's window gives the window manager while it resizes,
// seen at the framework's own Xlib calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

// After the test framework: Xlib's macros would clash with its names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gl_harness.h"
#include "native_window.h"
#include "processor.h"
#include "test_support.h"

namespace
{
    // Every size-hint write the X server gets: whether it fixed the
    // window's size, and the least and largest sizes it stated.
    struct hints_write
    {
        ::Window id;
        bool fixed;
        std::optional<juce::Point<int>> least, largest;
    };
    std::vector<hints_write> writes;
    juce::X11Symbols::XSetWMNormalHints write_to_server = nullptr;

    void record (::Display* display, ::Window id, XSizeHints* hints)
    {
        hints_write w { id, hints != nullptr && pins_size (*hints), {}, {} };
        if (hints != nullptr && (hints->flags & PMinSize) != 0)
            w.least = juce::Point<int> (hints->min_width, hints->min_height);
        if (hints != nullptr && (hints->flags & PMaxSize) != 0)
            w.largest = juce::Point<int> (hints->max_width, hints->max_height);
        writes.push_back (w);
        write_to_server (display, id, hints);
    }
}

TEST (host_window, states_its_least_size_to_the_window_manager_and_never_a_fixed_one)
{
    // Next to the server, before the meter window comes, once the framework
    // has loaded its functions (with its connection to the server).
    juce::XWindowSystem::getInstance();
    auto* xlib = juce::X11Symbols::getInstance();
    write_to_server = xlib->xSetWMNormalHints;
    xlib->xSetWMNormalHints = record;

    user_settings_file().deleteFile();
    PexalAudioProcessor processor;
    {
        // Like the standalone host's, a window that draws its own title bar,
        // resized round the meter as the meter changes, and by the host itself
        // as its notice bar comes: a maximised window would lose its state.
        juce::DocumentWindow host ("host", juce::Colours::black, juce::DocumentWindow::closeButton);
        host.setContentOwned (processor.createEditor(), true);
        host.setVisible (true);
        const auto id = (::Window) host.getPeer()->getNativeHandle();
        // The meter window's first tick states the least size (the
        // framework's own first writes pin the size).
        EXPECT_TRUE (gl_test::pump_until ([&]
        {
            return std::any_of (writes.begin(), writes.end(), [&] (const hints_write& w) { return w.id == id && w.least && ! w.fixed; });
        }, 5000)) << "no least size stated";

        writes.clear();
        host.getContentComponent()->setSize (host.getContentComponent()->getWidth() + 40,
                                             host.getContentComponent()->getHeight() + 30);
        host.setSize (host.getWidth(), host.getHeight() + 30);
        gl_test::pump_for (300);

        int written = 0;
        for (const auto& w : writes)
            if (w.id == id)
            {
                ++written;
                EXPECT_FALSE (w.fixed) << "the window manager was told the window cannot be resized";
                // The least size round the smallest meter (its window at least
                // 200 x 200), and no largest, which would keep maximise and
                // full screen from filling the screen.
                ASSERT_TRUE (w.least.has_value()) << "no least size stated";
                EXPECT_GE (w.least->x, 200);
                EXPECT_GE (w.least->y, 200);
                EXPECT_LE (w.least->x, host.getWidth());
                EXPECT_LE (w.least->y, host.getHeight());
                EXPECT_FALSE (w.largest.has_value()) << "a largest size stated";
            }
        EXPECT_GT (written, 0) << "no size hints written for the host's window";
    }
    xlib->xSetWMNormalHints = write_to_server;
    user_settings_file().deleteFile();
}
