/*
 * Drives PexalAudioProcessor through its calls and fields and checks what it measures, stores and
 * writes. Audio blocks go in through processBlock and come out as sums, a block count and peak
 * flags in shared atomic fields; saved text goes through the state calls and ends up in twenty
 * programs, the window fields and the parameters. A processor takes its defaults from the user
 * settings file while it is built, so tests write that file first and the fixture removes it
 * before and after. Parameter changes are written into the current program, so the order of
 * setting, loading and checking matters.
 */
#include "processor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

namespace
{
    void reset_settings()
    {
        user_settings_file().deleteFile();
    }

    // Deletes the settings file on both sides of a test, since a leftover would change the
    // defaults of the next processor. Processors local to a test body are destroyed before this
    // destructor runs, so a file they write on their way out is removed as well.
    struct fresh_processor : ::testing::Test
    {
        fresh_processor() { reset_settings(); }
        ~fresh_processor() override { reset_settings(); }
    };

    // Takes a value in the parameter's own units and hands it over in the 0 to 1 range, as a host
    // would: -18 for nominal, between -24 and -6, goes in as 6 / 18, a third. The listener then
    // copies the change into the current program. The id must name an existing parameter, because
    // the pointer is used unchecked.
    void set_param (PexalAudioProcessor& p, const char* id, float real_value)
    {
        auto* param = p.state.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (real_value));
    }

    float param_value (PexalAudioProcessor& p, const char* id)
    {
        auto* param = p.state.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    // Mimics a host that runs the processor as a standalone application.
    struct standalone_scope
    {
        // JUCE takes a non-null createInstance as the sign of a standalone application, so the
        // function only has to exist and returns nullptr. The destructor clears the pointer rather
        // than restoring an earlier one, so these scopes must not be nested.
        standalone_scope() { juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; }; }
        ~standalone_scope() { juce::JUCEApplicationBase::createInstance = nullptr; }
    };

    void use_mono (PexalAudioProcessor& p)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p.setBusesLayout (mono));
    }

    juce::AudioBuffer<float> block (int channels, int samples, std::function<float (int, int)> f)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, f (c, i));
        return b;
    }

    // Works on b in place: afterwards it holds the output, so a test that needs the input again
    // has to copy it first.
    void run (PexalAudioProcessor& p, juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    std::string state_text (PexalAudioProcessor& p)
    {
        juce::MemoryBlock mb;
        p.getStateInformation (mb);
        return std::string (static_cast<const char*> (mb.getData()), mb.getSize());
    }

    void load (PexalAudioProcessor& p, const std::string& text)
    {
        // Exactly the text's bytes, with nothing after them to hide a read past the end.
        const std::vector<char> bytes (text.begin(), text.end());
        p.setStateInformation (bytes.data(), (int) bytes.size());
    }

    juce::String last_log_line (PexalAudioProcessor& p)
    {
        // debug_index is the slot written next, so the newest line is the one before it. The count
        // is added first to keep the left side of % from going negative: with 20 slots and index
        // 0, (0 + 19) % 20 gives 19.
        return p.debug_lines[(p.debug_index + sorvel_dsp::debug_line_count - 1) % sorvel_dsp::debug_line_count];
    }

    // The version 3 layout: six lines for version, height, window x, window y, open flag and
    // current program, then five for each of twenty programs, its name and four values. That makes
    // 6 + 20 * 5 = 106 lines.
    std::string default_state_text()
    {
        std::string s = "3\n300\n-999\n-999\n0\n0\nDefault\n-18\n3\n5\n0\n";
        for (int p = 1; p < 20; ++p)
            s += "Program " + std::to_string (p) + "\n-18\n3\n5\n0\n";
        // The zero byte needs this constructor; adding the literal "\0" would append nothing.
        return s + std::string (1, '\0');
    }
}

//==============================================================================
// Level measurement

struct measure_case
{
    const char* what;
    bool mono_layout;
    bool stereo_on;
    std::function<float (int, int)> signal;
    // A negative number marks a sum that the case does not check; a real one is built from squares
    // and cannot be below zero.
    float left_sum, right_sum;
    bool left_peak, right_peak;
};

using measurement = fresh_processor;

