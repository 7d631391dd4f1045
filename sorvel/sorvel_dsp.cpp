/*
 * Base audio processor that keeps the UI scale in a settings file, records which parameters it
 * listens to, and holds a rolling debug text. init has to run before set_ui_scale can save
 * anything, since it tells props where the file lives. close undoes the add_listener calls and
 * needs the parameter state to be still alive.
 */
#include "sorvel_dsp.h"

sorvel_dsp::sorvel_dsp (const juce::AudioProcessor::BusesProperties& buses,
                        juce::AudioProcessorValueTreeState* parameter_state)
    : juce::AudioProcessor (buses)
{
    // The derived class's parameter state is built after this base; only keep its address.
    apvts = parameter_state;
}

// Kept apart from the constructor because getName is virtual: the derived class's name can only be
// reached once that class is being built.
void sorvel_dsp::init()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile (getName())
                             .getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    props.setStorageParameters (options);

    auto* settings = props.getUserSettings();
    if (settings != nullptr && settings->containsKey ("UIScale"))
    {
        // A hand-edited scale outside these bounds would size the windows to
        // nothing or to tens of thousands of pixels: treat it as never chosen.
        const double stored = settings->getDoubleValue ("UIScale", 0.0);
        if (stored >= min_ui_scale && stored <= max_ui_scale)
            ui_scale = stored;
    }
}

void sorvel_dsp::set_ui_scale (double scale)
{
    ui_scale = scale;
    if (auto* settings = props.getUserSettings())
        settings->setValue ("UIScale", juce::var (ui_scale));
}

void sorvel_dsp::add_listener (juce::String id)
{
    apvts->addParameterListener (id, this);
    listened_params.add (id);
}

void sorvel_dsp::close()
{
    // Listeners are removed per parameter id, which is why add_listener records each one.
    for (const auto& id : listened_params)
        apvts->removeParameterListener (id, this);
}

void sorvel_dsp::debug (juce::String text, bool timestamp)
{
    juce::String line = timestamp
        ? juce::Time::getCurrentTime().toString (false, true, true, true) + " " + text
        : text;

    debug_lines[debug_index] = std::move (line);
    // After this step the index points at the oldest line, which the next call overwrites, so the
    // loop below starts there and ends with the newest.
    debug_index = (debug_index + 1) % debug_line_count;

    juce::String joined;
    for (int i = 0; i < debug_line_count; ++i)
    {
        joined << debug_lines[(debug_index + i) % debug_line_count];
        if (i < debug_line_count - 1)
            joined << "\n";
    }

    // The text is joined before locking, so the mutex is held only for the move.
    const std::lock_guard<std::mutex> lock (debug_mutex);
    debug_text = std::move (joined);
}

void sorvel_dsp::debug (int value, bool timestamp)    { debug (juce::String (value), timestamp); }
void sorvel_dsp::debug (float value, bool timestamp)  { debug (juce::String (value), timestamp); }
void sorvel_dsp::debug (double value, bool timestamp) { debug (juce::String (value), timestamp); }
void sorvel_dsp::debug (bool value, bool timestamp)   { debug (juce::String (value ? "true" : "false"), timestamp); }

juce::String sorvel_dsp::get_preset (int, char)
{
    return "[NOT IMPLEMENTED]";
}

void sorvel_dsp::set_preset (const juce::String&, int, char, bool) {}

bool sorvel_dsp::is_valid_preset_string (juce::String text, char separator)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;

    // The cast through unsigned char keeps a separator above 0x7F from turning negative where char
    // is signed.
    const juce::String allowed = juce::String::charToString ((juce::juce_wchar) (unsigned char) separator) + "-.0123456789";
    if (! t.containsOnly (allowed))
        return false;

    const auto sep = (juce::juce_wchar) (unsigned char) separator;
    // With ';' as separator, "0.5;1;" passes, while "0.5;1" and ";1;" fail.
    return t.getLastCharacter() == sep && t[0] != sep;
}
