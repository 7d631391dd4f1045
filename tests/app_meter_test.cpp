// The whole app, end to end: the standalone Pexal under Xvfb with openbox,
// audio coming in through ALSA from a test signal paced in real time by a
// JACK server on the dummy driver. The needle and the clip lamp are judged
// from screenshots of the real window.
#include "dial_reference.h"
#include "gl_harness.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace dial_reference;

namespace
{
    constexpr int rate = 48000;
    constexpr double pi = 3.14159265358979323846;

    // A child process in a group of its own that dies with this test, even
    // when the test crashes, and is ended when the object goes.
    class spawned
    {
    public:
        spawned (const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                 const juce::File& log)
        {
            // The inherited environment less what `extra_env` sets anew.
            std::vector<std::string> env_strings;
            for (char** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                const auto key = entry.substr (0, entry.find ('=') + 1);
                bool replaced = false;
                for (const auto& x : extra_env)
                    replaced = replaced || x.compare (0, key.size(), key) == 0;
                if (! replaced)
                    env_strings.push_back (entry);
            }
            for (const auto& e : extra_env)
                env_strings.push_back (e);

            std::vector<char*> argv, envp;
            for (const auto& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);
            for (const auto& e : env_strings)
                envp.push_back (const_cast<char*> (e.c_str()));
            envp.push_back (nullptr);

            const auto path = find_program (args.front());
            const auto log_path = log.getFullPathName().toStdString();
            const pid_t parent = getpid();

            pid = fork();
            if (pid == 0)
            {
                // Only async-signal-safe calls between fork and exec.
                prctl (PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit (126);
                setpgid (0, 0);
                const int fd = open (log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0)
                {
                    dup2 (fd, 1);
                    dup2 (fd, 2);
                }
                execve (path.c_str(), argv.data(), envp.data());
                _exit (127);
            }
        }

        ~spawned() { stop(); }

        bool running()
        {
            if (pid <= 0)
                return false;
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return false;
            }
            return true;
        }

        void stop()
        {
            if (pid <= 0)
                return;
            kill (-pid, SIGTERM);
            for (int i = 0; i < 60 && running(); ++i)
                usleep (50 * 1000);
            if (pid > 0)
            {
                kill (-pid, SIGKILL);
                waitpid (pid, nullptr, 0);
                pid = -1;
            }
        }

    private:
        static std::string find_program (const std::string& name)
        {
            if (name.find ('/') != std::string::npos)
                return name;
            const auto paths = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", "");
            for (const auto& dir : paths)
            {
                const auto f = juce::File (dir).getChildFile (name);
                if (f.existsAsFile())
                    return f.getFullPathName().toStdString();
            }
            return name;
        }

        pid_t pid = -1;
    };

    juce::String run (const juce::String& command)
    {
        juce::ChildProcess p;
        if (! p.start (juce::StringArray { "sh", "-c", command }))
            return {};
        auto out = p.readAllProcessOutput();
        p.waitForProcessToFinish (5000);
        return out;
    }

    // One segment of the test signal: a 1 kHz sine (amplitude 0 for silence).
    struct segment
    {
        double seconds;
        double amplitude;   // full scale is 1
    };

    void write_signal (const juce::File& file, const std::vector<segment>& segments)
    {
        juce::MemoryBlock data;
        juce::int64 n = 0;
        for (const auto& s : segments)
        {
            const auto frames = (juce::int64) (s.seconds * rate);
            for (juce::int64 i = 0; i < frames; ++i, ++n)
            {
                // 48 samples a period: every block sees whole periods but for a sliver.
                const double x = s.amplitude * std::sin (2.0 * pi * 1000.0 * (double) n / rate);
                const auto v = (juce::int16) juce::jlimit (-32768.0, 32767.0, std::round (x * 32767.0));
                data.append (&v, 2);
                data.append (&v, 2);
            }
        }
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    }

    // Amplitude of a sine whose RMS level is `db` dBFS.
    double sine_at_rms (double db) { return std::pow (10.0, db / 20.0) * std::sqrt (2.0); }

    struct app_meter : ::testing::Test
    {
        app_meter()
        {
            home = juce::File::createTempFile ("pexal-e2e");
            home.createDirectory();
            shots = juce::File::getCurrentWorkingDirectory().getChildFile ("app_meter_test_shots");
            shots.deleteRecursively();
            shots.createDirectory();
        }