// With stereo off, two input channels are averaged into the left sum and a clip in either raises
// the left flag, while the right sum and flag stay clear. A mono input feeds both sums. Clipping
// goes by magnitude, from 0.999 up.
TEST_F (measurement, blocks_add_their_share_into_the_shared_fields)
{
    // Left at 0.5 and right at 0 have mean squares of 0.25 and 0, averaged to 0.125. The root is
    // taken here and squared again in the table because the rounding of that detour belongs to the
    // exact value expected.
    const float m = std::sqrt ((0.25f + 0.0f) * 0.5f);
    const measure_case cases[] = {
        { "square wave of 1 on both channels, stereo on", false, true,
          [] (int, int i) { return (i % 2) ? 1.0f : -1.0f; }, 1.0f, 1.0f, true, true },
        { "one channel of constant 0.5", true, false,
          [] (int, int) { return 0.5f; }, 0.25f, 0.25f, false, false },
        { "stereo off, left 0.5, right silent", false, false,
          [] (int c, int) { return c == 0 ? 0.5f : 0.0f; }, m * m, 0.0f, false, false },
        { "stereo off, only the right channel clips", false, false,
          [] (int c, int i) { return (c == 1 && i == 3) ? 1.0f : 0.0f; }, -1.0f, 0.0f, true, false },
        { "clip threshold: float nearest 0.999 clips", false, true,
          [] (int c, int) { return c == 0 ? 0.999f : std::nextafter (0.999f, 0.0f); }, -1.0f, -1.0f, true, false },
        { "clip threshold: -1 clips", false, true,
          [] (int c, int) { return c == 1 ? -1.0f : 0.0f; }, 0.0f, 1.0f, false, true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        PexalAudioProcessor p;
        if (k.mono_layout)
            use_mono (p);
        set_param (p, "stereo", k.stereo_on ? 1.0f : 0.0f);

        auto b = block (2, 256, k.signal);
        run (p, b);

        EXPECT_EQ (p.rms_count.load(), 1);
        if (k.left_sum >= 0.0f)
            EXPECT_EQ (p.rms_sum_left.load(), k.left_sum);
        if (k.right_sum >= 0.0f)
            EXPECT_EQ (p.rms_sum_right.load(), k.right_sum);
        EXPECT_EQ (p.peak_left.load(), k.left_peak);
        EXPECT_EQ (p.peak_right.load(), k.right_peak);
    }
}

TEST_F (measurement, sums_are_single_precision_in_sample_order)
{
    PexalAudioProcessor p;
    set_param (p, "stereo", 1.0f);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.9f, 0.9f);
    auto b = block (2, 1000, [&] (int, int) { return dist (rng); });
    const auto copy = b;
    run (p, b);

    for (int c = 0; c < 2; ++c)
    {
        // Float addition depends on order and precision, so the reference is built as a float in
        // sample order; a double or a sum taken in several lanes could miss the exact comparison
        // below.
        float sum = 0.0f;
        for (int i = 0; i < 1000; ++i)
        {
            const float x = copy.getSample (c, i);
            sum = sum + x * x;
        }
        const float r = std::sqrt (sum / 1000.0f);
        EXPECT_EQ ((c == 0 ? p.rms_sum_left : p.rms_sum_right).load(), r * r);
    }
}

TEST_F (measurement, every_block_counts_once_whatever_its_length)
{
    PexalAudioProcessor p;
    set_param (p, "stereo", 1.0f);
    auto a = block (2, 256, [] (int, int) { return 0.5f; });
    auto b = block (2, 1024, [] (int, int) { return 0.25f; });
    run (p, a);
    run (p, b);
    EXPECT_EQ (p.rms_count.load(), 2);
    // Each block adds its own mean square, unweighted: 0.3125 over two blocks averages 0.15625,
    // where weighting by length would give 128 / 1280 = 0.1.
    EXPECT_FLOAT_EQ (p.rms_sum_left.load(), 0.25f + 0.0625f);
}

// A block without channels or samples has no mean square, and counting it would lower the average
// that the sum and count give.
TEST_F (measurement, empty_buffers_change_nothing)
{
    PexalAudioProcessor p;
    juce::AudioBuffer<float> no_channels (0, 64), no_samples (2, 0);
    run (p, no_channels);
    run (p, no_samples);
    EXPECT_EQ (p.rms_count.load(), 0);
    EXPECT_EQ (p.rms_sum_left.load(), 0.0f);
    EXPECT_EQ (p.rms_sum_right.load(), 0.0f);
    EXPECT_FALSE (p.peak_left.load());
}

// The flag is cleared by the reader's exchange, not by later blocks, so a single clipped block is
// not lost when quieter ones follow before the meter looks.
TEST_F (measurement, a_raised_flag_stays_until_taken)
{
    PexalAudioProcessor p;
    set_param (p, "stereo", 1.0f);
    auto clip = block (2, 64, [] (int, int) { return 1.0f; });
    run (p, clip);
    for (int i = 0; i < 5; ++i)
    {
        auto quiet = block (2, 64, [] (int, int) { return 0.1f; });
        run (p, quiet);
    }
    EXPECT_TRUE (p.peak_left.exchange (false));
    EXPECT_TRUE (p.peak_right.exchange (false));
}

TEST_F (measurement, samples_that_are_not_finite_add_nothing)
{
    PexalAudioProcessor p;
    set_param (p, "stereo", 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto bad = block (2, 4, [&] (int c, int i) { return i == 1 ? (c == 0 ? nan : -inf) : 0.5f; });
    run (p, bad);

    // The bad sample counts as zero but stays in the divisor: 0.75 / 4 = 0.1875, not 0.75 / 3.
    const float r = std::sqrt ((0.25f + 0.25f + 0.25f) / 4.0f);
    EXPECT_EQ (p.rms_sum_left.load(), r * r);
    EXPECT_EQ (p.rms_sum_right.load(), r * r);
    EXPECT_FALSE (p.peak_left.load()) << "a NaN is no clip";
    EXPECT_TRUE (p.peak_right.load()) << "an infinite sample clips";

    // Taken by the meter, then a normal block measures normally again.
    p.rms_sum_left.exchange (0.0f);
    p.rms_sum_right.exchange (0.0f);
    auto good = block (2, 4, [] (int, int) { return 0.5f; });
    run (p, good);
    // A NaN left in the sum would stay there, since NaN plus a number is NaN.
    EXPECT_EQ (p.rms_sum_left.load(), 0.25f);
}

TEST_F (measurement, the_block_count_saturates_instead_of_overflowing)
{
    PexalAudioProcessor p;
    // One block reaches INT_MAX and the next two must leave it there; a plain increment would wrap
    // to a negative count.
    p.rms_count.store (INT_MAX - 1);
    for (int i = 0; i < 3; ++i)
    {
        auto b = block (2, 8, [] (int, int) { return 0.0f; });
        run (p, b);
    }
    EXPECT_EQ (p.rms_count.load(), INT_MAX);
}

TEST_F (measurement, output_is_silent_only_in_the_standalone_application)
{
    {
        PexalAudioProcessor p;
        auto b = block (2, 32, [] (int, int) { return 0.3f; });
        run (p, b);
        EXPECT_EQ (b.getSample (1, 31), 0.3f) << "a plug-in passes its input through";
    }
    {
        standalone_scope standalone;
        PexalAudioProcessor p;
        auto b = block (2, 32, [] (int, int) { return 0.3f; });
        run (p, b);
        EXPECT_EQ (b.getMagnitude (0, 32), 0.0f);
    }
}

TEST_F (measurement, bus_layouts)
{
    using juce::AudioChannelSet;
    // The input has to be mono or stereo. The output may also be disabled and need not match the
    // input; three channels are refused.
    struct { AudioChannelSet in, out; bool ok; } cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), true },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false },
    };
    PexalAudioProcessor p;
    for (const auto& k : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (k.in);
        layout.outputBuses.add (k.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), k.ok) << k.in.getDescription() << " -> " << k.out.getDescription();
    }
}

