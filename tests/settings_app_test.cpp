// The settings window in the real standalone app under Xvfb with openbox,
// driven with real pointer events (xdotool) and read from screenshots.

#include "dial_reference.h"
#include "gl_harness.h"
#include "settings_ink.h"
#include "sorvel.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PEXAL_APP_PATH
 #error "PEXAL_APP_PATH must name the standalone app"
#endif

using namespace settings_ink;

namespace
{
    constexpr int rate = 48000;

    juce::String sh (const juce::String& command)
    {
        juce::ChildProcess p;
        if (! p.start (juce::StringArray { "sh", "-c", "DISPLAY=" + gl_test::display_name() + " " + command }))
            return {};
        auto out = p.readAllProcessOutput();
        p.waitForProcessToFinish (10000);
        return out;
    }

    bool eventually (int timeout_ms, const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (100);
        }
        return true;
    }

    // A program in a process group of its own, logging to a file, ended with the object.
    class process
    {
    public:
        process (const std::vector<std::string>& args, const std::vector<std::string>& env, const juce::File& log)
        {
            std::vector<std::string> strings;
            for (char** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                const auto key = entry.substr (0, entry.find ('=') + 1);
                bool replaced = false;
                for (const auto& x : env)
                    replaced = replaced || x.compare (0, key.size(), key) == 0;
                if (! replaced)
                    strings.push_back (entry);
            }
            strings.insert (strings.end(), env.begin(), env.end());

            std::vector<char*> argv, envp;
            for (const auto& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);
            for (const auto& e : strings)
                envp.push_back (const_cast<char*> (e.c_str()));
            envp.push_back (nullptr);

            const auto log_path = log.getFullPathName().toStdString();
            const pid_t parent = getpid();
            pid = fork();
            if (pid == 0)
            {
                prctl (PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit (126);
                setpgid (0, 0);
                const int fd = open (log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                if (fd >= 0)
                {
                    dup2 (fd, 1);
                    dup2 (fd, 2);
                }
                execvpe (argv[0], argv.data(), envp.data());
                _exit (127);
            }
        }

        ~process() { stop(); }

        bool running()
        {
            if (pid <= 0)
                return false;
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                pid = -1;
            return pid > 0;
        }

        bool wait_exit (int timeout_ms)
        {
            return eventually (timeout_ms, [this] { return ! running(); });
        }

        void stop()
        {
            if (pid <= 0)
                return;
            kill (-pid, SIGTERM);
            if (! wait_exit (3000) && pid > 0)
            {
                kill (-pid, SIGKILL);
                waitpid (pid, nullptr, 0);
                pid = -1;
            }
        }

    private:
        pid_t pid = -1;
    };

    // JACK keeps a machine-wide table of eight server slots in shared memory and
    // frees a dead server's slot only when a server of the same name starts.
    // Servers of ended test runs (killed, or named after their pid) would fill
    // it for good: clear the slots of servers whose process is gone.
    void reclaim_dead_jack_servers()
    {
        constexpr int first_slot = 24, slot_size = 264, slots = 8;
        const int fd = open ("/dev/shm/jack-shm-registry", O_RDWR);
        if (fd < 0)
            return;
        juce::uint32 header[5] {};
        // Only a table laid out as this JACK lays it out: magic "JACK", slots ending at the header's length.
        if (pread (fd, header, sizeof (header), 0) == (ssize_t) sizeof (header)
            && header[0] == 0x4a41434bu && header[4] == (juce::uint32) (first_slot + slots * slot_size))
        {
            for (int i = 0; i < slots; ++i)
            {
                pid_t owner = 0;
                const off_t at = first_slot + i * slot_size;
                if (pread (fd, &owner, sizeof (owner), at) == (ssize_t) sizeof (owner)
                    && owner > 0 && kill (owner, 0) != 0 && errno == ESRCH)
                {
                    const std::vector<char> zeros ((size_t) slot_size, 0);
                    juce::ignoreUnused (pwrite (fd, zeros.data(), zeros.size(), at));
                }
            }
        }
        close (fd);
    }

    // A window's content rectangle on the screen (xdotool's own report is off
    // by the window manager's frame).
    juce::Rectangle<int> geometry (const juce::String& id)
    {
        const auto lines = juce::StringArray::fromLines (sh ("xwininfo -id " + id));
        auto value = [&] (const char* key)
        {
            for (const auto& l : lines)
                if (l.trim().startsWith (key))
                    return l.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
            return -1;
        };
        return { value ("Absolute upper-left X"), value ("Absolute upper-left Y"), value ("Width"), value ("Height") };
    }

    juce::String find_window (const juce::String& title)
    {
        return sh ("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").trim().upToFirstOccurrenceOf ("\n", false, false);
    }

    void pointer_to (juce::Point<int> p) { sh ("xdotool mousemove --sync " + juce::String (p.x) + " " + juce::String (p.y)); }

    void click_at (juce::Point<int> p)
    {
        pointer_to (p + juce::Point<int> (1, 0));
        pointer_to (p);
        sh ("xdotool click 1");
    }

    // Press, move in small steps by (dx, dy), release.
    void drag_by (juce::Point<int> from, int dx, int dy)
    {
        pointer_to (from + juce::Point<int> (1, 0));
        pointer_to (from);
        sh ("xdotool mousedown 1");
        juce::Thread::sleep (100);
        const int steps = 10;
        for (int i = 0; i < steps; ++i)
        {
            sh ("xdotool mousemove_relative --sync -- " + juce::String (dx / steps) + " " + juce::String (dy / steps));
            juce::Thread::sleep (30);
        }
        sh ("xdotool mouseup 1");
    }

    struct app_settings : ::testing::Test
    {
        app_settings()
        {
            home = juce::File::createTempFile ("pexal-settings-e2e");
            home.createDirectory();
            bin = home.getChildFile ("bin");
            bin.createDirectory();
            opened = home.getChildFile ("opened.txt");
            // Stands in for the desktop's browser and writes down what it was asked to open.
            const auto opener = bin.getChildFile ("xdg-open");
            opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > " + opened.getFullPathName().quoted() + "\n", false, false, "\n");
            opener.setExecutePermission (true);
            shots = juce::File::getCurrentWorkingDirectory().getChildFile ("settings_app_test_shots");
            shots.createDirectory();
            atlas = cool_debug_font().atlas_image;
        }

        ~app_settings() override
        {
            app.reset();
            jack.reset();
            home.deleteRecursively();
        }

        std::vector<std::string> env() const
        {
            return { "HOME=" + home.getFullPathName().toStdString(),
                     "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
                     "DISPLAY=" + gl_test::display_name().toStdString(),
                     "PATH=" + bin.getFullPathName().toStdString() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin").toStdString(),
                     "JACK_DEFAULT_SERVER=" + jack_name.toStdString(),
                     "JACK_NO_START_SERVER=1" };
        }

        // Audio from silence: a null device, nothing paced.
        void quiet_audio()
        {
            home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type plug; slave.pcm \"null\" }\n");
        }

        // Audio from a 1 kHz sine at `rms_db` dBFS, paced in real time by a JACK dummy clock.
        bool sine_audio (double rms_db, double seconds)
        {
            const auto signal = home.getChildFile ("in.raw");
            juce::MemoryBlock data;
            const double amplitude = std::pow (10.0, rms_db / 20.0) * std::sqrt (2.0);
            for (int n = 0; n < (int) (seconds * rate); ++n)
            {
                const auto v = (juce::int16) std::lround (amplitude * 32767.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate));
                data.append (&v, 2);
                data.append (&v, 2);
            }
            signal.replaceWithData (data.getData(), data.getSize());

            home.getChildFile (".asoundrc").replaceWithText (juce::String (R"(
pcm.tjack { type jack
  playback_ports { 0 system:playback_1 1 system:playback_2 }
  capture_ports  { 0 system:capture_1  1 system:capture_2 } }
pcm.tjackplug { type plug; slave.pcm "tjack" }
pcm.tfilein { type file; slave.pcm "tjackplug"; file "/dev/null"; infile "INFILE"; format "raw" }
pcm.tin  { type plug; slave { pcm "tfilein"; format S16_LE; rate 48000; channels 2 } }
pcm.tout { type plug; slave.pcm "tjack" }
pcm.!default { type asym; capture.pcm "tin"; playback.pcm "tout"
  hint { show on; description "Test file input" } }
)").replace ("INFILE", signal.getFullPathName()), false, false, "\n");
            home.getChildFile (".config").createDirectory();
            host_settings().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Test file input"
                 audioInputDeviceName="Test file input" audioDeviceRate="48000.0"
                 audioDeviceBufferSize="512" audioDeviceInChans="11" audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)", false, false, "\n");

            reclaim_dead_jack_servers();
            jack = std::make_unique<process> (std::vector<std::string> { "jackd", "-n", jack_name.toStdString(), "--no-realtime",
                                                                         "-d", "dummy", "-r", "48000", "-p", "512", "-w", "10667", "-C", "2", "-P", "2" },
                                              env(), home.getChildFile ("jackd.log"));
            const auto waited = sh ("JACK_NO_START_SERVER=1 jack_wait -s " + jack_name + " -w -t 10 2>&1");
            return jack->running() && waited.contains ("running");
        }

        juce::File host_settings() const { return home.getChildFile (".config/Pexal.settings"); }
        juce::File user_settings() const { return home.getChildFile (".config/Pexal/Pexal.settings"); }

        // Starts the app and waits for its main window; returns the window's id.
        juce::String start_app()
        {
            app = std::make_unique<process> (std::vector<std::string> { PEXAL_APP_PATH }, env(), home.getChildFile ("app.log"));
            juce::String id;
            eventually (30000, [&] { id = find_window ("Pexal"); return id.isNotEmpty() || ! app->running(); });
            // The meter window's first ticks and frames.
            juce::Thread::sleep (1500);
            return id;
        }

        void quit_app (const juce::String& main_window)
        {
            sh ("wmctrl -i -c " + main_window);
            EXPECT_TRUE (app->wait_exit (20000)) << "closing the main window did not quit the app";
            app.reset();
        }

        // The meter's dials: the lower part of the main window, above the 21-pixel strip.
        juce::Point<int> meter_point (const juce::String& main_window)
        {
            const auto g = geometry (main_window);
            return { g.getCentreX(), g.getBottom() - 120 };
        }

        juce::String wait_for_settings_window()
        {
            juce::String id;
            eventually (10000, [&] { id = find_window ("Pexal Settings"); return id.isNotEmpty(); });
            // Its first frame must be drawn before a press counts.
            juce::Thread::sleep (700);
            return id;
        }

        juce::Image shot (juce::Rectangle<int> area, const juce::String& name)
        {
            const auto image = gl_test::screenshot (area);
            if (image.isValid())
            {
                auto f = shots.getChildFile (name + ".png");
                f.deleteFile();
                juce::FileOutputStream out (f);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
            return image;
        }

        // Whether row r of the settings window reads `text` (fill: its bar's filled fraction).
        bool row_reads (const juce::String& settings_window, int r, const juce::String& text, float fill)
        {
            const auto area = geometry (settings_window);
            // Away from every row, so none is thickened.
            pointer_to (area.getPosition() + juce::Point<int> (4, 150));
            juce::Thread::sleep (200);
            const auto image = shot (area, "row" + juce::String (r) + "-" + text.trim().replaceCharacters (": ", "__"));
            if (! image.isValid() || image.getWidth() != 200)
                return false;
            return read_row (image, r, text.length() - 1, fill, 200) == without_first_cell (expected_ink (atlas, text));
        }

        juce::String log() const { return home.getChildFile ("app.log").loadFileAsString().getLastCharacters (3000); }

        juce::File home, bin, opened, shots;
        juce::Image atlas;
        // Unique among running tests, and reused: one slot per display in JACK's table.
        juce::String jack_name { "pexal-settings-e2e" + gl_test::display_name().removeCharacters (":") };
        std::unique_ptr<process> jack;
        std::unique_ptr<process> app;
    };

    // The needle's angle in a screenshot of the meter's dial area (mono, 505 x 300).
    double needle_angle (const juce::Image& dial)
    {
        const dial_reference::view v { { 0, 0, 505, 300 } };
        return dial_reference::needle (dial, v, v.dial, dial_reference::mono_column, 1.0f, 0.0f, v.pivot (0.5f, 0.04f)).angle;
    }

    // Where the dial area lies within the main window: at its bottom, a border
    // inside it, found where the screen best matches the bare face's top band.
    juce::Rectangle<int> locate_dial (const juce::Rectangle<int>& window)
    {
        const int border = (window.getWidth() - 505) / 2;
        const juce::Rectangle<int> guess { window.getX() + border, window.getBottom() - border - 321, 505, 300 };
        constexpr int slack = 10;
        const auto image = gl_test::screenshot (guess.expanded (slack));
        if (! image.isValid())
            return {};
        const dial_reference::view local { { slack, slack, 505, 300 } };
        const auto band = local.part (0.05f, 0.03f, 0.8f, 0.15f);
        float best = 1e9f;
        juce::Point<int> best_shift;
        for (int dy = -slack; dy <= slack; ++dy)
            for (int dx = -slack; dx <= slack; ++dx)
            {
                float sum = 0;
                int n = 0;
                for (int y = band.getY(); y < band.getBottom(); y += 2)
                    for (int x = band.getX(); x < band.getRight(); x += 2, ++n)
                    {
                        const auto q = local.quad (x, y);
                        sum += dial_reference::distance (dial_reference::face (dial_reference::mono_column, q.x, q.y, 0.0f),
                                                         dial_reference::pixel (image, x + dx, y + dy));
                    }
                if (sum / (float) n < best)
                {
                    best = sum / (float) n;
                    best_shift = { dx, dy };
                }
            }
        return best < 6.0f ? guess + best_shift : juce::Rectangle<int>();
    }
}

