#include "processor.h"

#include "editor.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

#include <locale.h>

namespace
{
    // The audio thread reads the current program's "stereo" value while the
    // message thread may write it: both sides go through whole 32-bit accesses.
    float load_relaxed (const float& v)
    {
        float out;
        __atomic_load (&v, &out, __ATOMIC_RELAXED);
        return out;
    }

    void store_relaxed (float& v, float x)
    {
        __atomic_store (&v, &x, __ATOMIC_RELAXED);
    }

    void atomic_add (std::atomic<float>& target, float amount)
    {
        float old = target.load (std::memory_order_relaxed);
        while (! target.compare_exchange_weak (old, old + amount, std::memory_order_relaxed)) {}
    }

    // Program names are single lines of the state text: only a line feed ends one.
    juce::String single_line (const juce::String& name)
    {
        return name.replaceCharacter ('\n', ' ');
    }

    // Lines of the saved state text. Reading past the end, whether the text ends
    // with a line feed or not, gives empty lines.
    class line_reader
    {
    public:
        explicit line_reader (const std::string& t) : text (t) {}

        std::string next()
        {
            if (pos >= text.size())
                return {};
            const auto end = text.find ('\n', pos);
            if (end == std::string::npos)
            {
                auto line = text.substr (pos);
                pos = text.size();
                return line;
            }
            auto line = text.substr (pos, end - pos);
            pos = end + 1;
            return line;
        }

        // Integers as strtol reads them in base 10; the text "stoi" on failure.
        bool next_int (int& out, const char*& failure)
        {
            const auto line = next();
            errno = 0;
            char* end = nullptr;
            const long v = std::strtol (line.c_str(), &end, 10);
            if (end == line.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
            {
                failure = "stoi";
                return false;
            }
            out = (int) v;
            return true;
        }

        // Numbers as strtof reads them with a "." decimal point; "stof" on failure,
        // as for "nan" and "inf", which no parameter can hold.
        bool next_float (float& out, const char*& failure)
        {
            static const locale_t c_locale = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
            const auto line = next();
            errno = 0;
            char* end = nullptr;
            const float v = strtof_l (line.c_str(), &end, c_locale);
            if (end == line.c_str() || errno == ERANGE || ! std::isfinite (v))
            {
                failure = "stof";
                return false;
            }
            out = v;
            return true;
        }

    private:
        const std::string& text;
        size_t pos = 0;
    };
}

namespace
{
    // RMS and clip test of the first channels of a block. Each channel's sum
    // runs in sample order in single precision; walking the channels side by
    // side lets their two independent sums overlap in the pipeline.
    template <int channels>
    void measure (const float* const* data, int n, float* rms, bool* clipped)
    {
        float sum[channels] = {};
        float peak[channels] = {};
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const float s = data[c][i];
                const float a = std::fabs (s);
                // A sample that is not finite adds nothing, so one bad sample cannot
                // poison the sum; an infinite one still counts as a clip below.
                sum[c] = sum[c] + (a <= FLT_MAX ? s * s : 0.0f);
                peak[c] = a > peak[c] ? a : peak[c];
            }
        }
        for (int c = 0; c < channels; ++c)
        {
            // 0.999f is the float nearest 0.999: |x| >= it equals |x| >= 0.999 in double.
            clipped[c] = peak[c] >= 0.999f;
            rms[c] = std::sqrt (sum[c] / (float) n);
        }
    }
}

PexalAudioProcessor::PexalAudioProcessor()
    : sorvel_dsp (BusesProperties()
                      .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                      .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                  &state),
      state (*this, &undo_manager, "Parameters", create_parameters())
{
    for (auto& p : presets)
        p = pluginpreset ({}, -18.0f, 3.0f, 5.0f, 0.0f);

    init();

    const auto& defaults = presets[0].values;
    pots[0] = potentiometer ("Nominal", "nominal", defaults[0], -24.0f, -6.0f, integer);
    pots[1] = potentiometer ("Rise speed", "damping", defaults[1], 1.0f, 10.0f, integer);
    pots[2] = potentiometer ("Decay speed", "decay", defaults[2], 1.0f, 10.0f, integer);
    pots[3] = potentiometer ("Stereo", "stereo", defaults[3], 0.0f, 1.0f, toggle);

    presets[0] = pluginpreset ("Default", -18.0f, 3.0f, 5.0f, 0.0f);

    auto* settings = props.getUserSettings();
    for (int i = 0; i < paramcount; ++i)
    {
        const bool kept = settings != nullptr && settings->containsKey (pots[i].id);
        const double stored = kept ? settings->getDoubleValue (pots[i].id, 0.0) : 0.0;
        // A hand-edited default of "nan" or "inf" counts as never saved.
        if (kept && std::isfinite (stored))
        {
            const auto saved = legal_value (i, stored);
            pots[i].defaultvalue = saved;
            presets[0].values[i] = saved;
        }
        else
        {
            presets[0].values[i] = pots[i].inflate (state.getParameter (pots[i].id)->getValue());
        }
        add_listener (pots[i].id);
    }

    for (int j = 1; j < getNumPrograms(); ++j)
    {
        presets[j] = presets[0];
        presets[j].name = "Program " + juce::String (j);
    }
}

