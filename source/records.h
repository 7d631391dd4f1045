#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <mutex>

// Kinds of parameter, as the windows need to know them.
enum ptype : int
{
    plain = 0,
    integer = 1,
    toggle = 2
};

// One parameter's descriptor: range, default and kind.
class potentiometer
{
public:
    potentiometer() = default;
    potentiometer (juce::String name_, juce::String id_, float defaultvalue_,
                   float minimumvalue_, float maximumvalue_, ptype ttype_)
        : name (std::move (name_)), id (std::move (id_)),
          minimumvalue (minimumvalue_), maximumvalue (maximumvalue_),
          defaultvalue (defaultvalue_), ttype (ttype_) {}

    // Not clamped: values outside the range map outside 0..1.
    float normalize (float v) const { return (v - minimumvalue) / (maximumvalue - minimumvalue); }
    float inflate (float n) const { return minimumvalue + (maximumvalue - minimumvalue) * n; }

    juce::String name;
    juce::String id;
    float minimumvalue = 0.0f;
    float maximumvalue = 1.0f;
    float defaultvalue = 0.0f;
    ptype ttype = plain;
};

// One program: a name and the four real parameter values in parameter order.
class pluginpreset
{
public:
    pluginpreset() = default;
    pluginpreset (juce::String name_, float nominal, float damping, float decay, float stereo)
        : name (std::move (name_)), values { nominal, damping, decay, stereo } {}

    juce::String name;
    float values[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
};

// One settings row: the live value of a parameter as both windows see it.
// The value and its label change on the message thread while the settings
// window's frames read them on the render thread.
class knob
{
public:
    float normalize (float v) const { return (v - minimum) / (maximum - minimum); }

    // The value as text where it is not the number itself ("-18dB"); empty
    // where it is. Handed over whole, under its own lock.
    juce::String value_label() const
    {
        const std::lock_guard<std::mutex> lock (label_mutex);
        return label;
    }

    void set_value_label (juce::String text)
    {
        const std::lock_guard<std::mutex> lock (label_mutex);
        label = std::move (text);
    }

    std::atomic<float> value { 0.5f };
    juce::String id;
    juce::String name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float default_value = 0.0f;
    bool is_bool = false;

private:
    mutable std::mutex label_mutex;
    juce::String label;
};

// Text formatters of the "nominal" and "stereo" parameters.
inline const std::function<juce::String (int, int)> todb = [] (int value, int)
{
    return juce::String (value) + "db";
};

inline const std::function<int (const juce::String&)> fromdb = [] (const juce::String& text)
{
    return juce::jlimit (-24, -6, text.getIntValue());
};

inline const std::function<juce::String (bool, int)> tostereo = [] (bool on, int)
{
    return juce::String (on ? "stereo" : "mono");
};

inline const std::function<bool (const juce::String&)> fromstereo = [] (const juce::String& text)
{
    // The first of these characters found decides; none found reads as on.
    static const struct { const char* c; bool on; } order[] = {
        { "s", true }, { "m", false }, { "n", true }, { "f", false }, { "1", true }, { "0", false }
    };
    for (const auto& o : order)
        if (text.containsIgnoreCase (o.c))
            return o.on;
    return true;
};