TEST_F (app_settings, a_click_opens_it_and_a_nominal_drag_moves_label_and_needle)
{
    // 6 dB under the default nominal level: the needle stands straight up.
    ASSERT_TRUE (sine_audio (-24.0, 120.0)) << home.getChildFile ("jackd.log").loadFileAsString();
    const auto main_window = start_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << log();

    click_at (meter_point (main_window));
    const auto settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << "no settings window; " << log();
    ASSERT_EQ (geometry (settings).getWidth(), 200);
    ASSERT_EQ (geometry (settings).getHeight(), 174);
    EXPECT_TRUE (row_reads (settings, 0, " Nominal: -18dB", 1.0f / 3.0f));

    // Out of the meter's way, so the needle can be seen.
    const auto meter_area = geometry (main_window);
    sh ("xdotool windowmove " + settings + " " + juce::String (meter_area.getRight() + 30) + " 300");
    ASSERT_TRUE (eventually (5000, [&] { return geometry (settings).getX() >= meter_area.getRight(); }));
    const auto dial = locate_dial (meter_area);
    ASSERT_FALSE (dial.isEmpty()) << "dial not found";
    auto angle_now = [&] { return needle_angle (gl_test::screenshot (dial)); };
    EXPECT_TRUE (eventually (15000, [&] { return std::abs (angle_now()) < 0.05; })) << angle_now();

    // 80 pixels down takes 0.4 of the range off: the nominal level drops to -24 dB,
    // the level of the signal, so the needle goes to the end of its travel.
    const auto area = geometry (settings);
    drag_by (area.getPosition() + juce::Point<int> (180, 12), 0, 80);
    EXPECT_TRUE (eventually (5000, [&] { return row_reads (settings, 0, " Nominal: -24dB", 0.0f); })) << log();
    EXPECT_TRUE (eventually (15000, [&] { return std::abs (angle_now() - 0.735) < 0.05; })) << angle_now();

    // The credits image opens the maker's page in the desktop's browser.
    click_at (area.getPosition() + juce::Point<int> (100, 150));
    EXPECT_TRUE (eventually (10000, [&] { return opened.existsAsFile() && opened.getSize() > 0; }));
    EXPECT_EQ (opened.loadFileAsString(), "https://pexal.example/");

    // Another click on the meter closes it.
    click_at (meter_point (main_window));
    EXPECT_TRUE (eventually (5000, [&] { return find_window ("Pexal Settings").isEmpty(); }));
}

