// The yardstick for the meter window's cost: a JUCE window of a given size
// whose content only clears an OpenGL 3.2 context, 30 times a second.
// Usage: PexalBareGL WIDTH HEIGHT
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

namespace
{
    // Work is split over two threads: the timer callback on the message thread only asks for a
    // repaint, and the context then calls renderOpenGL on its own render thread.
    class cleared_view : public juce::Component,
                         private juce::OpenGLRenderer,
                         private juce::Timer
    {
    public:
        cleared_view (int w, int h)
        {
            setSize (w, h);
            // paint draws nothing, so the opaque flag spares JUCE from painting whatever lies
            // behind this component.
            setOpaque (true);
            // The version and the renderer have to be set before attachTo, because attaching is
            // what leads to the native context being created.
            context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
            context.setRenderer (this);
            context.attachTo (*this);
            startTimerHz (30);
        }

        ~cleared_view() override
        {
            // Stop the triggers first, then detach here, while this object's renderer overrides
            // still exist; the base destructors would be too late.
            stopTimer();
            context.detach();
        }

        void paint (juce::Graphics&) override {}

    private:
        void newOpenGLContextCreated() override {}
        void openGLContextClosing() override {}

        void renderOpenGL() override
        {
            juce::gl::glClearColor (0.1f, 0.1f, 0.1f, 1.0f);
            juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
        }

        void timerCallback() override { context.triggerRepaint(); }

        juce::OpenGLContext context;
    };

    class bare_window : public juce::DocumentWindow
    {
    public:
        bare_window (int w, int h)
            : DocumentWindow ("Bare GL", juce::Colours::black, DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (false);
            // The window takes ownership of the view, and true makes it resize around the content,
            // so getWidth and getHeight below already include the title bar and border.
            setContentOwned (new cleared_view (w, h), true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

    class bare_app : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "PexalBareGL"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String& args) override
        {
            const auto parts = juce::StringArray::fromTokens (args, true);
            // Missing arguments fall back to 505 x 321. Text that is not a number reads as 0 and
            // is raised to 1, so "abc 200" gives 1 x 200.
            const int w = parts.size() > 0 ? juce::jmax (1, parts[0].getIntValue()) : 505;
            const int h = parts.size() > 1 ? juce::jmax (1, parts[1].getIntValue()) : 321;
            window = std::make_unique<bare_window> (w, h);
        }

        void shutdown() override { window.reset(); }

    private:
        std::unique_ptr<bare_window> window;
    };
}

START_JUCE_APPLICATION (bare_app)