TEST_F (measurement, the_input_is_measured_whatever_the_output_channels)
{
    // As the host's player sets the processor up for a device's channels: a
    // stereo input keeps both channels with no, one or two outputs.
    for (const bool standalone : { true, false })
        for (const int ins : { 1, 2 })
            for (const int outs : { 0, 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << ins << " in, " << outs << " out" << (standalone ? ", standalone" : ", plug-in"));
                // Declared before p, so an engaged scope outlives the processor; the optional
                // leaves the plug-in runs without one.
                std::optional<standalone_scope> scope;
                if (standalone)
                    scope.emplace();
                PexalAudioProcessor p;
                set_param (p, "stereo", 1.0f);
                p.setPlayConfigDetails (ins, outs, 48000.0, 64);
                EXPECT_EQ (p.getTotalNumInputChannels(), ins);
                EXPECT_EQ (p.getTotalNumOutputChannels(), outs);

                // The player hands over max (ins, outs) channels, inputs first.
                auto b = block (std::max (ins, outs), 64, [&] (int c, int) { return c < ins ? (c == 0 ? 0.5f : 0.25f) : 0.7f; });
                run (p, b);
                EXPECT_EQ (p.rms_sum_left.load(), 0.25f);
                // One input fills both sums with 0.25. A 0.49 here would mean that the 0.7 placed
                // in a channel beyond the inputs had been measured.
                EXPECT_EQ (p.rms_sum_right.load(), ins == 2 ? 0.0625f : 0.25f);

                // The app's output is silence; a plug-in passes its inputs
                // through and leaves no output channel as it found it.
                for (int c = 0; c < outs; ++c)
                    EXPECT_EQ (b.getSample (c, 10), standalone || c >= ins ? 0.0f : (c == 0 ? 0.5f : 0.25f)) << "output " << c;
            }
}

//==============================================================================
// Parameters, programs and saved defaults

using programs = fresh_processor;

TEST_F (programs, built_without_a_settings_file)
{
    PexalAudioProcessor p;
    EXPECT_EQ (p.getName(), "Pexal");
    EXPECT_EQ (p.getNumPrograms(), 20);
    EXPECT_EQ (p.getProgramName (0), "Default");
    for (int j = 0; j < 20; ++j)
    {
        if (j > 0)
            EXPECT_EQ (p.getProgramName (j), "Program " + juce::String (j));
        // values is a plain array, so it is copied into a vector to make EXPECT_EQ compare the
        // numbers and not the addresses.
        EXPECT_EQ (std::vector<float> (p.presets[j].values, p.presets[j].values + 4), (std::vector<float> { -18, 3, 5, 0 }));
    }
    const char* names[] = { "Nominal", "Rise speed", "Decay speed", "Stereo" };
    const char* ids[] = { "nominal", "damping", "decay", "stereo" };
    const float defaults[] = { -18, 3, 5, 0 }, mins[] = { -24, 1, 1, 0 }, maxs[] = { -6, 10, 10, 1 };
    const ptype kinds[] = { integer, integer, integer, toggle };
    // The index has one meaning throughout: nominal, damping, decay, stereo, in the descriptors,
    // in a program's values and in the saved lines.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.pots[i].name, names[i]);
        EXPECT_EQ (p.pots[i].id, ids[i]);
        EXPECT_EQ (p.pots[i].defaultvalue, defaults[i]);
        EXPECT_EQ (p.pots[i].minimumvalue, mins[i]);
        EXPECT_EQ (p.pots[i].maximumvalue, maxs[i]);
        EXPECT_EQ (p.pots[i].ttype, kinds[i]);
        EXPECT_EQ (p.state.getParameter (ids[i])->getName (100), names[i]);
    }
}

TEST_F (programs, saved_defaults_fill_every_program_but_not_the_parameters)
{
    {
        // The file is written and closed in a scope of its own before the processor exists,
        // because the defaults are read while it is built.
        juce::PropertiesFile::Options o;
        juce::PropertiesFile file (user_settings_file(), o);
        file.setValue ("nominal", -12.0);
        file.setValue ("stereo", 1.0);
        ASSERT_TRUE (file.saveIfNeeded());
    }
    PexalAudioProcessor p;
    EXPECT_EQ (p.pots[0].defaultvalue, -12.0f);
    EXPECT_EQ (p.pots[1].defaultvalue, 3.0f);
    EXPECT_EQ (p.pots[2].defaultvalue, 5.0f);
    EXPECT_EQ (p.pots[3].defaultvalue, 1.0f);
    for (const auto& program : p.presets)
        EXPECT_EQ (std::vector<float> (program.values, program.values + 4), (std::vector<float> { -12, 3, 5, 1 }));
    // The parameters still start at the built-in -18 and 0, although the current program already
    // holds -12 and 1.
    EXPECT_EQ (param_value (p, "nominal"), -18.0f);
    EXPECT_EQ (param_value (p, "stereo"), 0.0f);

    // Measured as stereo: the right sum receives the right channel alone.
    auto b = block (2, 16, [] (int c, int) { return c == 0 ? 0.0f : 0.5f; });
    run (p, b);
    EXPECT_EQ (p.rms_sum_left.load(), 0.0f);
    // Going by the stereo parameter's 0, the channels would be averaged, giving 0.125 left and 0
    // right; measuring follows the saved default here.
    EXPECT_EQ (p.rms_sum_right.load(), 0.25f);
}

