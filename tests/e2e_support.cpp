/*
 * Starts the child programs of the end-to-end tests and drives the app's windows from outside.
 * Pointer input and window lookups go through shell commands whose text output is parsed, and
 * because windows open, move and draw in their own time, results are polled until they hold or
 * stay unchanged. A session owns a temporary home and the children: paced_input writes the audio
 * configuration and starts the JACK server, start_app then launches the app with the same
 * environment, and the destructor ends both before it deletes the home.
 */
#include "e2e_support.h"

#include "gl_harness.h"
#include "jack_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <iostream>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PEXAL_APP_PATH
 #error "PEXAL_APP_PATH must name the standalone app"
#endif

namespace e2e
{
    juce::String sh (const juce::String& command)
    {
        juce::ChildProcess p;
        // As a prefix, the DISPLAY setting covers only the first simple command of a pipeline or
        // list. A failed start returns an empty string, just like a command that prints nothing.
        if (! p.start (juce::StringArray { "sh", "-c", "DISPLAY=" + gl_test::display_name() + " " + command }))
            return {};
        // Blocks until the command closes its output; the 10 second limit below covers only the
        // exit that follows.
        auto out = p.readAllProcessOutput();
        p.waitForProcessToFinish (10000);
        return out;
    }

    bool eventually (int timeout_ms, const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
        // The condition is tested before the clock, so it runs at least once even with a timeout
        // of 0, and once more after the last sleep.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (100);
        }
        return true;
    }

    process::process (const std::vector<std::string>& args, const std::vector<std::string>& env, const juce::File& log)
    {
        std::vector<std::string> strings;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            // The key keeps its '=', so that HOME=/a is replaced by HOME=/b but not by HOMEDIR=/b.
            const auto key = entry.substr (0, entry.find ('=') + 1);
            bool replaced = false;
            for (const auto& x : env)
                replaced = replaced || x.compare (0, key.size(), key) == 0;
            if (! replaced)
                strings.push_back (entry);
        }
        strings.insert (strings.end(), env.begin(), env.end());

        // Filled only after strings has stopped growing, since the pointers lead into its entries
        // and a reallocation could leave them dangling. All of this is built before the fork
        // because allocating memory is not async-signal-safe.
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
            // Only async-signal-safe calls between fork and exec.
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, no death signal will come. The child
            // then has a new parent, and this comparison notices it.
            if (getppid() != parent)
                _exit (126);
            // The child leads a group of its own, so stop() can signal it together with the
            // helpers it starts, without hitting the test itself.
            setpgid (0, 0);
            // When the log cannot be opened, the child keeps the output streams it inherited.
            // Appending lets several runs share one log.
            const int fd = open (log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0)
            {
                dup2 (fd, 1);
                dup2 (fd, 2);
            }
            // The program is looked up in this process's PATH, not the one in envp. If that fails
            // the child exits with 127, so a program that never started shows up as an unclean
            // exit and not as an error from the constructor.
            execvpe (argv[0], argv.data(), envp.data());
            _exit (127);
        }
    }

    process::~process() { stop(); }

    bool process::running()
    {
        if (pid <= 0)
            return false;
        // waitpid returns 0 while the child runs and its pid once it has ended, which also reaps
        // it. After that the number may be reused, so pid becomes -1 and no later call can signal
        // a stranger; status stays behind for exited_cleanly().
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            ended = true;
        }
        return pid > 0;
    }

    bool process::wait_exit (int timeout_ms)
    {
        return eventually (timeout_ms, [this] { return ! running(); });
    }

    void process::stop()
    {
        if (pid <= 0)
            return;
        // A negative pid addresses the whole process group.
        kill (-pid, SIGTERM);
        // The test of pid matters: with pid at -1, -pid would be 1, which is another process.
        if (! wait_exit (3000) && pid > 0)
        {
            kill (-pid, SIGKILL);
            // SIGKILL cannot be ignored, so a blocking wait is enough to reap the child. Neither
            // status nor ended is set here, so exited_cleanly() stays false for a child that had
            // to be killed.
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    // A sine's RMS is its amplitude divided by the square root of 2. -20 dB gives 0.1 * 1.414 =
    // 0.141; above about -3 dB the amplitude passes 1 and write_signal clips the peaks.
    double sine_at_rms (double db) { return std::pow (10.0, db / 20.0) * std::sqrt (2.0); }

    bool write_signal (const juce::File& file, const std::vector<segment>& segments)
    {
        juce::MemoryBlock data;
        // Counts frames across all segments, so the phase runs on over a boundary and only the
        // amplitude jumps.
        juce::int64 n = 0;
        for (const auto& s : segments)
        {
            const auto frames = (juce::int64) (s.seconds * rate);
            for (juce::int64 i = 0; i < frames; ++i, ++n)
            {
                // 48 samples a period: every block sees whole periods but for a sliver.
                const double wave = std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / rate);
                // Left sample first, then right. A negative right means the right channel repeats
                // the left, while 0 makes it silent.
                for (const double amplitude : { s.amplitude, s.right < 0 ? s.amplitude : s.right })
                {
                    const auto v = (juce::int16) juce::jlimit (-32768.0, 32767.0, std::round (amplitude * wave * 32767.0));
                    data.append (&v, 2);
                }
            }
        }
        return file.replaceWithData (data.getData(), data.getSize());
    }

    void pointer_to (juce::Point<int> p)
    {
        sh ("xdotool mousemove --sync " + juce::String (p.x) + " " + juce::String (p.y));
    }

    void click_at (juce::Point<int> p)
    {
        pointer_to (p + juce::Point<int> (1, 0));
        pointer_to (p);
        sh ("xdotool click 1");
    }

    void drag_by (juce::Point<int> from, int dx, int dy)
    {
        pointer_to (from + juce::Point<int> (1, 0));
        pointer_to (from);
        sh ("xdotool mousedown 1");
        juce::Thread::sleep (100);
        const int steps = 10;
        for (int i = 0; i < steps; ++i)
        {
            // Whole pixels per step: dx = 40 moves 4 pixels ten times, and dx = 45 also moves 40
            // in all. The "--" keeps a negative offset from being read as an option.
            sh ("xdotool mousemove_relative --sync -- " + juce::String (dx / steps) + " " + juce::String (dy / steps));
            juce::Thread::sleep (30);
        }
        sh ("xdotool mouseup 1");
    }

    juce::Point<int> pointer_position()
    {
        // "x:180 y:12 screen:0 window:4194311"
        const auto words = juce::StringArray::fromTokens (sh ("xdotool getmouselocation"), " ", "");
        // An index past the end of a StringArray yields an empty string, so a failed command reads
        // as (0, 0). The sample line above gives (180, 12).
        return { words[0].fromFirstOccurrenceOf ("x:", false, false).getIntValue(),
                 words[1].fromFirstOccurrenceOf ("y:", false, false).getIntValue() };
    }

    void choose_in_options_menu (options_item item)
    {
        const auto window = geometry (find_window ("Pexal"));
        click_at (window.getPosition() + juce::Point<int> (30, 10));
        juce::Rectangle<int> items, last;
        if (! eventually (10000, [&]
            {
                // Two polls in a row must give the same non-empty rectangle. While there is no
                // menu, geometry() reports a width and height of -1, which counts as empty.
                last = items;
                items = geometry (find_window ("menu"));
                return ! items.isEmpty() && items == last;
            }))
            return;
        // Aims 12 pixels inside the menu's edge: a menu from y = 100 to 300 is pressed at 112 for
        // the first item and 288 for the last.
        pointer_to ({ items.getX() + 60, item == options_item::first ? items.getY() + 12 : items.getBottom() - 12 });
        juce::Thread::sleep (500);
        sh ("xdotool mousedown 1");
        juce::Thread::sleep (100);
        sh ("xdotool mouseup 1");
        // The result is dropped, so a menu that stays open is not reported; callers look for the
        // effect of the choice instead.
        eventually (10000, [] { return find_window ("menu").isEmpty(); });
    }

    juce::Rectangle<int> open_audio_settings()
    {
        choose_in_options_menu (options_item::first);
        juce::Rectangle<int> dialog, last;
        if (! eventually (15000, [&]
            {
                last = dialog;
                dialog = geometry (find_window ("Audio/MIDI Settings"));
                return dialog.getWidth() > 0 && dialog == last;
            }))
            return {};
        return dialog;
    }

    bool close_audio_settings()
    {
        // With -i, wmctrl takes its argument as a window id and not as a title.
        sh ("wmctrl -i -c " + find_window ("Audio/MIDI Settings"));
        return eventually (5000, [] { return find_window ("Audio/MIDI Settings").isEmpty(); });
    }

    juce::String find_window (const juce::String& title)
    {
        // The title is used as a regular expression, so special characters in it would need
        // escaping. The anchors keep "Pexal" from finding "Pexal Settings". Error text is
        // discarded because ChildProcess captures stderr as well, and it would be taken for an id.
        return sh ("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").trim().upToFirstOccurrenceOf ("\n", false, false);
    }

    juce::Rectangle<int> geometry (const juce::String& id)
    {
        const auto lines = juce::StringArray::fromLines (sh ("xwininfo -id " + id));
        auto value = [&] (const char* key)
        {
            for (const auto& l : lines)
                if (l.trim().startsWith (key))
                    return l.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
            // Reached when the window is gone or the id is empty; callers see a rectangle with
            // negative size, which isEmpty() reports as empty.
            return -1;
        };
        return { value ("Absolute upper-left X"), value ("Absolute upper-left Y"), value ("Width"), value ("Height") };
    }

    juce::Rectangle<int> content_area (const juce::String& id)
    {
        if (id.isEmpty())
            return {};
        // A child line reads: 0x40000d (has no name): ()  505x321+4+60  +799+531
        for (const auto& line : juce::StringArray::fromLines (sh ("xwininfo -tree -id " + id)))
        {
            auto tokens = juce::StringArray::fromTokens (line.trim(), " ", "");
            tokens.removeEmptyStrings();
            if (! line.trim().startsWith ("0x") || tokens.size() < 2)
                continue;
            // Counted from the end, because the name in front may contain spaces. In the sample
            // line the last token, +799+531, is the place on the screen and the one before it,
            // 505x321+4+60, starts with the size; the result is (799, 531, 505, 321). The first
            // child that parses wins.
            const auto size = tokens[tokens.size() - 2];
            const auto place = tokens[tokens.size() - 1];
            if (! size.containsChar ('x') || ! place.startsWith ("+"))
                continue;
            const auto xy = juce::StringArray::fromTokens (place.substring (1), "+", "");
            if (xy.size() != 2)
                continue;
            return { xy[0].getIntValue(), xy[1].getIntValue(),
                     size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                     size.fromFirstOccurrenceOf ("x", false, false).upToFirstOccurrenceOf ("+", false, false).getIntValue() };
        }
        return {};
    }

    configure_watch::configure_watch (const juce::String& window_id, const juce::File& log_)
        : log (log_)
    {
        // The process appends to its log, so sizes from an earlier watch would otherwise be
        // counted again.
        log.deleteFile();
        xev = std::make_unique<process> (std::vector<std::string> { "xev", "-id", window_id.toStdString(), "-event", "structure" },
                                         std::vector<std::string> { "DISPLAY=" + gl_test::display_name().toStdString() }, log);
        // Time to select the window's events: it says nothing until the first one.
        juce::Thread::sleep (300);
    }

    std::vector<juce::Point<int>> configure_watch::sizes()
    {
        // Gives the last events time to reach the log. Ending xev then comes before reading, so
        // the file no longer grows while it is parsed.
        juce::Thread::sleep (200);
        xev.reset();
        // ConfigureNotify event, serial 24, synthetic NO, window 0x400006,
        //     event 0x400006, window 0x400006, (1027,611), width 513, height 385,
        std::vector<juce::Point<int>> result;
        bool in_configure = false;
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        {
            // An event starts at the left margin and its details are indented, so a blank or
            // unindented line ends it. Without the flag, a width and height printed by another
            // kind of event would be taken too. The sample above adds (513, 385).
            if (line.startsWith ("ConfigureNotify"))
                in_configure = true;
            else if (line.isEmpty() || ! line.startsWithChar (' '))
                in_configure = false;
            if (in_configure && line.contains ("width ") && line.contains ("height "))
            {
                result.push_back ({ line.fromFirstOccurrenceOf ("width ", false, false).getIntValue(),
                                    line.fromFirstOccurrenceOf ("height ", false, false).getIntValue() });
                in_configure = false;
            }
        }
        return result;
    }

    juce::Rectangle<int> meter_dial (juce::Point<int> size)
    {
        const auto content = content_area (find_window ("Pexal"));
        if (content.getWidth() != size.x || content.getHeight() != size.y)
            return {};
        // Takes the strip off the bottom: 505 x 321 leaves a dial area of 505 x 300.
        return content.withTrimmedBottom (21);
    }

    juce::Rectangle<int> settled_content (const juce::String& title, int still_ms, int timeout_ms,
                                          const std::function<bool (juce::Rectangle<int>)>& in_place)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
        juce::Rectangle<int> last;
        auto still_since = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            auto now = content_area (find_window (title));
            // A window in the wrong place is treated like a missing one, so the still time starts
            // afresh once it is in place.
            if (! now.isEmpty() && in_place && ! in_place (now))
                now = {};
            // The window is looked up by title on each pass, and any change of position or size
            // restarts the clock. An empty area restarts it as well, so a missing window never
            // counts as standing still.
            if (now != last || now.isEmpty())
            {
                last = now;
                still_since = juce::Time::getMillisecondCounter();
            }
            else if (juce::Time::getMillisecondCounter() - still_since >= (juce::uint32) still_ms)
            {
                return now;
            }
            juce::Thread::sleep (100);
        }
        return {};
    }

    juce::Rectangle<int> placed_settings (std::optional<juce::Point<int>> at, int timeout_ms)
    {
        return settled_content ("Pexal Settings", 700, timeout_ms, [&] (juce::Rectangle<int> content)
        {
            const auto meter = content_area (find_window ("Pexal"));
            // Centres are whole pixels and halves are rounded, hence the tolerance: one pixel off
            // along one axis passes, one pixel off along both (1.41) does not.
            const bool placed = at.has_value() ? content.getPosition() == *at
                                               : content.getCentre().getDistanceFrom (meter.getCentre()) <= 1.0f;
            if (! placed)
                return false;
            // Undrawn, the window is one colour: its rows' text is not there yet.
            const auto image = gl_test::screenshot (content);
            if (! image.isValid())
                return false;
            // Any sampled pixel unlike the top-left one proves that something is drawn. Until then
            // the answer is false, which makes settled_content start its 700 ms again.
            const auto first = image.getPixelAt (0, 0);
            for (int y = 0; y < image.getHeight(); y += 2)
                for (int x = 0; x < image.getWidth(); x += 2)
                    if (image.getPixelAt (x, y) != first)
                        return true;
            return false;
        });
    }

    session::session (const juce::String& name)
        : jack_name (jack_test_server_prefix + gl_test::display_name().removeCharacters (":"))
    {
        // createTempFile only picks an unused name; the directory has to be made separately.
        home = juce::File::createTempFile ("pexal-" + name);
        home.createDirectory();
        shots = juce::File::getCurrentWorkingDirectory().getChildFile (name + "_test_shots");
        shots.createDirectory();
    }

    session::~session()
    {
        // The server first: a server that outlives a client ended by a signal
        // dies of SIGPIPE when it stops, and leaves its slot in JACK's registry
        // and its shared memory behind.
        jack.reset();
        // Waits for the app to end, so its log is complete before it is copied and the app no
        // longer writes into the home being deleted.
        app.reset();
        if (::testing::Test::HasFailure())
        {
            // The whole log goes beside the pictures; the failure message shows only its end.
            home.getChildFile ("app.log").copyFileTo (shots.getChildFile ("app.log"));
            std::cout << "Screenshots and app log of this test: " << shots.getFullPathName() << std::endl;
        }
        home.deleteRecursively();
    }

    std::vector<std::string> session::env() const
    {
        // These replace inherited variables of the same name, but the process class does not merge
        // duplicates within the list. Entries in extra_env should therefore bring new names.
        // JACK_NO_START_SERVER keeps a client from launching a server of its own when the test's
        // server is absent.
        std::vector<std::string> e { "HOME=" + home.getFullPathName().toStdString(),
                                     "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
                                     "DISPLAY=" + gl_test::display_name().toStdString(),
                                     "JACK_DEFAULT_SERVER=" + jack_name.toStdString(),
                                     "JACK_NO_START_SERVER=1" };
        e.insert (e.end(), extra_env.begin(), extra_env.end());
        return e;
    }

    bool session::paced_input (const juce::File& signal)
    {
        // The file plugin reads the signal into JACK's clock; the plug that fixes
        // format, rate and channels is what makes ALSA accept it.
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

        // The host's own settings: the test device, input not muted.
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

        reclaim_stale_jack_servers();
        // One period is 512 / 48000 s = 10667 microseconds, which is the wait given to the dummy
        // driver, so the signal is consumed in real time. Two capture and two playback channels
        // provide the system ports named in .asoundrc.
        jack = std::make_unique<process> (std::vector<std::string> { "jackd", "-n", jack_name.toStdString(), "--no-realtime",
                                                                     "-d", "dummy", "-r", "48000", "-p", "512", "-w", "10667", "-C", "2", "-P", "2" },
                                          env(), home.getChildFile ("jackd.log"));
        const auto waited = sh ("JACK_NO_START_SERVER=1 jack_wait -s " + jack_name + " -w -t 10 2>&1");
        // The child is checked as well, because the text comes from jack_wait and says nothing
        // about whether this very process is alive.
        return jack->running() && waited.contains ("running");
    }

    void session::start_app (const juce::String& path, const std::vector<std::string>& more_env)
    {
        auto e = env();
        e.insert (e.end(), more_env.begin(), more_env.end());
        const auto program = path.isNotEmpty() ? path.toStdString() : std::string (PEXAL_APP_PATH);
        // On a second call the new app starts before the old one is stopped by the assignment;
        // reset app first when they must not overlap. Both runs append to the same log.
        app = std::make_unique<process> (std::vector<std::string> { program }, e, home.getChildFile ("app.log"));
    }

    juce::File session::host_settings() const { return home.getChildFile (".config/Pexal.settings"); }

    // Not the file of host_settings(), though the name is the same: this one lies a folder deeper.
    juce::File session::user_settings() const { return home.getChildFile (".config/Pexal/Pexal.settings"); }

    void session::use_ui_scale (double scale) const
    {
        user_settings().getParentDirectory().createDirectory();
        user_settings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                         "  <VALUE name=\"UIScale\" val=\"" + juce::String (scale) + "\"/>\n"
                                         "</PROPERTIES>\n");
    }

    juce::String session::app_log() const { return home.getChildFile ("app.log").loadFileAsString().getLastCharacters (3000); }
    juce::String session::jack_log() const { return home.getChildFile ("jackd.log").loadFileAsString(); }

    void session::save (const juce::Image& image, const juce::String& name) const
    {
        if (! image.isValid())
            return;
        auto f = shots.getChildFile (name + ".png");
        // FileOutputStream writes at the end of an existing file, so an old picture must go first.
        f.deleteFile();
        juce::FileOutputStream out (f);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
