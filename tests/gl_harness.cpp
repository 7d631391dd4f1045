/*
 * Runs an X server and a window manager as child processes, and lets a test run the message loop
 * and see what was drawn. start_display comes first: it keeps the server's process id and display
 * number in file-wide variables and sets DISPLAY, which the window manager and wmctrl inherit.
 * Waits for windows and frames go through pump_until, which dispatches messages on the calling
 * thread. A frame_grabber hands a picture from the render thread to the test under its mutex:
 * request() raises a flag, grab() answers it, wait_for_image() fetches the result.
 */
#include "gl_harness.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace juce::gl;

namespace juce
{
    // The framework's own one-message step of its dispatch loop; the plug-in is built
    // without modal loops, so MessageManager::runDispatchLoopUntil is not there.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace gl_test
{
    namespace
    {
        // Above zero while a child is ours to signal, -1 when there is none. start_display's
        // search goes on for as long as server_pid is negative.
        pid_t server_pid = -1;
        pid_t window_manager_pid = -1;
        int display_number = -1;

        // Starts a program that dies with this process and writes nowhere.
        pid_t spawn (const std::vector<std::string>& args)
        {
            // Taken before the fork for the child to compare with. If the parent dies before prctl
            // has run, no death signal comes, but getppid() then gives another process and the
            // child leaves.
            const pid_t parent = getpid();
            const pid_t pid = fork();
            if (pid != 0)
                return pid;

            prctl (PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit (127);

            const int null_fd = open ("/dev/null", O_RDWR);
            if (null_fd >= 0)
            {
                dup2 (null_fd, STDIN_FILENO);
                dup2 (null_fd, STDOUT_FILENO);
                dup2 (null_fd, STDERR_FILENO);
            }

            // The pointers borrow the strings in args, which live until execvp replaces the
            // process. The list must end in a null pointer. If the program cannot be run, _exit
            // leaves without running exit handlers or flushing buffers copied from the parent.
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);
            execvp (argv[0], argv.data());
            _exit (127);
        }

        // Also reaps the child, so it answers true once for a process: asked again, waitpid finds
        // no such child and the result is false.
        bool has_exited (pid_t pid)
        {
            int status = 0;
            return waitpid (pid, &status, WNOHANG) == pid;
        }

        // Asks with SIGTERM, polls for about two seconds (100 times 20 ms), then uses SIGKILL,
        // which also ends a process paused by SIGSTOP. Sets the caller's variable to -1, so a
        // second call does nothing.
        void end_process (pid_t& pid)
        {
            // Needed for more than speed: kill() with 0 signals our own process group, and with -1
            // every process we may signal.
            if (pid <= 0)
                return;

            kill (pid, SIGTERM);
            for (int i = 0; i < 100; ++i)
            {
                if (has_exited (pid))
                {
                    pid = -1;
                    return;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }

        bool path_exists (const std::string& path)
        {
            return access (path.c_str(), F_OK) == 0;
        }

        // Connects to the display's socket and hangs up at once. A socket file alone proves
        // nothing, as it can outlive its server; only a listening one lets connect succeed.
        bool accepts_connections (int number)
        {
            const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0)
                return false;

            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf (address.sun_path, sizeof (address.sun_path), "/tmp/.X11-unix/X%d", number);
            const bool ok = connect (fd, (const sockaddr*) &address, sizeof (address)) == 0;
            close (fd);
            return ok;
        }

        // The server that holds display `number`, from its lock file, or -1.
        pid_t lock_owner (int number)
        {
            // A missing file loads as an empty string and gives -1. The number may be padded with
            // blanks, hence the trim.
            const auto text = juce::File ("/tmp/.X" + juce::String (number) + "-lock").loadFileAsString();
            return text.trim().isEmpty() ? -1 : (pid_t) text.trim().getIntValue();
        }

        // Whether display `number` is another server's. A server that was killed
        // leaves its lock and socket behind, its lock naming a process that is
        // gone: Xvfb takes such a display over, lock and socket.
        bool display_taken (int number)
        {
            const pid_t owner = lock_owner (number);
            // Signal 0 only tests for the process. Failing with EPERM means it exists but is
            // another user's, so every error but ESRCH counts as taken.
            if (owner > 0)
                return kill (owner, 0) == 0 || errno != ESRCH;
            // No usable process id in the lock: a lock or socket that exists nonetheless counts as
            // taken.
            const auto n = std::to_string (number);
            return path_exists ("/tmp/.X11-unix/X" + n) || path_exists ("/tmp/.X" + n + "-lock");
        }

        // Waits until our server owns the display and listens; false when another
        // process took the display first.
        bool wait_for_server (pid_t pid, int number)
        {
            // About ten seconds at most: 500 rounds of 20 ms, plus the time of the checks.
            for (int i = 0; i < 500; ++i)
            {
                if (has_exited (pid))
                    return false;
                // Both are needed: the lock shows that the display is this child's and not a
                // rival's, the connection that it already serves clients.
                if (lock_owner (number) == pid && accepts_connections (number))
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            return false;
        }

        // Written into the test's home: i3's own default config starts a bar, a
        // status program and a first-start dialog, which would take screen space
        // and open windows of their own.
        std::string i3_config()
        {
            // Written anew at each start of i3, so a test's change to the file does not reach the
            // next start.
            const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("i3");
            folder.createDirectory();
            const auto config = folder.getChildFile ("config");
            // Without the first line i3 takes the file for an old format and converts it, adding a bar.
            config.replaceWithText ("# i3 config file (v4)\n"
                                    "font pango:monospace 8\n"
                                    "floating_modifier Mod1\n"
                                    "ipc-socket " + folder.getChildFile ("ipc.sock").getFullPathName() + "\n",
                                    false, false, "\n");
            return config.getFullPathName().toStdString();
        }

        std::vector<std::string> command_for (window_manager wm)
        {
            // --replace: the one stopped before may still hold the screen for a moment.
            if (wm == window_manager::i3)
                return { "i3", "-c", i3_config(), "--replace" };
            return { "openbox", "--sm-disable", "--replace" };
        }

        bool window_manager_running (window_manager wm)
        {
            const std::string name = wm == window_manager::i3 ? "i3" : "Openbox";
            // grep -x matches the whole line, and its status is the pipeline's. With no window
            // manager, or no wmctrl, nothing matches and the answer is false.
            return std::system (("wmctrl -m 2>/dev/null | grep -qx 'Name: " + name + "'").c_str()) == 0;
        }

        bool start_window_manager (window_manager wm)
        {
            // One that gave up at start (on a loaded machine) is started again.
            window_manager_pid = spawn (command_for (wm));
            // Three starts at most: the first and second exit find starts at 1 and 2 and spawn
            // again, the third finds 3 and sets the id to -1. The loop still polls until its 500
            // rounds are over.
            for (int i = 0, starts = 1; i < 500 && ! window_manager_running (wm); ++i)
            {
                if (window_manager_pid > 0 && has_exited (window_manager_pid))
                    window_manager_pid = starts++ < 3 ? spawn (command_for (wm)) : -1;
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            return window_manager_running (wm);
        }
    }

    bool start_display (bool with_window_manager)
    {
        // Tries 91 to 399 in turn. Another process can take a number between the check and Xvfb's
        // start, so a server that does not come up only moves the search on.
        for (int number = 91; number < 400 && server_pid < 0; ++number)
        {
            if (display_taken (number))
                continue;
            const auto n = std::to_string (number);

            // Without -noreset the server resets whenever its last client leaves;
            // a window manager connecting at that moment cannot open the display.
            const pid_t pid = spawn ({ "Xvfb", ":" + n, "-screen", "0", "1920x1200x24",
                                       "+extension", "GLX", "-nolisten", "tcp", "-noreset" });
            if (pid < 0)
                return false;

            if (wait_for_server (pid, number))
            {
                server_pid = pid;
                display_number = number;
            }
            else
            {
                pid_t failed = pid;
                end_process (failed);
            }
        }

        if (server_pid < 0)
            return false;

        // Set before the window manager is spawned, as a child gets its environment at the fork.
        setenv ("DISPLAY", (":" + std::to_string (display_number)).c_str(), 1);

        if (with_window_manager)
            start_window_manager (window_manager::openbox);

        return true;
    }

    bool use_window_manager (window_manager wm)
    {
        if (server_pid < 0)
            return false;
        // The old one ends first, because window_manager_pid holds a single process and the next
        // start overwrites it.
        end_process (window_manager_pid);
        return start_window_manager (wm);
    }

    scoped_window_manager::scoped_window_manager (window_manager wm)
        : started (use_window_manager (wm))
    {
    }

    scoped_window_manager::~scoped_window_manager()
    {
        // Done whether or not the constructor's switch succeeded, so a failed start does not leave
        // later tests without openbox.
        use_window_manager (window_manager::openbox);
    }

    void stop_display()
    {
        // The window manager is a client of the server, so it goes before the server it is
        // connected to.
        end_process (window_manager_pid);
        end_process (server_pid);
        display_number = -1;
    }

    void pause_window_manager (bool paused)
    {
        // Without this test an id of -1 would send the signal to every process we may signal.
        if (window_manager_pid > 0)
            kill (window_manager_pid, paused ? SIGSTOP : SIGCONT);
    }

    juce::String display_name()
    {
        return display_number < 0 ? juce::String() : ":" + juce::String (display_number);
    }

    // Looks at the condition before the clock: one that already holds returns true with no message
    // dispatched, even with a timeout of 0. When time is up it is asked once more, so a change
    // made by the last message still counts.
    bool pump_until (const std::function<bool()>& condition, int timeout_ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            // Sleeps only when the queue is empty, so waiting messages run back to back without
            // the loop spinning when idle.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    void pump_for (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        // The extra millisecond lets the condition end the wait and not the timeout: for 300 ms
        // the limit is 301.
        pump_until ([end] { return juce::Time::getMillisecondCounter() >= end; }, milliseconds + 1);
    }

    juce::Image screenshot (juce::Rectangle<int> area)
    {
        const auto file = juce::File::createTempFile (".png");
        // An area of 200 by 100 at (10, 20) becomes "200x100+10+20". +repage drops the crop's
        // offset, so the picture starts at its own origin.
        const auto command = juce::String ("import -display ") + display_name() + " -window root -crop "
                           + juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
                           + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY())
                           + " +repage " + file.getFullPathName().quoted() + " >/dev/null 2>&1";

        // Stays a null image when the command fails; the temporary file is deleted either way.
        juce::Image image;
        if (std::system (command.toRawUTF8()) == 0)
            image = juce::ImageFileFormat::loadFrom (file);
        file.deleteFile();
        return image;
    }

    std::vector<juce::AlertWindow*> alert_windows()
    {
        // The pointers are not owned. A window can go once messages run again, so use the list
        // before pumping.
        std::vector<juce::AlertWindow*> found;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                found.push_back (alert);
        return found;
    }

    void close_alert_windows()
    {
        // An async box owns itself and goes when its modal state ends.
        for (auto* alert : alert_windows())
            alert->exitModalState (0);
        // The windows are deleted while messages are dispatched, hence the pumping, for two
        // seconds at most.
        pump_until ([] { return alert_windows().empty(); }, 2000);
    }

    void frame_grabber::request (juce::OpenGLContext& context)
    {
        {
            // Clearing ready drops an earlier picture, so the next wait cannot return it. The lock
            // is released before the repaint is asked for.
            const std::lock_guard<std::mutex> lock (mutex);
            wanted = true;
            ready = false;
        }
        context.triggerRepaint();
    }

    juce::Image frame_grabber::wait_for_image (int timeout_ms)
    {
        // Locks afresh at each poll: holding the mutex throughout would keep grab() out and the
        // wait could only time out.
        pump_until ([this] {
            const std::lock_guard<std::mutex> lock (mutex);
            return ready;
        }, timeout_ms);

        const std::lock_guard<std::mutex> lock (mutex);
        return ready ? image : juce::Image();
    }

    void frame_grabber::grab()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++frames;
        if (! wanted)
            return;

        GLint viewport[4] = {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        const int w = viewport[2];
        const int h = viewport[3];
        // Nothing to read yet. The request stays open, so a later frame answers it.
        if (w <= 0 || h <= 0)
            return;

        std::vector<juce::uint8> rgba ((size_t) (w * h * 4));
        // Rows must follow each other without padding, as the copy below steps by w * 4 bytes.
        // With an alignment of 8, a row of 3 pixels (12 bytes) would take 16.
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

        // A new image for each grab: copies of a juce::Image share their pixels, so writing into
        // the old one would change pictures already handed out.
        juce::Image frame (juce::Image::ARGB, w, h, false);
        {
            juce::Image::BitmapData data (frame, juce::Image::BitmapData::writeOnly);
            // With h = 100, the image's row 0 comes from GL row 99 and its row 99 from GL row 0.
            for (int y = 0; y < h; ++y)
            {
                // GL rows run bottom up.
                const auto* row = rgba.data() + (size_t) ((h - 1 - y) * w * 4);
                // The alpha that was drawn is replaced by 255, so the colours compare as they are
                // in the buffer.
                for (int x = 0; x < w; ++x)
                    data.setPixelColour (x, y, juce::Colour (row[x * 4], row[x * 4 + 1], row[x * 4 + 2], (juce::uint8) 255));
            }
        }

        image = frame;
        // One request keeps one frame; later frames are only counted until the next request.
        wanted = false;
        ready = true;
    }

    int frame_grabber::frame_count() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return frames;
    }

    rgb pixel (const juce::Image& image, int x, int y)
    {
        // Outside the image, or on a null one, this gives 0, 0, 0, the same as black. Check the
        // image first.
        const auto c = image.getPixelAt (x, y);
        return { c.getRed(), c.getGreen(), c.getBlue() };
    }
}
