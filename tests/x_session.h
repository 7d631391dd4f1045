#pragma once

#include <JuceHeader.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A private X server (Xvfb with GLX) and window manager (openbox) for tests
// that run the real app, plus helpers to start programs on it.
class x_session
{
public:
    x_session();
    ~x_session();

    bool ok() const { return wm_pid > 0; }
    const std::string& display() const { return display_name; }

    // Starts a program with DISPLAY set and the given variables added or replaced.
    pid_t spawn (const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

    // Output of a command run on this display.
    std::string run (const std::string& command);

    // The X id (decimal) of the first visible window whose title is exactly this, or "".
    std::string find_window (const std::string& title);

    static bool is_running (pid_t pid);
    static bool wait_exit (pid_t pid, int timeout_ms);
    static void stop (pid_t pid);

private:
    std::string display_name;
    pid_t xvfb_pid = -1;
    pid_t wm_pid = -1;
};

// Polls until the condition holds or the time runs out.
bool eventually (int timeout_ms, const std::function<bool()>& condition);