        ~app_meter() override
        {
            app.reset();
            jack.reset();
            home.deleteRecursively();
        }

        void write_home (const juce::File& signal)
        {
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
)").replace ("INFILE", signal.getFullPathName()));

            // The host's own settings: the test device, input not muted.
            home.getChildFile (".config").createDirectory();
            home.getChildFile (".config/Pexal.settings").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Test file input"
                 audioInputDeviceName="Test file input" audioDeviceRate="48000.0"
                 audioDeviceBufferSize="512" audioDeviceInChans="11" audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)");
        }

        std::vector<std::string> env() const
        {
            return { "HOME=" + home.getFullPathName().toStdString(),
                     "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
                     "DISPLAY=" + gl_test::display_name().toStdString(),
                     "JACK_DEFAULT_SERVER=" + jack_name.toStdString(),
                     "JACK_NO_START_SERVER=1" };
        }

        bool start_jack()
        {
            jack = std::make_unique<spawned> (std::vector<std::string> { "jackd", "-n", jack_name.toStdString(), "--no-realtime",
                                                                         "-d", "dummy", "-r", "48000", "-p", "512", "-w", "10667", "-C", "2", "-P", "2" },
                                              env(), home.getChildFile ("jackd.log"));
            const auto waited = run ("JACK_NO_START_SERVER=1 jack_wait -s " + jack_name + " -w -t 10 2>&1");
            return jack->running() && waited.contains ("running");
        }

        // Finds the app's window and, within it, the meter's dial area on screen.
        bool find_dial()
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;
            while (juce::Time::getMillisecondCounter() < deadline)
            {
                if (! app->running())
                    return false;
                const auto id = run ("DISPLAY=" + gl_test::display_name() + " xdotool search --onlyvisible --name '^Pexal$' 2>/dev/null")
                                    .trim().upToFirstOccurrenceOf ("\n", false, false);
                if (id.isNotEmpty())
                {
                    const auto geo = juce::StringArray::fromLines (run ("DISPLAY=" + gl_test::display_name() + " xdotool getwindowgeometry --shell " + id));
                    auto value = [&] (const char* key)
                    {
                        for (const auto& l : geo)
                            if (l.startsWith (juce::String (key) + "="))
                                return l.fromFirstOccurrenceOf ("=", false, false).getIntValue();
                        return -1;
                    };
                    const juce::Rectangle<int> window { value ("X"), value ("Y"), value ("WIDTH"), value ("HEIGHT") };
                    if (window.getWidth() >= 505 && locate_dial (window))
                        return true;
                }
                juce::Thread::sleep (300);
            }
            return false;
        }

        // The editor sits at the bottom of the host's window, a border inside
        // it; the exact spot is where the screen best matches the bare face.
        bool locate_dial (juce::Rectangle<int> window)
        {
            const int border = (window.getWidth() - 505) / 2;
            const juce::Rectangle<int> guess { window.getX() + border, window.getBottom() - border - 321, 505, 300 };
            constexpr int slack = 10;
            const auto area = guess.expanded (slack);
            const auto shot = gl_test::screenshot (area);
            if (! shot.isValid())
                return false;

            // The scale's top band, left of the lamp and above any needle.
            const view local { { slack, slack, 505, 300 } };
            const auto band = local.part (0.05f, 0.03f, 0.8f, 0.15f);
            std::vector<colour> expected;
            for (int y = band.getY(); y < band.getBottom(); ++y)
                for (int x = band.getX(); x < band.getRight(); ++x)
                {
                    const auto q = local.quad (x, y);
                    expected.push_back (face (mono_column, q.x, q.y, 0.0f));
                }

            float best = 1e9f;
            juce::Point<int> best_shift;
            for (int dy = -slack; dy <= slack; ++dy)
                for (int dx = -slack; dx <= slack; ++dx)
                {
                    float sum = 0;
                    size_t i = 0;
                    for (int y = band.getY(); y < band.getBottom(); ++y)
                        for (int x = band.getX(); x < band.getRight(); ++x, ++i)
                            sum += distance (expected[i], pixel (shot, x + dx, y + dy));
                    const float mean = sum / (float) expected.size();
                    if (mean < best)
                    {
                        best = mean;
                        best_shift = { dx, dy };
                    }
                }
            if (best > 4.0f)
                return false;
            dial = guess + best_shift;
            return true;
        }

        juce::Image capture()
        {
            return gl_test::screenshot (dial.withHeight (321));
        }

        struct reading
        {
            double angle = 999;
            double weight = 0;
            float lamp_to_lit = 999;
            float lamp_to_dark = 999;
            juce::Image image;
        };

        reading read()
        {
            reading r;
            r.image = capture();
            if (! r.image.isValid())
                return r;
            const view v { { 0, 0, 505, 300 } };
            const auto n = needle (r.image, v, v.dial, mono_column, 1.0f, 0.0f, v.pivot (0.5f, 0.04f));
            r.angle = n.angle;
            r.weight = n.weight;
            const auto lamp = v.part (0.86f, 0.03f, 0.98f, 0.2f);
            r.lamp_to_lit = compare (r.image, v, lamp, [] (juce::Point<float> q) { return face (mono_column, q.x, q.y, 1.0f); }).mean;
            r.lamp_to_dark = compare (r.image, v, lamp, [] (juce::Point<float> q) { return face (mono_column, q.x, q.y, 0.0f); }).mean;
            return r;
        }

        // Polls the window until `state` holds; keeps the last screenshot.
        bool wait_for (const char* name, int timeout_ms, const std::function<bool (const reading&)>& state)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
            reading r;
            while (juce::Time::getMillisecondCounter() < deadline && app->running())
            {
                r = read();
                if (state (r))
                {
                    save (r.image, name);
                    return true;
                }
                juce::Thread::sleep (200);
            }
            save (r.image, juce::String (name) + "-failed");
            ADD_FAILURE() << name << ": last needle angle " << r.angle << " (weight " << r.weight
                          << "), lamp off lit " << r.lamp_to_lit << " / off dark " << r.lamp_to_dark
                          << "; app log:\n" << home.getChildFile ("app.log").loadFileAsString().getLastCharacters (2000);
            return false;
        }

        void save (const juce::Image& img, const juce::String& name)
        {
            if (! img.isValid())
                return;
            auto f = shots.getChildFile (name + ".png");
            f.deleteFile();
            juce::FileOutputStream out (f);
            juce::PNGImageFormat().writeImageToStream (img, out);
        }

        juce::File home;
        juce::File shots;
        juce::String jack_name { "pexal-e2e-" + juce::String (getpid()) };
        std::unique_ptr<spawned> jack;
        std::unique_ptr<spawned> app;
        juce::Rectangle<int> dial;
    };
}

