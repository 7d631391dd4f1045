// processBlock against what a plug-in author would otherwise call: the
// framework's per-channel getRMSLevel plus getMagnitude over the same buffer.
#include "processor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    // The seed is fixed, so a given size yields the same two channels on every call and both
    // benchmarks measure identical input.
    juce::AudioBuffer<float> noise (int samples)
    {
        juce::AudioBuffer<float> b (2, samples);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, dist (rng));
        return b;
    }

    PexalAudioProcessor& processor()
    {
        // The initialiser comes first so that JUCE is running before the processor is built;
        // statics are destroyed in reverse order, so it also outlives the processor.
        static juce::ScopedJuceInitialiser_GUI init;
        static PexalAudioProcessor p;
        return p;
    }

    void process_block (benchmark::State& state)
    {
        auto& p = processor();
        auto buffer = noise ((int) state.range (0));
        juce::MidiBuffer midi;
        for (auto _ : state)
        {
            p.processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }
        // A rate divides the sample count by the elapsed time and kInvert flips it, giving seconds
        // per sample: 512 samples in 1 microsecond come out as about 1.95e-9. Samples are counted
        // per channel, not summed over both.
        state.counters["ns_per_sample"] = benchmark::Counter (
            (double) state.iterations() * (double) state.range (0),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void framework_rms_and_magnitude (benchmark::State& state)
    {
        auto buffer = noise ((int) state.range (0));
        const int n = buffer.getNumSamples();
        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
            {
                // The results are otherwise unused, so without this the compiler could drop the
                // calls being measured.
                benchmark::DoNotOptimize (buffer.getRMSLevel (c, 0, n));
                benchmark::DoNotOptimize (buffer.getMagnitude (c, 0, n));
            }
            benchmark::ClobberMemory();
        }
        state.counters["ns_per_sample"] = benchmark::Counter (
            (double) state.iterations() * (double) state.range (0),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (process_block)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (framework_rms_and_magnitude)->Arg (64)->Arg (512)->Arg (4096);

BENCHMARK_MAIN();
