// The size hints the host's window gives the window manager while it resizes,
// seen at the framework's own Xlib calls.
#include <gtest/gtest.h>

#include <vector>

// After the test framework: Xlib's macros would clash with its names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gl_harness.h"
#include "native_window.h"
#include "processor.h"
#include "test_support.h"

namespace
{
    // Every size-hint write the X server gets, and whether it fixed the window's size.
    struct hints_write
    {
        ::Window id;
        bool fixed;
    };
    std::vector<hints_write> writes;
    juce::X11Symbols::XSetWMNormalHints write_to_server = nullptr;

    void record (::Display* display, ::Window id, XSizeHints* hints)
    {
        writes.push_back ({ id, hints != nullptr && pins_size (*hints) });
        write_to_server (display, id, hints);
    }
}

TEST (host_window, is_never_shown_to_the_window_manager_as_one_of_fixed_size)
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
        gl_test::pump_for (300);
        const auto id = (::Window) host.getPeer()->getNativeHandle();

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
            }
        EXPECT_GT (written, 0) << "no size hints written for the host's window";
    }
    xlib->xSetWMNormalHints = write_to_server;
    user_settings_file().deleteFile();
}
