// Feeds arbitrary bytes to the saved-state reader. Whatever comes in, the
// program index stays within the programs, the height within what the meter
// window can show, every program value is one its parameter can hold (whole
// steps where it has them), the settings-window position it read goes through
// the placement check without overflowing, and the state written afterwards
// reads back unchanged.
#include "processor.h"
#include "settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    PexalAudioProcessor& processor()
    {
        // Kept to the end of the process: torn down at exit it would race the
        // framework's own shutdown.
        static auto* init = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (init);
        static PexalAudioProcessor* p = []
        {
            char home[] = "/tmp/pexal-fuzz-XXXXXX";
            if (mkdtemp (home) != nullptr)
                setenv ("HOME", home, 1);
            return new PexalAudioProcessor();
        }();
        return *p;
    }

    bool value_fits (const potentiometer& pot, float v)
    {
        if (pot.ttype == toggle)
            return v == pot.minimumvalue || v == pot.maximumvalue;
        const bool whole = pot.ttype != integer || v == std::round (v);
        return std::isfinite (v) && v >= pot.minimumvalue && v <= pot.maximumvalue && whole;
    }

    juce::MemoryBlock saved (PexalAudioProcessor& p)
    {
        juce::MemoryBlock mb;
        p.getStateInformation (mb);
        return mb;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    const int index = p.getCurrentProgram();
    if (index < 0 || index >= p.getNumPrograms())
        std::abort();
    const int h = p.height.load();
    if (h != p.clamp_height (h))
        std::abort();

    // The check the meter window makes before it puts the settings window
    // there (built with -fno-sanitize-recover, an overflow stops the run).
    const juce::Array<juce::Rectangle<int>> displays { juce::Rectangle<int> (0, 0, 2560, 1600), juce::Rectangle<int> (-1920, 0, 1920, 1080) };
    PexalAudioProcessorSettings::title_bar_within ({ p.settings_x.load(), p.settings_y.load() }, { 200, 174 },
                                                   { 20, 1, 1, 1 }, displays);

    for (const auto& program : p.presets)
        for (int j = 0; j < p.paramcount; ++j)
            if (! value_fits (p.pots[j], program.values[j]))
                std::abort();

    const auto first = saved (p);
    p.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saved (p);
    if (first != second)
        std::abort();
    return 0;
}
