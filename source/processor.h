#pragma once

#include <JuceHeader.h>

#include "records.h"
#include "sorvel_dsp.h"

#include <atomic>

class PexalAudioProcessorSettings;

// The meter's audio processor: measures RMS and clipping of every block into
// lock-free fields that the meter window takes 30 times a second, and keeps the
// parameters, the twenty programs and the saved state.
class PexalAudioProcessor : public sorvel_dsp
{
public:
    PexalAudioProcessor();
    ~PexalAudioProcessor() override;

    const juce::String getName() const override { return "Pexal"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return program_count; }
    int getCurrentProgram() override { return currentpreset.load (std::memory_order_relaxed); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState::ParameterLayout create_parameters();

    static constexpr int program_count = 20;

    // A meter height (at interface scale 1) brought into what the meter window
    // can show at some interface scale: a window 200 to 1080 pixels high.
    int clamp_height (int meter_height) const;

    std::atomic<float> rms_sum_left { 0.0f };
    std::atomic<float> rms_sum_right { 0.0f };
    std::atomic<bool> peak_left { false };
    std::atomic<bool> peak_right { false };
    std::atomic<int> rms_count { 0 };
    std::atomic<int> height { 300 };
    std::atomic<int> settings_x { -999 };
    std::atomic<int> settings_y { -999 };
    std::atomic<bool> settings_open { false };
    PexalAudioProcessorSettings* settings_window = nullptr;
    juce::AudioProcessorValueTreeState state;
    int version = 3;
    pluginpreset presets[program_count];
    potentiometer pots[4];
    // Read whole by the audio thread while the message thread may change it.
    std::atomic<int> currentpreset { 0 };
    int paramcount = 4;

private:
    // A value read from a file, as parameter `index` would hold it.
    float legal_value (int index, double value) const;
    bool read_state (const std::string& text);
    void push_current_program();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PexalAudioProcessor)
};
