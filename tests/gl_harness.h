#pragma once

// Real windows with a real OpenGL 3.2 core context in tests, on a private X server.
//
// Register a GL test in tests/CMakeLists.txt with
//     pexal_add_gl_test(my_gl_test my_gl_test.cpp)
// Its main (gl_test_main.cpp) gives the test a temporary HOME, starts Xvfb on a free
// display with GLX (Mesa's llvmpipe) and openbox, sets DISPLAY, and only then
// initialises JUCE; the test's main thread is JUCE's message thread. The servers
// stop when the tests end, and die with the test process if it crashes.
// A test can run under the tiling window manager i3 instead of openbox: see
// scoped_window_manager below.
//
// In a test:
//  - show a window (a juce::Component that attaches an OpenGLContext), then
//    gl_test::pump_until ([&] { return frames > 0; }, 5000) runs the message loop
//    until the condition holds or the time is up (returns the condition);
//    gl_test::pump_for (ms) just runs it.
//  - to read back what a frame drew, own a gl_test::frame_grabber in the window and
//    call grab() at the very end of renderOpenGL (render thread, context current);
//    from the test call request(), then wait_for_image (timeout) and look at the
//    juce::Image it returns (top row first, one pixel per drawn pixel, opaque ARGB).
//  - gl_test::screenshot (area) returns what the X server shows in that screen area
//    (ImageMagick's import of the root window; area in screen pixels).
//  - gl_test::alert_windows() lists the AlertWindows currently open, e.g. to check a
//    message box's title (getName()), text (getDescription() is "title. message")
//    and button count; gl_test::close_alert_windows() removes them again.

#include <JuceHeader.h>

#include <functional>
#include <mutex>
#include <vector>

namespace gl_test
{
    // Starts Xvfb (and openbox when asked) and points DISPLAY at it. Call before
    // JUCE opens the display, i.e. before the first window. False when it failed.
    bool start_display (bool with_window_manager);
    void stop_display();
    // Stops or resumes the window manager: a window manager that has not got
    // round to framing a new window yet, as on a loaded machine.
    void pause_window_manager (bool paused);

    // The window managers a test can run under. openbox frames, places and
    // stacks windows as a desktop does. i3 tiles: every window gets a tile at
    // once (the first one the whole 1920 x 1200 screen, less any border i3 draws),
    // but for dialogs and windows that state a fixed size (minimum size =
    // maximum size in WM_NORMAL_HINTS), which float. i3 runs with a small
    // config of its own in the test's home: no bar and no programs, so no
    // window but the test's shows up; `i3-msg` finds it through DISPLAY
    // (`i3-msg -t get_tree` tells tiles from floating windows); Alt with a
    // drag moves a floating window, with the right button resizes it.
    enum class window_manager { openbox, i3 };

    // Replaces the running window manager by `wm` and waits until it runs.
    // Windows already on the screen stay, taken on by the new one. False when
    // it did not come up.
    bool use_window_manager (window_manager wm);

    // Runs the display under another window manager for a scope, e.g. one test:
    //     const gl_test::scoped_window_manager i3 (gl_test::window_manager::i3);
    //     ASSERT_TRUE (i3.running());
    // and under openbox again once it ends, for the tests that follow.
    class scoped_window_manager
    {
    public:
        explicit scoped_window_manager (window_manager wm);
        ~scoped_window_manager();
        bool running() const { return started; }

    private:
        bool started = false;
        JUCE_DECLARE_NON_COPYABLE (scoped_window_manager)
    };

    // ":N" of the running server, or empty.
    juce::String display_name();

    bool pump_until (const std::function<bool()>& condition, int timeout_ms);
    void pump_for (int milliseconds);

    juce::Image screenshot (juce::Rectangle<int> screen_area);

    std::vector<juce::AlertWindow*> alert_windows();
    void close_alert_windows();

    // Reads back the default frame buffer at the end of a frame on request.
    class frame_grabber
    {
    public:
        // Message thread: ask for the next frame to be kept, and ask for that frame.
        void request (juce::OpenGLContext& context);
        // Message thread: pumps messages until a requested frame has been kept.
        juce::Image wait_for_image (int timeout_ms);

        // Render thread, last in renderOpenGL: keeps the frame when one was requested.
        void grab();

        // Frames drawn so far (each grab() call counts).
        int frame_count() const;

    private:
        mutable std::mutex mutex;
        bool wanted = false;
        bool ready = false;
        int frames = 0;
        juce::Image image;
    };

    // Red, green and blue of an image pixel as 0..255.
    struct rgb
    {
        int r, g, b;
    };
    rgb pixel (const juce::Image& image, int x, int y);
}