PexalAudioProcessor::~PexalAudioProcessor()
{
    close();
}

juce::AudioProcessorValueTreeState::ParameterLayout PexalAudioProcessor::create_parameters()
{
    using namespace juce;
    std::vector<std::unique_ptr<RangedAudioParameter>> params;
    params.push_back (std::make_unique<AudioParameterInt> (
        ParameterID ("nominal", 1), "Nominal", -24, -6, -18,
        AudioParameterIntAttributes().withLabel ("")
                                     .withStringFromValueFunction (todb)
                                     .withValueFromStringFunction (fromdb)));
    params.push_back (std::make_unique<AudioParameterInt> (ParameterID ("damping", 1), "Rise speed", 1, 10, 3));
    params.push_back (std::make_unique<AudioParameterInt> (ParameterID ("decay", 1), "Decay speed", 1, 10, 5));
    params.push_back (std::make_unique<AudioParameterBool> (
        ParameterID ("stereo", 1), "Stereo", false,
        AudioParameterBoolAttributes().withLabel ("")
                                      .withStringFromValueFunction (tostereo)
                                      .withValueFromStringFunction (fromstereo)));
    return { params.begin(), params.end() };
}

bool PexalAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the input is measured; the output may be anything the host offers
    // (none, mono, stereo). Tying it to the input would let one output channel
    // narrow a stereo input to mono.
    const int channels = layouts.getMainInputChannelSet().size();
    return channels == 1 || channels == 2;
}

void PexalAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals no_denormals;

    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || n == 0)
        return;

    const int nIn = getTotalNumInputChannels();
    const int measured = juce::jmin (nIn, 2, buffer.getNumChannels());

    float r[2] = { 0.0f, 0.0f };
    bool clipped[2] = { false, false };
    if (measured == 2)
        measure<2> (buffer.getArrayOfReadPointers(), n, r, clipped);
    else if (measured == 1)
        measure<1> (buffer.getArrayOfReadPointers(), n, r, clipped);

    if (juce::JUCEApplicationBase::isStandaloneApp())
        buffer.clear();
    else
        for (int c = nIn; c < getTotalNumOutputChannels(); ++c)
            buffer.clear (c, 0, n);

    // Only this thread raises the count and the meter window only resets it, so
    // the check cannot be overtaken: the count saturates instead of overflowing.
    if (rms_count.load (std::memory_order_relaxed) < INT_MAX)
        rms_count.fetch_add (1, std::memory_order_relaxed);

    const float stereo = load_relaxed (presets[currentpreset.load (std::memory_order_relaxed)].values[3]);

    if (nIn == 1)
    {
        const float sq = r[0] * r[0];
        atomic_add (rms_sum_left, sq);
        atomic_add (rms_sum_right, sq);
        if (clipped[0])
        {
            peak_left.store (true);
            peak_right.store (true);
        }
    }
    else if (stereo > 0.5f)
    {
        atomic_add (rms_sum_left, r[0] * r[0]);
        atomic_add (rms_sum_right, r[1] * r[1]);
        if (clipped[0])
            peak_left.store (true);
        if (clipped[1])
            peak_right.store (true);
    }
    else
    {
        const float m = std::sqrt ((r[0] * r[0] + r[1] * r[1]) * 0.5f);
        atomic_add (rms_sum_left, m * m);
        if (clipped[0] || clipped[1])
            peak_left.store (true);
    }
}

int PexalAudioProcessor::clamp_height (int meter_height) const
{
    // The meter window's own rule, strip included, at any interface scale it
    // takes: a height kept at one scale is the user's at every other, where
    // the window shows the nearest it can without changing it.
    const float strip = (float) PexalAudioProcessorEditor::strip_height;
    const int lowest = sorvel_gui::smallest_base_reaching ((float) max_ui_scale, strip, PexalAudioProcessorEditor::min_window_side);
    const int highest = sorvel_gui::largest_base_within ((float) min_ui_scale, strip, PexalAudioProcessorEditor::max_window_height);
    return juce::jlimit (lowest, highest, meter_height);
}

