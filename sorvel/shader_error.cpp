#include "shader_error.h"

#include "support.h"

void show_shader_error (const juce::String& title, const juce::String& log)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            title,
                                            log + "\n\n"
                                                + "Please mail me this info along with your graphics card and os details at "
                                                + support_address + ". THANKS!",
                                            "OK!",
                                            nullptr,
                                            nullptr);
}
