#include "shader_error.h"

#include "support.h"

void show_shader_error (const juce::String& title, const juce::String& log)
{
    const auto message = log + "\n\n"
                       + "Please mail me this info along with your graphics card and os details at "
                       + support_address + ". THANKS!";

    // Shaders compile on the render thread, inside the framework's render lock.
    // The framework's "async" box still waits there for the message thread, which
    // may itself be waiting for that lock while it detaches a context (a window
    // closing): neither could go on. So post the box and return at once.
    juce::MessageManager::callAsync ([title, message]
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                title, message, "OK!", nullptr, nullptr);
    });
}