float PexalAudioProcessor::legal_value (int index, double value) const
{
    // A program holds only values its parameter can hold (a switch 0 or 1, a
    // whole-number parameter a whole step within its range): one the parameter
    // would change on its way in is never kept or written back as read, since
    // the parameter's listener may not fire to correct it.
    const auto& pot = pots[index];
    if (pot.ttype == toggle)
        return value > 0.5 ? pot.maximumvalue : pot.minimumvalue;
    const auto clamped = (float) juce::jlimit ((double) pot.minimumvalue, (double) pot.maximumvalue, value);
    // The parameter's own snap: the nearest whole step for a whole-number one.
    return state.getParameter (pot.id)->getNormalisableRange().snapToLegalValue (clamped);
}

bool PexalAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* PexalAudioProcessor::createEditor()
{
    // The window works on its own copy of the current program.
    return new PexalAudioProcessorEditor (*this, paramcount, presets[currentpreset.load()], pots);
}

void PexalAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= program_count || index == currentpreset.load())
        return;

    undo_manager.beginNewTransaction ("Changed preset to " + presets[index].name);
    currentpreset.store (index);
    for (int i = 0; i < paramcount; ++i)
        state.getParameter (pots[i].id)->setValueNotifyingHost (pots[i].normalize (presets[index].values[i]));
}

const juce::String PexalAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= program_count)
        return {};
    return presets[index].name;
}

void PexalAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (index < 0 || index >= program_count)
        return;
    presets[index].name = single_line (newName);
}

void PexalAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    for (int i = 0; i < paramcount; ++i)
    {
        if (pots[i].id == parameterID)
        {
            store_relaxed (presets[currentpreset.load()].values[i], newValue);
            return;
        }
    }
}

void PexalAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << version << '\n'
        << height.load() << '\n'
        << settings_x.load() << '\n'
        << settings_y.load() << '\n'
        << (settings_open.load() ? 1 : 0) << '\n'
        << currentpreset.load() << '\n';
    for (int p = 0; p < getNumPrograms(); ++p)
    {
        out << presets[p].name.toStdString() << '\n';
        for (int j = 0; j < paramcount; ++j)
            out << presets[p].values[j] << '\n';
    }

    const auto text = out.str();
    juce::MemoryOutputStream stream (destData, false);
    stream.write (text.data(), text.size());
    stream.writeByte (0);
}

bool PexalAudioProcessor::read_state (const std::string& text)
{
    line_reader in (text);
    const char* failure = nullptr;
    const auto fail = [this, &failure]
    {
        debug (juce::String ("Error loading saved data: ") + failure, true);
        return false;
    };

    int v = 0;
    if (! in.next_int (v, failure))
        return fail();

    if (v <= 1)
    {
        auto& program = presets[currentpreset.load()];
        for (int j = 0; j < paramcount; ++j)
        {
            float value = 0.0f;
            if (j == 2)
                value = program.values[1];
            else if (! in.next_float (value, failure))
                return fail();
            store_relaxed (program.values[j], legal_value (j, value));
        }
        int h = 0;
        if (! in.next_int (h, failure))
            return fail();
        height.store (clamp_height (h));
        return true;
    }

    int h = 0;
    if (! in.next_int (h, failure))
        return fail();
    height.store (clamp_height (h));

    if (v >= 3)
    {
        int x = 0, y = 0, open = 0;
        if (! in.next_int (x, failure))
            return fail();
        settings_x.store (x);
        if (! in.next_int (y, failure))
            return fail();
        settings_y.store (y);
        if (! in.next_int (open, failure))
            return fail();
        settings_open.store (open > 0);
    }

    int index = 0;
    if (! in.next_int (index, failure))
        return fail();
    if (index < 0 || index >= program_count)
    {
        failure = "program index out of range";
        return fail();
    }
    currentpreset.store (index);

    for (int p = 0; p < getNumPrograms(); ++p)
    {
        const auto name = in.next();
        presets[p].name = juce::String::fromUTF8 (name.data(), (int) name.size());
        for (int j = 0; j < paramcount; ++j)
        {
            float value = 0.0f;
            if (v == 2 && j == 2)
                value = presets[p].values[1];
            else if (! in.next_float (value, failure))
                return fail();
            store_relaxed (presets[p].values[j], legal_value (j, value));
        }
    }
    return true;
}

void PexalAudioProcessor::push_current_program()
{
    const auto& program = presets[currentpreset.load()];
    for (int j = 0; j < paramcount; ++j)
        state.getParameter (pots[j].id)->setValueNotifyingHost (pots[j].normalize (program.values[j]));
}

void PexalAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's decoder can read one byte past a block that holds only a
    // byte-order mark: hand it a copy that ends in a zero byte.
    std::string text;
    if (data != nullptr && sizeInBytes > 0)
    {
        juce::MemoryBlock copy (data, (size_t) sizeInBytes);
        copy.append ("", 1);
        text = juce::String::createStringFromData (copy.getData(), sizeInBytes).toStdString();
    }
    read_state (text);
    push_current_program();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PexalAudioProcessor();
}
