#pragma once

// What the end-to-end tests of the real standalone app share: its children
// (jackd, the app) that die with the test, a private home whose ALSA input is
// a test signal paced in real time by a JACK dummy clock, and finding the
// app's windows and the meter's dial on the screen.
// Runs inside a GL test (gl_harness.h): Xvfb and openbox are already up.

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

namespace e2e
{
    constexpr int rate = 48000;

    // Runs `command` with sh, DISPLAY pointing at the test's server; returns its output.
    juce::String sh (const juce::String& command);

    // Polls `condition` until it holds or the time is up.
    bool eventually (int timeout_ms, const std::function<bool()>& condition);

    // A program in a process group of its own, logging to a file (appended),
    // that dies with the test even when the test is killed, and is ended with
    // the object.
    class process
    {
    public:
        // `env`: the inherited environment with these entries set anew.
        process (const std::vector<std::string>& args, const std::vector<std::string>& env, const juce::File& log);
        ~process();

        bool running();
        bool wait_exit (int timeout_ms);
        void stop();

        // Whether it ended by returning 0 from main (false while it runs).
        bool exited_cleanly() const { return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    private:
        pid_t pid = -1;
        bool ended = false;
        int status = 0;
    };

    // One part of a test signal: a 1 kHz sine (amplitude 0 for silence).
    struct segment
    {
        double seconds;
        double amplitude;   // full scale is 1
        double right = -1;  // the right channel's, when it differs
    };

    // Amplitude of a sine whose RMS level is `db` dBFS.
    double sine_at_rms (double db);

    // Raw stereo S16_LE at `rate`, the segments one after the other.
    bool write_signal (const juce::File& file, const std::vector<segment>& segments);

    // Real pointer input on the screen. A move arrives in two steps, so that
    // the window under the pointer sees a move inside it before a press.
    void pointer_to (juce::Point<int> p);
    void click_at (juce::Point<int> p);
    // Press, move in small steps by (dx, dy), release.
    void drag_by (juce::Point<int> from, int dx, int dy);
    // Where the pointer is on the screen.
    juce::Point<int> pointer_position();

    // Chooses an item of the host's "Options" menu as a person would: once the
    // menu has opened and stood still, hover the item, then press and release
    // (a menu ignores a release in its first quarter second, and a slow app
    // sees the press late). The menu opens below the button, its first item
    // at the top, its last at the bottom.
    enum class options_item { first, last };
    void choose_in_options_menu (options_item item);

    // Opens the host's "Audio/MIDI Settings" dialog from its "Options" menu;
    // the dialog's area once it stands still, or empty when none opened.
    juce::Rectangle<int> open_audio_settings();
    // Closes it as its close button would; whether it went.
    bool close_audio_settings();

    // The first visible window titled exactly `title`, or empty.
    juce::String find_window (const juce::String& title);

    // A window's content rectangle on the screen (xdotool's own report is off
    // by the window manager's frame).
    juce::Rectangle<int> geometry (const juce::String& id);

    // Where a window of the app draws with OpenGL on the screen: the GL context
    // draws into a child window that covers exactly the editor (the meter
    // window's dials and strip, or the settings window's content). Empty when
    // the window has no such child.
    juce::Rectangle<int> content_area (const juce::String& id);

    // The meter's dial area on the screen (its content less the 21-pixel strip),
    // found anew at every call so that a window that moved or was resized is
    // never read at an old place; empty unless the content is `size` pixels.
    juce::Rectangle<int> meter_dial (juce::Point<int> size = { 505, 321 });

    // Waits until the window titled `title` shows and its content area has not
    // changed for `still_ms` (counted only while `in_place` holds for it, when
    // given); returns that area, or empty when the time is up.
    juce::Rectangle<int> settled_content (const juce::String& title, int still_ms, int timeout_ms,
                                          const std::function<bool (juce::Rectangle<int>)>& in_place = {});

    // The settings window's content once the meter window has placed it and it
    // has drawn itself: centred on the meter's content (a first opening) or with
    // its top-left at `at`, and still there for 700 ms. Empty when that does not
    // come in `timeout_ms`. A window that has only stood still may yet be placed,
    // and one not drawn yet takes no press.
    juce::Rectangle<int> placed_settings (std::optional<juce::Point<int>> at = {}, int timeout_ms = 15000);

    // The sizes the X server reports for a window (its ConfigureNotify
    // events), watched with xev from construction until sizes() is called.
    class configure_watch
    {
    public:
        configure_watch (const juce::String& window_id, const juce::File& log);
        // Stops watching; the sizes in the order they came.
        std::vector<juce::Point<int>> sizes();

    private:
        juce::File log;
        std::unique_ptr<process> xev;
    };

    // A private home for the app (HOME, its .asoundrc and settings), its JACK
    // server, the app itself and a folder for screenshots.
    struct session
    {
        // `name` names the temporary home and the screenshot folder `name`_test_shots.
        explicit session (const juce::String& name);
        ~session();

        // The children's environment: the private home, the display, the JACK server.
        std::vector<std::string> env() const;

        // The app's audio input is `signal` (raw, see write_signal), read once from
        // the moment the app opens it and paced by a JACK dummy clock started here.
        bool paced_input (const juce::File& signal);

        // The app built here, or another build of it.
        void start_app (const juce::String& path = {}, const std::vector<std::string>& more_env = {});

        juce::File host_settings() const;
        // The processor's per-user settings file; use_ui_scale writes it with
        // only this interface scale.
        juce::File user_settings() const;
        void use_ui_scale (double scale) const;
        juce::String app_log() const;   // its last few thousand characters
        juce::String jack_log() const;

        // Writes the image to the screenshot folder as `name`.png.
        void save (const juce::Image& image, const juce::String& name) const;

        juce::File home, shots;
        std::vector<std::string> extra_env;   // more for env()
        // Unique among running tests and reused: one slot per display in JACK's table.
        juce::String jack_name;
        std::unique_ptr<process> jack, app;
    };
}
