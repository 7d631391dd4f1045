// A library the end-to-end tests preload into the real app: every new OpenGL
// context's setup takes as long as on a very busy machine, so that a test can
// close a window while the framework's render thread sets its context up.
//
// The framework makes a new context current, then loads the GL functions
// through glXGetProcAddress, then hands the context to the window. The first
// such call after a context is first made current on a thread sleeps for
// PEXAL_TEST_GL_SETUP_MS milliseconds. PEXAL_TEST_GL_SETUP_LOG names a file
// that gets a line "begin N" as the Nth setup starts sleeping and "end N" as
// it goes on.

#include <GL/glx.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace
{
    std::mutex mutex;
    std::set<GLXContext> contexts_made_current;
    int setups = 0;
    thread_local bool setting_up = false;

    template <typename function>
    function next (const char* name)
    {
        return reinterpret_cast<function> (dlsym (RTLD_NEXT, name));
    }

    void note (const char* what, int n)
    {
        if (const char* path = std::getenv ("PEXAL_TEST_GL_SETUP_LOG"))
            if (FILE* log = std::fopen (path, "a"))
            {
                std::fprintf (log, "%s %d\n", what, n);
                std::fclose (log);
            }
    }

    void slow_setup()
    {
        if (! setting_up)
            return;
        setting_up = false;

        int n = 0;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            n = ++setups;
        }
        const char* ms = std::getenv ("PEXAL_TEST_GL_SETUP_MS");
        note ("begin", n);
        std::this_thread::sleep_for (std::chrono::milliseconds (ms != nullptr ? std::atoi (ms) : 0));
        note ("end", n);
    }
}

extern "C"
{
    Bool glXMakeCurrent (Display* display, GLXDrawable drawable, GLXContext context)
    {
        static const auto real = next<Bool (*) (Display*, GLXDrawable, GLXContext)> ("glXMakeCurrent");
        const Bool made = real (display, drawable, context);
        if (made && context != nullptr)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (contexts_made_current.insert (context).second)
                setting_up = true;
        }
        return made;
    }

    void glXDestroyContext (Display* display, GLXContext context)
    {
        static const auto real = next<void (*) (Display*, GLXContext)> ("glXDestroyContext");
        {
            // A new context may get the same address.
            const std::lock_guard<std::mutex> lock (mutex);
            contexts_made_current.erase (context);
        }
        real (display, context);
    }

    __GLXextFuncPtr glXGetProcAddress (const GLubyte* name)
    {
        static const auto real = next<__GLXextFuncPtr (*) (const GLubyte*)> ("glXGetProcAddress");
        slow_setup();
        return real (name);
    }

    __GLXextFuncPtr glXGetProcAddressARB (const GLubyte* name)
    {
        static const auto real = next<__GLXextFuncPtr (*) (const GLubyte*)> ("glXGetProcAddressARB");
        slow_setup();
        return real (name);
    }
}