TEST_F (app_settings, saved_defaults_and_the_open_window_carry_over_to_the_next_start)
{
    quiet_audio();
    auto main_window = start_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << log();
    click_at (meter_point (main_window));
    auto settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << log();

    // Nominal 60 pixels up: -18 + 0.3 x 18 = -12.6, shown as -13; rise speed two wheel steps up.
    auto area = geometry (settings);
    drag_by (area.getPosition() + juce::Point<int> (180, 12), 0, -60);
    pointer_to (area.getPosition() + juce::Point<int> (180, 36));
    sh ("xdotool click 4 && sleep 0.1 && xdotool click 4");
    EXPECT_TRUE (eventually (5000, [&] { return row_reads (settings, 0, " Nominal: -13dB", 11.0f / 18.0f); }));
    EXPECT_TRUE (eventually (5000, [&] { return row_reads (settings, 1, " Rise speed: 5", 4.0f / 9.0f); }));
    click_at (area.getPosition() + juce::Point<int> (100, 108));

    // Moved by the user, then the app is closed with the window open.
    juce::Thread::sleep (500);
    sh ("xdotool windowmove " + settings + " 900 500");
    ASSERT_TRUE (eventually (5000, [&] { return geometry (settings).getPosition() != area.getPosition(); }));
    juce::Thread::sleep (300);
    const auto left_at = geometry (settings).getPosition();
    quit_app (main_window);

    const auto user = juce::parseXML (user_settings());
    ASSERT_NE (user, nullptr) << "no per-user settings file";
    const struct { const char* key; double value; } saved[] = { { "nominal", -13 }, { "damping", 5 }, { "decay", 5 }, { "stereo", 0 } };
    for (const auto& s : saved)
    {
        bool found = false;
        for (auto* v : user->getChildWithTagNameIterator ("VALUE"))
            found = found || (v->getStringAttribute ("name") == s.key && v->getDoubleAttribute ("val") == s.value);
        EXPECT_TRUE (found) << s.key;
    }

    // With the host's saved state: the window opens again by itself, where it was left.
    main_window = start_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << log();
    settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << "the settings window did not reopen; " << log();
    juce::Thread::sleep (500);
    EXPECT_EQ (geometry (settings).getPosition(), left_at);
    quit_app (main_window);

    // Without it: the meter starts from the saved defaults.
    ASSERT_TRUE (host_settings().deleteFile());
    main_window = start_app();
    ASSERT_TRUE (main_window.isNotEmpty()) << log();
    EXPECT_TRUE (find_window ("Pexal Settings").isEmpty());
    click_at (meter_point (main_window));
    settings = wait_for_settings_window();
    ASSERT_TRUE (settings.isNotEmpty()) << log();
    EXPECT_TRUE (row_reads (settings, 0, " Nominal: -13dB", 11.0f / 18.0f));
    EXPECT_TRUE (row_reads (settings, 1, " Rise speed: 5", 4.0f / 9.0f));
    quit_app (main_window);
}