TEST (formatters, text_conversions)
{
    EXPECT_EQ (todb (-18, 0), "-18db");
    // Results are held between -24 and -6, so -30 becomes -24 and 12 becomes -6. Text without a
    // number ends where 0 does, at the upper limit.
    struct { const char* text; int value; } db[] = {
        { "-12db", -12 }, { "-30", -24 }, { "12", -6 }, { "0", -6 }, { "", -6 }, { "loud", -6 }, { "  -20", -20 },
    };
    for (const auto& k : db)
        EXPECT_EQ (fromdb (k.text), k.value) << k.text;

    EXPECT_EQ (tostereo (true, 0), "stereo");
    EXPECT_EQ (tostereo (false, 0), "mono");
    // In this table only mono, off and 0 switch stereo off, and MONO works in capitals; the rest,
    // an empty text included, switches it on.
    struct { const char* text; bool on; } st[] = {
        { "Stereo", true }, { "on", true }, { "1", true }, { "false", true }, { "true", true }, { "no", true },
        { "", true }, { "MONO", false }, { "off", false }, { "0", false },
    };
    for (const auto& k : st)
        EXPECT_EQ (fromstereo (k.text), k.on) << k.text;

    const potentiometer nominal ("Nominal", "nominal", -18, -24, -6, integer);
    // The position within the range: (-18 + 24) / 18 is a third.
    EXPECT_FLOAT_EQ (nominal.normalize (-18), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (nominal.normalize (-6), 1.0f);
    // Values outside the range are not clamped: (0 + 24) / 18 = 4 / 3. inflate goes the other way
    // without rounding, even for an integer type: 1 + 0.5 * 9 = 5.5.
    EXPECT_FLOAT_EQ (nominal.normalize (0), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ (potentiometer ("Rise speed", "damping", 3, 1, 10, integer).inflate (0.5f), 5.5f);
}

TEST_F (programs, switching_programs)
{
    PexalAudioProcessor p;
    p.presets[5] = pluginpreset ("Loud", -6, 7, 2, 1);

    // Naming a transaction first gives the check below something to detect: setting the current
    // index again must not open another one.
    p.undo_manager.beginNewTransaction ("before");
    p.setCurrentProgram (0);
    EXPECT_EQ (p.undo_manager.getCurrentTransactionName(), "before") << "same index: no transaction";

    p.setCurrentProgram (5);
    EXPECT_EQ (p.undo_manager.getCurrentTransactionName(), "Changed preset to Loud");
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (param_value (p, "nominal"), -6.0f);
    EXPECT_EQ (param_value (p, "damping"), 7.0f);
    EXPECT_EQ (param_value (p, "decay"), 2.0f);
    EXPECT_EQ (param_value (p, "stereo"), 1.0f);
    // Parameter changes are written into the current program, so the index has to move to 5 before
    // the parameters do; in the other order program 0 would take over Loud's values.
    EXPECT_EQ (std::vector<float> (p.presets[0].values, p.presets[0].values + 4), (std::vector<float> { -18, 3, 5, 0 }));

    // Out of range: ignored.
    p.setCurrentProgram (20);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (p.getProgramName (20), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    p.changeProgramName (20, "x");
    p.changeProgramName (-1, "x");
    for (int j = 0; j < 20; ++j)
        EXPECT_EQ (p.getProgramName (j), j == 0 ? "Default" : j == 5 ? "Loud" : "Program " + juce::String (j));
}

TEST_F (programs, names_and_the_listener)
{
    PexalAudioProcessor p;
    p.changeProgramName (3, "Vocals");
    EXPECT_EQ (p.getProgramName (3), "Vocals");
    // A name takes one line of the saved text, so a line feed becomes a space; a carriage return
    // ends no line there and stays.
    p.changeProgramName (4, "two\nlines\r");
    EXPECT_EQ (p.getProgramName (4), "two lines\r");

    p.currentpreset.store (2);
    p.parameterChanged ("decay", 7.0f);
    EXPECT_EQ (std::vector<float> (p.presets[2].values, p.presets[2].values + 4), (std::vector<float> { -18, 3, 7, 0 }));
    p.parameterChanged ("volume", 1.0f);
    EXPECT_EQ (std::vector<float> (p.presets[2].values, p.presets[2].values + 4), (std::vector<float> { -18, 3, 7, 0 }));

    // A real parameter change lands in the current program, snapped to its step.
    set_param (p, "damping", 9.4f);
    EXPECT_EQ (p.presets[2].values[1], 9.0f);
}

//==============================================================================
// Processor base: settings file, debug log, preset hooks

using processor_base = fresh_processor;

TEST_F (processor_base, interface_scale_round_trip)
{
    {
        PexalAudioProcessor p;
        EXPECT_EQ (p.ui_scale, -1.0);
        p.set_ui_scale (1.0);
    }
    ASSERT_TRUE (user_settings_file().existsAsFile()) << "written when the processor goes";
    EXPECT_TRUE (user_settings_file().loadFileAsString().contains ("UIScale"));
    PexalAudioProcessor next;
    EXPECT_EQ (next.ui_scale, 1.0);
}

TEST_F (processor_base, a_stored_scale_outside_half_to_four_is_ignored)
{
    // Both limits are accepted. A value outside them, not finite or not numeric gives -1, the same
    // as no stored scale, and is not moved to the nearest limit.
    struct { const char* stored; double scale; } cases[] = {
        { "1.5", 1.5 }, { "0.5", 0.5 }, { "4", 4.0 },
        { "0.49", -1.0 }, { "4.01", -1.0 }, { "40", -1.0 }, { "0", -1.0 }, { "-2", -1.0 },
        { "nan", -1.0 }, { "inf", -1.0 }, { "abc", -1.0 },
    };
    for (const auto& k : cases)
    {
        {
            juce::PropertiesFile::Options o;
            juce::PropertiesFile file (user_settings_file(), o);
            file.setValue ("UIScale", k.stored);
            ASSERT_TRUE (file.saveIfNeeded());
        }
        PexalAudioProcessor p;
        EXPECT_EQ (p.ui_scale, k.scale) << k.stored;
        reset_settings();
    }
}

TEST_F (processor_base, debug_ring_keeps_the_last_twenty_lines)
{
    PexalAudioProcessor p;
    p.debug ("first", false);
    // The slots are joined oldest first, with 19 line feeds between the 20 of them, empty ones
    // included.
    EXPECT_EQ (p.debug_text, juce::String::repeatedString ("\n", 19) + "first");

    for (int i = 2; i <= 20; ++i)
        p.debug (i, false);
    auto lines = juce::StringArray::fromLines (p.debug_text);
    ASSERT_EQ (lines.size(), 20);
    EXPECT_EQ (lines[0], "first");
    EXPECT_EQ (lines[19], "20");

    p.debug (0.5f, false);
    lines = juce::StringArray::fromLines (p.debug_text);
    EXPECT_EQ (lines[0], "2");
    EXPECT_EQ (lines[19], "0.5");

    p.debug (true, false);
    p.debug (1.0 / 3.0, false);
    p.debug ("a\nb", false);
    lines = juce::StringArray::fromLines (p.debug_text);
    EXPECT_EQ (lines.size(), 21) << "a line holding a line feed takes one slot";
    // The slots now hold 5 to 20, then 0.5, true, 0.333333 and the line with the line feed.
    // Splitting that last one gives 16 + 3 + 2 = 21 lines, which puts true at 17 and b at 20.
    EXPECT_EQ (lines[17], "true");
    EXPECT_EQ (lines[18], "0.333333");
    EXPECT_EQ (lines[20], "b");

    p.debug ("stamped", true);
    const auto line = last_log_line (p).toStdString();
    // The hour has no leading zero, while minutes and seconds take two digits, as in 9:05:07.
    EXPECT_TRUE (std::regex_match (line, std::regex ("([1-9]|1[0-9]|2[0-3]|0):[0-5][0-9]:[0-5][0-9] stamped"))) << line;
}

TEST_F (processor_base, preset_hooks_and_listener_list)
{
    PexalAudioProcessor p;
    EXPECT_EQ (p.get_preset (3, ','), "[NOT IMPLEMENTED]");
    // Spaces at both ends are ignored. What is left may hold digits, points, minus signs and
    // separators, must not start with a separator and must end with one. The pieces are not parsed
    // as numbers, so "--..," passes, while the inner space in "1, 2," fails.
    struct { const char* text; bool valid; } cases[] = {
        { "1,2.5,-3,", true }, { "  1,2.5,-3,  ", true }, { "--..,", true },
        { "", false }, { "   ", false }, { ",1,", false }, { "1,2", false },
        { "1,a,", false }, { "1;2,", false }, { "1, 2,", false },
    };
    for (const auto& k : cases)
        EXPECT_EQ (p.is_valid_preset_string (k.text, ','), k.valid) << '"' << k.text << '"';

    EXPECT_EQ (p.listened_params, juce::StringArray ({ "nominal", "damping", "decay", "stereo" }));
    p.close();
    EXPECT_EQ (p.listened_params.size(), 4);
}

//==============================================================================
// Saved state text

using saved_state = fresh_processor;

TEST_F (saved_state, a_fresh_processor_writes_106_lines_and_a_zero_byte)
{
    PexalAudioProcessor p;
    EXPECT_EQ (state_text (p), default_state_text());
}

TEST_F (saved_state, round_trip_restores_every_field_and_pushes_the_program)
{
    PexalAudioProcessor a;
    a.height.store (412);
    a.settings_x.store (120);
    a.settings_y.store (-40);
    a.settings_open.store (true);
    a.presets[7] = pluginpreset (juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x94 live"), -9, 2, 8, 1);
    a.presets[3].values[0] = -12.0f;
    // The index is stored without setCurrentProgram, so a's own parameters keep their defaults.
    // The text is written from the programs, and the -9, 2, 8 and 1 found in b's parameters below
    // come from program 7 as loaded.
    a.currentpreset.store (7);
    const auto text = state_text (a);

    PexalAudioProcessor b;
    load (b, text);
    EXPECT_EQ (state_text (b), text);
    EXPECT_EQ (b.height.load(), 412);
    EXPECT_EQ (b.settings_x.load(), 120);
    EXPECT_EQ (b.settings_y.load(), -40);
    EXPECT_TRUE (b.settings_open.load());
    EXPECT_EQ (b.getCurrentProgram(), 7);
    EXPECT_EQ (b.getProgramName (7).toStdString(), "Caf\xc3\xa9 \xe2\x80\x94 live");
    EXPECT_EQ (b.presets[3].values[0], -12.0f);
    EXPECT_EQ (param_value (b, "nominal"), -9.0f);
    EXPECT_EQ (param_value (b, "damping"), 2.0f);
    EXPECT_EQ (param_value (b, "decay"), 8.0f);
    EXPECT_EQ (param_value (b, "stereo"), 1.0f);
}

TEST_F (saved_state, older_versions)
{
    // Version 2: no decay lines, no settings-window lines.
    std::string v2 = "2\n250\n4\n";
    // Each program takes four lines: name, nominal, rise speed and stereo. The rise speeds 1 + p %
    // 10 run from 1 to 10 and so stay within range.
    for (int p = 0; p < 20; ++p)
        v2 += "Old " + std::to_string (p) + "\n-10\n" + std::to_string (1 + p % 10) + "\n1\n";
    {
        PexalAudioProcessor p;
        p.settings_x.store (5);
        p.settings_open.store (true);
        load (p, v2);
        EXPECT_EQ (p.height.load(), 250);
        EXPECT_EQ (p.getCurrentProgram(), 4);
        EXPECT_EQ (p.settings_x.load(), 5);
        EXPECT_TRUE (p.settings_open.load());
        for (int j = 0; j < 20; ++j)
        {
            EXPECT_EQ (p.getProgramName (j), "Old " + juce::String (j));
            // Decay takes over the rise speed; in program 4, the current one, that is 1 + 4 % 10 =
            // 5, the value pushed to the parameter below.
            EXPECT_EQ (p.presets[j].values[2], p.presets[j].values[1]);
            EXPECT_EQ (p.presets[j].values[3], 1.0f);
        }
        EXPECT_EQ (param_value (p, "decay"), 5.0f);
    }
    // Version 1 (and anything at or below it): one program's values and the height.
    for (const char* version : { "1", "0", "-5" })
    {
        PexalAudioProcessor p;
        // A version 1 text names no program, so its values go into whichever is current. Its lines
        // are nominal, rise speed, stereo and height, and decay again copies the rise speed, here
        // 6.
        p.currentpreset.store (3);
        load (p, std::string (version) + "\n-8\n6\n1\n333\n");
        EXPECT_EQ (std::vector<float> (p.presets[3].values, p.presets[3].values + 4), (std::vector<float> { -8, 6, 6, 1 })) << version;
        EXPECT_EQ (p.height.load(), 333);
        EXPECT_EQ (p.getCurrentProgram(), 3);
        EXPECT_EQ (p.getProgramName (3), "Program 3");
        EXPECT_EQ (std::vector<float> (p.presets[4].values, p.presets[4].values + 4), (std::vector<float> { -18, 3, 5, 0 }));
    }
    // Versions above 3 read as 3.
    {
        PexalAudioProcessor p;
        auto text = default_state_text();
        text[0] = '7';
        text.replace (text.find ("\n300\n"), 5, "\n301\n");
        load (p, text);
        EXPECT_EQ (p.height.load(), 301);
        // Without log lines debug_text is nothing but line feeds, which trim removes, so an empty
        // result means that the load logged nothing.
        EXPECT_EQ (p.debug_text.trim(), "");
    }
}

TEST_F (saved_state, line_values)
{
    struct { const char* open_line; bool open; } flags[] = { { "2", true }, { "1", true }, { "0", false }, { "-1", false } };
    for (const auto& k : flags)
    {
        PexalAudioProcessor p;
        p.settings_open.store (! k.open);
        auto text = default_state_text();
        // The first -999 is followed by another, so this pattern finds the second one and the open
        // flag after it.
        text.replace (text.find ("\n-999\n0\n"), 8, std::string ("\n-999\n") + k.open_line + "\n");
        load (p, text);
        EXPECT_EQ (p.settings_open.load(), k.open) << k.open_line;
    }
    PexalAudioProcessor p;
    auto text = default_state_text();
    text.replace (text.find ("\n300\n"), 5, "\n300px\n");
    // This replaces the first -999, the window's x. A line counts when it begins with a number:
    // 300px reads as 300, and 12.7 stops at the point and gives 12.
    text.replace (text.find ("\n-999\n"), 6, "\n12.7\n");
    load (p, text);
    EXPECT_EQ (p.height.load(), 300);
    EXPECT_EQ (p.settings_x.load(), 12);
    EXPECT_EQ (p.debug_text.trim(), "");
}

TEST_F (saved_state, failures_keep_what_was_read_and_are_logged)
{
    struct failure_case
    {
        const char* what;
        std::string text;
        const char* log;
        int height, program;
    };
    std::string cut = "3\n410\n10\n20\n1\n";
    std::string bad_value = default_state_text();
    bad_value.replace (bad_value.find ("Program 2\n-18"), 13, "Program 2\nx");
    std::string no_final_lf = "3\n420\n10\n20\n0\n1\nOnly\n-7";
    std::string index_high = "3\n430\n10\n20\n0\n20\nX\n-7\n";
    std::string index_low = "3\n440\n10\n20\n0\n-1\nX\n-7\n";

    const failure_case cases[] = {
        { "empty block", "", "stoi", 300, 0 },
        { "first line holds no number", "three\n", "stoi", 300, 0 },
        { "only a byte-order mark", "\xef\xbb\xbf", "stoi", 300, 0 },
        { "cut after the settings-window lines", cut, "stoi", 410, 0 },
        { "a number line without a number", bad_value, "stof", 300, 0 },
        { "last line without a line feed", no_final_lf, "stof", 420, 1 },
        { "program index beyond the programs", index_high, "program index out of range", 430, 0 },
        { "negative program index", index_low, "program index out of range", 440, 0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        PexalAudioProcessor p;
        // The listener also writes this into program 0, the current one. Where the load ends on a
        // program that holds -18, the -10 must have been replaced for the last check to pass.
        set_param (p, "nominal", -10.0f);
        load (p, k.text);
        EXPECT_TRUE (last_log_line (p).endsWith (juce::String (" Error loading saved data: ") + k.log)) << last_log_line (p);
        EXPECT_EQ (p.height.load(), k.height);
        EXPECT_EQ (p.getCurrentProgram(), k.program);
        // Step 8 ran: the parameters hold the current program's values.
        EXPECT_EQ (param_value (p, "nominal"), p.presets[k.program].values[0]);
    }
    PexalAudioProcessor p;
    load (p, bad_value);
    EXPECT_EQ (p.getProgramName (2), "Program 2");
    EXPECT_EQ (p.presets[1].values[3], 0.0f) << "programs before the failure were read";

    // The last line is read once, not again into every later field.
    PexalAudioProcessor q;
    load (q, no_final_lf);
    // The -7 goes to program 0, the first in the text, although the text makes program 1 current.
    // Read again for the next field it would be brought to 1, the lowest rise speed, instead of
    // leaving 3.
    EXPECT_EQ (q.presets[0].values[0], -7.0f);
    EXPECT_EQ (q.presets[0].values[1], 3.0f);
    EXPECT_EQ (q.getProgramName (1), "Program 1");
}

TEST_F (saved_state, heights_are_brought_into_what_a_window_can_show)
{
    // The height is kept at interface scale 1, whatever the scale in use: a
    // window of 200 to 1080 pixels shows a meter 29 high at scale 4 and 2140
    // high at 0.5 (the window's size is worked out in single precision).
    struct { const char* line; int height; } cases[] = {
        { "50", 50 }, { "300", 300 }, { "5000", 2140 }, { "-3", 29 }, { "28", 29 }, { "2141", 2140 },
    };
    for (const double scale : { 0.5, 1.0, 1.15, 4.0 })
        for (const auto& k : cases)
        {
            PexalAudioProcessor p;
            // Each row expects one result at all four scales; 28 and 2141 lie one step outside the
            // limits of 29 and 2140.
            p.ui_scale = scale;
            auto text = default_state_text();
            text.replace (text.find ("\n300\n"), 5, std::string ("\n") + k.line + "\n");
            load (p, text);
            EXPECT_EQ (p.height.load(), k.height) << scale << ": " << k.line;
            load (p, std::string ("1\n-8\n6\n1\n") + k.line + "\n");
            EXPECT_EQ (p.height.load(), k.height) << scale << ": version 1 " << k.line;
        }
}

TEST_F (saved_state, names_keep_carriage_returns_and_never_break_a_line)
{
    PexalAudioProcessor p;
    auto text = default_state_text();
    // Lines end at the line feed alone, so the carriage return of a Windows line ending becomes
    // part of the name.
    text.replace (text.find ("Default\n"), 8, "Win\r\n");
    load (p, text);
    EXPECT_EQ (p.getProgramName (0), "Win\r");

    // Kept as a line feed, this name would take two lines and shift the lines after it by one.
    p.changeProgramName (9, "a\nb\rc");
    const auto written = state_text (p);
    PexalAudioProcessor q;
    load (q, written);
    EXPECT_EQ (state_text (q), written);
    EXPECT_EQ (q.getProgramName (0), "Win\r");
    EXPECT_EQ (q.getProgramName (9), "a b\rc");
}

namespace
{
    const char* const param_ids[] = { "nominal", "damping", "decay", "stereo" };

    // Line `index` (from 0) of a state text.
    std::string line_at (const std::string& text, int index)
    {
        std::istringstream in (text);
        std::string line;
        for (int i = 0; i <= index; ++i)
            std::getline (in, line);
        return line;
    }

    // Index of the line that holds value j of program p in a version 3 text.
    int value_line (int p, int j) { return 7 + 5 * p + j; }

    // The value is passed as text so that a case can put "nan" or "1e-39" into the file as
    // written. Call it before building the processor that should read it.
    void save_user_setting (const char* key, const char* text)
    {
        juce::PropertiesFile::Options o;
        juce::PropertiesFile file (user_settings_file(), o);
        file.setValue (key, text);
        ASSERT_TRUE (file.saveIfNeeded());
    }
}

// Each parameter is first set to what the program should end up holding, so
// its listener, which only fires on a change, cannot put a bad value right.
TEST_F (saved_state, program_values_stay_finite_and_within_their_parameter)
{
    struct bad_line
    {
        const char* what;
        int program, param;
        const char* line;
        // The value expected in the program after the load, and also the one given to the
        // parameter before it.
        float stored;
        const char* written;
        bool fails;
    };
    // Values that are not finite leave the program's default and are logged; those out of range
    // move to the limit without a log line. Fractions go to the nearest whole number, with a half
    // going to the even one: -12.5 gives -12, -9.6 gives -10 and 8.75 gives 9.
    const bad_line cases[] = {
        { "nan on the stereo line", 2, 3, "nan", 0.0f, "0", true },
        { "inf", 2, 0, "inf", -18.0f, "-18", true },
        { "-inf", 2, 1, "-inf", 3.0f, "3", true },
        { "below the range", 2, 0, "-100", -24.0f, "-24", false },
        { "above the range", 2, 2, "50", 10.0f, "10", false },
        { "a switch at 7", 2, 3, "7", 1.0f, "1", false },
        { "a switch between its states", 2, 3, "0.3", 0.0f, "0", false },
        { "out of range in a program that is not current", 5, 1, "0", 1.0f, "1", false },
        // Whole-number parameters hold whole steps, in every program.
        { "a fraction of a dB in the current program", 2, 0, "-12.5", -12.0f, "-12", false },
        { "a fraction of a dB elsewhere", 5, 0, "-9.6", -10.0f, "-10", false },
        { "a fraction of a rise speed elsewhere", 5, 1, "2.4", 2.0f, "2", false },
        { "a fraction of a decay speed elsewhere", 19, 2, "8.75", 9.0f, "9", false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        auto text = default_state_text();
        // Makes program 2 current, so a case on that program is also pushed to the parameters
        // while one on 5 or 19 is not. The first name is part of the pattern to pin down the right
        // pair of zeros.
        text.replace (text.find ("\n0\n0\nDefault\n"), 13, "\n0\n2\nDefault\n");
        std::istringstream in (text);
        std::string edited, line;
        for (int i = 0; std::getline (in, line); ++i)
            edited += (i == value_line (k.program, k.param) ? std::string (k.line) : line) + "\n";
        // The loop puts a line feed after each line, and so also after the closing zero byte,
        // which had none; this takes it off again.
        edited.pop_back();

        PexalAudioProcessor p;
        set_param (p, param_ids[k.param], k.stored);
        load (p, edited);

        EXPECT_EQ (p.getCurrentProgram(), 2);
        EXPECT_EQ (p.presets[k.program].values[k.param], k.stored);
        EXPECT_EQ (param_value (p, param_ids[k.param]), p.presets[2].values[k.param]) << "pushed";
        EXPECT_EQ (line_at (state_text (p), value_line (k.program, k.param)), k.written);
        if (k.fails)
            EXPECT_TRUE (last_log_line (p).endsWith (" Error loading saved data: stof")) << last_log_line (p);
        else
            EXPECT_EQ (p.debug_text.trim(), "");
    }

    // The one program of a version 1 text likewise.
    PexalAudioProcessor p;
    p.currentpreset.store (3);
    set_param (p, "nominal", -24.0f);
    set_param (p, "stereo", 1.0f);
    load (p, "1\n-100\n60\n7\n333\n");
    EXPECT_EQ (std::vector<float> (p.presets[3].values, p.presets[3].values + 4), (std::vector<float> { -24, 10, 10, 1 }));
    load (p, "1\n-7.5\n4.5\n0\n333\n");
    // Halves go to the even number: -7.5 becomes -8 and 4.5 becomes 4, which decay then shares.
    EXPECT_EQ (std::vector<float> (p.presets[3].values, p.presets[3].values + 4), (std::vector<float> { -8, 4, 4, 0 }));

    // And every program of a version 2 text, whose decay copies the rise speed.
    PexalAudioProcessor q;
    auto v2 = std::string ("2\n300\n0\n");
    for (int i = 0; i < 20; ++i)
        v2 += "P\n-6.4\n9.5\n0\n";
    load (q, v2);
    // -6.4 rounds to -6, and 9.5 goes to the even 10 for the rise speed and its copy in decay.
    for (const auto& program : q.presets)
        EXPECT_EQ (std::vector<float> (program.values, program.values + 4), (std::vector<float> { -6, 10, 10, 0 }));
}

TEST_F (programs, saved_defaults_stay_finite_and_within_their_parameter)
{
    struct bad_default
    {
        const char* key;
        const char* stored;
        float value;       // in the descriptor and every program
        const char* written;
    };
    // 1e-39 lies below the smallest normal float, about 1.18e-38, but is still a finite number
    // close to zero. It is therefore brought to the limit, -6 for nominal and 1 for damping, while
    // stereo ends at 0.
    const bad_default cases[] = {
        { "nominal", "nan", -18.0f, "-18" },   // not finite: as if never saved
        { "damping", "inf", 3.0f, "3" },
        { "decay", "-inf", 5.0f, "5" },
        { "nominal", "1e-39", -6.0f, "-6" },
        { "damping", "1e-39", 1.0f, "1" },
        { "stereo", "1e-39", 0.0f, "0" },
        { "nominal", "-40", -24.0f, "-24" },
        { "decay", "12", 10.0f, "10" },
        { "stereo", "7", 1.0f, "1" },
        { "nominal", "-12.5", -12.0f, "-12" },   // whole steps, as the parameter holds them
        { "damping", "3.5", 4.0f, "4" },
        { "decay", "7.25", 7.0f, "7" },
        { "stereo", "0.5", 0.0f, "0" },        // a switch is on only above 0.5
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.key) + " = " + k.stored);
        save_user_setting (k.key, k.stored);
        const int i = juce::StringArray (param_ids, 4).indexOf (k.key);

        PexalAudioProcessor p;
        EXPECT_EQ (p.pots[i].defaultvalue, k.value);
        std::vector<float> in_programs;
        for (const auto& program : p.presets)
            in_programs.push_back (program.values[i]);
        EXPECT_EQ (in_programs, std::vector<float> (20, k.value));
        const auto written = state_text (p);
        EXPECT_EQ (line_at (written, value_line (19, i)), k.written);

        // What is written reads back whole, and the value is what gets pushed.
        PexalAudioProcessor next;
        load (next, written);
        EXPECT_EQ (next.debug_text.trim(), "");
        EXPECT_EQ (state_text (next), written);
        // A saved default does not reach the parameters when a processor is built, so where this
        // differs from the built-in value it arrived with the load.
        EXPECT_EQ (param_value (next, k.key), k.value);
        // Leaves no key behind, so that the next row starts from its own setting alone.
        reset_settings();
    }
}