TEST_F (app_meter, needle_and_lamp_follow_real_alsa_input)
{
    const auto signal = home.getChildFile ("in.raw");
    // Read once from the moment the app opens the device; each part lasts long
    // enough to be seen whatever the start-up time.
    write_signal (signal, {
        { 15.0, sine_at_rms (-18.0) },   // the nominal level: end of travel
        { 15.0, sine_at_rms (-24.0) },   // 6 dB under: straight up
        { 10.0, 1.0 },                   // full-scale peaks: clip
        { 60.0, 0.0 },                   // silence: rest
    });
    write_home (signal);
    ASSERT_TRUE (start_jack()) << home.getChildFile ("jackd.log").loadFileAsString();

    app = std::make_unique<spawned> (std::vector<std::string> { PEXAL_APP_PATH }, env(), home.getChildFile ("app.log"));
    ASSERT_TRUE (find_dial()) << "no meter window found; app log:\n" << home.getChildFile ("app.log").loadFileAsString();

    constexpr double tolerance = 0.03;
    EXPECT_TRUE (wait_for ("1-nominal", 15000, [] (const reading& r)
                           { return std::abs (r.angle - 0.735) < tolerance; }));
    EXPECT_TRUE (wait_for ("2-six-db-under", 20000, [] (const reading& r)
                           { return std::abs (r.angle) < tolerance; }));
    EXPECT_TRUE (wait_for ("3-clip", 20000, [] (const reading& r)
                           { return r.lamp_to_lit < 4.0f && r.lamp_to_dark > 3.0f * r.lamp_to_lit; }));
    EXPECT_TRUE (wait_for ("4-silence", 15000, [] (const reading& r)
                           { return std::abs (r.angle + 0.735) < tolerance && r.lamp_to_dark < 4.0f; }));
}
