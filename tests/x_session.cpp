/*
 * Brings up a throwaway X display for tests and runs programs on it. The constructor picks a
 * display number, starts the server, waits for its socket and only then starts the window manager,
 * since that is a client of the server. Programs started later get the same display name through
 * their environment, or through a shell prefix for commands whose output is wanted. Child
 * processes are followed by pid with non-blocking waits, polled through one shared helper.
 */
#include "x_session.h"

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    bool display_free (int n)
    {
        return access (("/tmp/.X11-unix/X" + std::to_string (n)).c_str(), F_OK) != 0
            && access (("/tmp/.X" + std::to_string (n) + "-lock").c_str(), F_OK) != 0;
    }
}

bool eventually (int timeout_ms, const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return true;
}

x_session::x_session()
{
    // Starting from the pid spreads parallel test processes over 90 to 289: pid 1234 gives 90 + 34
    // = 124.
    int n = 90 + (int) (getpid() % 200);
    while (! display_free (n))
        ++n;
    display_name = ":" + std::to_string (n);

    // -noreset: a server that resets when its last client leaves can refuse the window manager.
    xvfb_pid = spawn ({ "Xvfb", display_name, "-screen", "0", "1920x1200x24", "+extension", "GLX", "-nolisten", "tcp", "-noreset" });
    const auto socket = "/tmp/.X11-unix/X" + std::to_string (n);
    // Returning here leaves wm_pid at -1, so ok() is false, while the destructor still stops the
    // server.
    if (! eventually (10000, [&] { return access (socket.c_str(), F_OK) == 0; }))
        return;
    // One that gave up at start (on a loaded machine) is started again.
    wm_pid = spawn ({ "openbox" });
    int starts = 1;
    eventually (10000, [&]
    {
        // The count rises only when the process is gone, so there are at most three starts in all.
        if (! is_running (wm_pid) && starts++ < 3)
            wm_pid = spawn ({ "openbox" });
        return run ("wmctrl -m 2>/dev/null").find ("Name:") != std::string::npos;
    });
}

x_session::~x_session()
{
    stop (wm_pid);
    stop (xvfb_pid);
}

pid_t x_session::spawn (const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string kv (*e);
        const auto eq = kv.find ('=');
        if (eq != std::string::npos)
            vars[kv.substr (0, eq)] = kv.substr (eq + 1);
    }
    // Set before the caller's variables, so env can still replace DISPLAY.
    vars["DISPLAY"] = display_name;
    for (const auto& [k, v] : env)
        vars[k] = v;

    std::vector<std::string> env_strings;
    for (const auto& [k, v] : vars)
        env_strings.push_back (k + "=" + v);
    // These pointers refer into env_strings and argv_copy, which must not change or go away before
    // the spawn call.
    std::vector<char*> envp, args;
    for (auto& s : env_strings)
        envp.push_back (s.data());
    envp.push_back (nullptr);
    std::vector<std::string> argv_copy (argv);
    for (auto& s : argv_copy)
        args.push_back (s.data());
    args.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp (&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

std::string x_session::run (const std::string& command)
{
    const auto full = "DISPLAY=" + display_name + " " + command;
    std::string out;
    if (FILE* f = popen (full.c_str(), "r"))
    {
        char buf[4096];
        size_t n;
        while ((n = fread (buf, 1, sizeof (buf), f)) > 0)
            out.append (buf, n);
        pclose (f);
    }
    return out;
}

std::string x_session::find_window (const std::string& title)
{
    // xdotool gives decimal ids; wmctrl and import take them as they are.
    const auto ids = run ("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    // With no match there is no newline, and substr up to npos returns the empty output.
    const auto end = ids.find ('\n');
    return ids.substr (0, end);
}

bool x_session::is_running (pid_t pid)
{
    if (pid <= 0)
        return false;
    int status = 0;
    // Zero means the child has not exited; an exited one is reaped by this call.
    return waitpid (pid, &status, WNOHANG) == 0;
}

bool x_session::wait_exit (pid_t pid, int timeout_ms)
{
    return eventually (timeout_ms, [pid] {
        int status = 0;
        const auto r = waitpid (pid, &status, WNOHANG);
        // An error also counts as exited, as when is_running has already reaped the child.
        return r == pid || r < 0;
    });
}

void x_session::stop (pid_t pid)
{
    if (pid <= 0)
        return;
    kill (pid, SIGTERM);
    if (! wait_exit (pid, 3000))
    {
        kill (pid, SIGKILL);
        wait_exit (pid, 3000);
    }
}
