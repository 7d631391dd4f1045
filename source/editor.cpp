#include "editor.h"

#include "functions.h"
#include "settings.h"

#include <cmath>

namespace
{
    float gain_for_nominal (float nominal_db)
    {
        return 1.0f / juce::Decibels::decibelsToGain (nominal_db, -100.0f);
    }

    juce::String nominal_label (float nominal_db)
    {
        return juce::String (nominal_db) + "dB";
    }

    // A NaN handed to the smoothing would stick in the needle for good.
    float number_or_zero (float v)
    {
        return std::isnan (v) ? 0.0f : v;
    }
}

PexalAudioProcessorEditor::PexalAudioProcessorEditor (PexalAudioProcessor& p, int count,
                                                      pluginpreset program, potentiometer* pots)
    : juce::AudioProcessorEditor (p),
      sorvel_gui (*this, p, 0, 0, 1.0f, 1.0f, true, false),
      audio_processor (&p)
{
    juce::ignoreUnused (count);

    for (int i = 0; i < knob_count; ++i)
    {
        auto& k = knobs[i];
        const auto& pot = pots[i];
        k.id = pot.id;
        k.name = pot.name;
        k.value = program.values[i];
        k.is_bool = pot.ttype == toggle;
        k.minimum = pot.minimumvalue;
        k.maximum = pot.maximumvalue;
        k.default_value = pot.defaultvalue;
        add_listener (k.id);
    }

    knobs[0].set_value_label (nominal_label (knobs[0].value));
    nominal_gain = gain_for_nominal (knobs[0].value);
    // A window opens in its final form: no morph on the way in.
    stereo_amount = knobs[3].value.load();

    init (nullptr);

    // A window resized by anyone takes the size this window gives itself for a meter height.
    constrainer.window_for = [this] (int meter_height) { return window_for_meter (meter_height); };
    constrainer.meter_height_of = [this] (juce::Point<int> size) { return meter_height_of_window (size); };
    constrainer.meter_height_for_height = [this] (int window_height) { return base_size_for (1, window_height).y; };
    constrainer.meter_height_for_width = [this] (int window_width)
    {
        return juce::roundToInt ((float) base_size_for (window_width, 1).x / faces_ratio (stereo_amount));
    };
    constrainer.shown_height = [this] { return height; };
    constrainer.kept_height = &audio_processor->height;
    setConstrainer (&constrainer);
    setResizable (true, true);
    // The limits go to the own constrainer: the editor's setResizeLimits only sets its default one.
    constrainer.setSizeLimits (min_window_side, min_window_side, max_window_width, max_window_height);

    // Within the window's limits at the interface scale, which may have
    // changed since the height was kept, and in this form: two faces at a
    // height kept in mono may not fit side by side. The kept height stays as
    // it is until the user resizes the meter.
    const int h = height_within_limits (audio_processor->height.load());
    set_size (meter_width (h), h);

    constructing = false;

    // The window opens at its size (resized brings the rest into line): the
    // host builds its own window around the editor's size and centres it, so
    // a window that grew only at the first tick would open off centre and be
    // resized while the window manager is still framing it.
    const auto size = window_size();
    setSize (size.getWidth(), size.getHeight());
}

PexalAudioProcessorEditor::~PexalAudioProcessorEditor()
{
    // Settings window's step comes first: an open settings window borrows the rows.
    // The open flag stays set, so the next meter window reopens it.
    if (audio_processor->settings_window != nullptr)
    {
        delete audio_processor->settings_window;
        audio_processor->settings_window = nullptr;
    }

    close();
}

void PexalAudioProcessorEditor::paint (juce::Graphics&)
{
    // The OpenGL frame covers the whole window.
}

void PexalAudioProcessorEditor::resized()
{
    if (constructing)
        return;

    // The window base sizes the window from a size at interface scale 1: a
    // size it applied itself stays as it is, any other (a drag) is turned back
    // into one, so that the scale is not applied twice.
    const auto own = window_size();
    if (getWidth() != own.getWidth() || getHeight() != own.getHeight())
        take_meter_height_of_window();
    banner_fraction = strip_fraction (getHeight());

    debug_font.width = getWidth();
    debug_font.height = getHeight();
    debug_font.banner_fraction = (float) banner_fraction;
}

int PexalAudioProcessorEditor::meter_height_of_window (juce::Point<int> size) const
{
    // Below scale 1 several meter heights share a window height; the width
    // tells them apart.
    for (int m = base_size_for (1, size.y).y; m < 32768 && window_height_for (m) == size.y; ++m)
        if (window_for_meter (m) == size)
            return m;
    return -1;
}

void PexalAudioProcessorEditor::take_meter_height_of_window()
{
    // The meter height whose window this is, so that the next window for the
    // height kept is this one; for a size of no meter, the nearest base size.
    const int m = meter_height_of_window ({ getWidth(), getHeight() });
    if (m > 0)
    {
        width = meter_width (m);
        height = m;
        return;
    }
    const auto base = base_size_for (getWidth(), getHeight());
    width = base.x;
    height = base.y;
}

int PexalAudioProcessorEditor::meter_width (int meter_height) const
{
    return juce::roundToInt (faces_ratio (stereo_amount) * (float) meter_height);
}

float PexalAudioProcessorEditor::faces_ratio (float amount)
{
    return (amount + 1.0f) * 32.0f / 19.0f;
}

int PexalAudioProcessorEditor::height_within_limits (int meter_height) const
{
    // A morph changes the width at the same height: where two faces would
    // pass the largest window (or, at a large interface scale, one face the
    // narrowest), the meter takes the nearest height whose window fits, and
    // keeps it.
    return constrainer.within_limits (meter_height);
}

void PexalAudioProcessorEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    constrainer.watch_host (top != this ? top : nullptr);
}

std::optional<juce::Point<int>> PexalAudioProcessorEditor::settle_host_window()
{
    // The host's content holds this window below its notice bar; the host's
    // window adds its title bar and borders round the content.
    auto* content = getParentComponent();
    auto* top = getTopLevelComponent();
    if (content == nullptr || top == this || ! constrainer.watching_host())
        return std::nullopt;
    const juce::Point<int> frame { top->getWidth() - content->getWidth() + getX(),
                                   top->getHeight() - content->getHeight() + getY() };
    const auto step = constrainer.settle (frame);
    if (step.meter_height)
        set_size (meter_width (*step.meter_height), *step.meter_height);
    return step.ask;
}

void PexalAudioProcessorEditor::keep_host_painted()
{
    // The framework drops a window's paint buffer after 3 s unpainted, and at
    // the next paint sends the X server the window's bounds as it last knew
    // them. A paint that comes (with focus back, say) just after the window
    // manager resized the window, before the framework read the new size,
    // so undoes the window manager's size: a restore from maximised left the
    // window at full size. One pixel painted each second keeps the buffer.
    if (++host_paint_ticks < 30)
        return;
    host_paint_ticks = 0;
    if (auto* top = getTopLevelComponent(); top != this)
        top->repaint (0, 0, 1, 1);
}

juce::Point<int> PexalAudioProcessorEditor::window_for_meter (int meter_height) const
{
    return { window_width_for (meter_width (meter_height)), window_height_for (meter_height) };
}

void PexalAudioProcessorEditor::move_needle (float level, std::atomic<float>& needle, float& velocity) const
{
    const float target = number_or_zero (nominal_gain * level);
    // Rising or falling is judged before the cap, so an overdriven input still rises.
    const float speed = target > needle ? knobs[1].value : knobs[2].value;
    needle = functions::smoothdamp (needle, juce::jmin (target, 1.0f), &velocity,
                                    speed * 0.05f, -1.0f, tick_seconds);
}

void PexalAudioProcessorEditor::timerCallback()
{
    auto& proc = *audio_processor;

    const int blocks = proc.rms_count.exchange (0);
    if (blocks >= 1)
    {
        const float sum_left = proc.rms_sum_left.exchange (0.0f);
        const float sum_right = proc.rms_sum_right.exchange (0.0f);
        level_left = (float) std::sqrt ((double) (sum_left / (float) blocks));
        level_right = (float) std::sqrt ((double) (sum_right / (float) blocks));
        if (proc.peak_left.exchange (false))
            lamp_on_left = true;
        if (proc.peak_right.exchange (false))
            lamp_on_right = true;
        silent_ticks = 0;
    }
    else if (silent_ticks <= 5)
    {
        // A short gap in the blocks (a device hiccup) holds the meter.
        ++silent_ticks;
    }
    else
    {
        level_left = 0.0f;
        level_right = 0.0f;
        lamp_on_left = false;
        lamp_on_right = false;
    }

    move_needle (level_left, needle_left, velocity_left);
    // With stereo off the right needle stays where it stopped.
    if (knobs[3].value > 0.5f)
        move_needle (level_right, needle_right, velocity_right);

    lamp_left = functions::smoothdamp (lamp_left, lamp_on_left ? 1.0f : 0.0f, &lamp_velocity_left,
                                       0.027f, -1.0f, tick_seconds);
    lamp_right = functions::smoothdamp (lamp_right, lamp_on_right ? 1.0f : 0.0f, &lamp_velocity_right,
                                        0.027f, -1.0f, tick_seconds);

    // A lamp is let go on its second tick at full brightness.
    auto hold = [] (float brightness, int& count, bool& on)
    {
        if (brightness >= 0.999f)
        {
            ++count;
            if (count > 1)
            {
                on = false;
                count = 0;
            }
        }
    };
    hold (lamp_left, lamp_hold_left, lamp_on_left);
    hold (lamp_right, lamp_hold_right, lamp_on_right);

    // What the window manager did to the host's window since the last tick.
    const auto ask = settle_host_window();

    const auto morphing = [] (float amount) { return amount > 0.0001f && amount < 0.9999f; };
    const float old_amount = stereo_amount;
    const float form = number_or_zero (knobs[3].value);
    stereo_amount = functions::smoothdamp (old_amount, form, &stereo_velocity, 0.3f, -1.0f, tick_seconds);
    if (morphing (old_amount))
    {
        // The last step lands on the form itself, so the window ends exactly
        // as one opened in that form, and a morph there and back returns it
        // to the size it had.
        if (! morphing (stereo_amount))
        {
            stereo_amount = form;
            stereo_velocity = 0.0f;
        }
        // A window the window manager holds keeps the largest meter inside it.
        const int h = constrainer.meter_height_to_show();
        set_size (meter_width (h), h);
    }

    update();
    // Asked once the meter window has its size: the framework asks for the
    // host's window round it as it changes, and that may be the one.
    if (ask)
        constrainer.ask (*ask);
    keep_host_painted();

    settings_steps();
    // Last: what the window manager said meanwhile reaches the next tick.
    deliver_waiting_events();
}

void PexalAudioProcessorEditor::parameterChanged (const juce::String& parameter_id, float new_value)
{
    for (int i = 0; i < knob_count; ++i)
    {
        if (knobs[i].id != parameter_id)
            continue;

        if (i == 0)
        {
            nominal_gain = gain_for_nominal (new_value);
            knobs[0].set_value_label (nominal_label (new_value));
        }
        knobs[i].value = new_value;
        return;
    }
}

//==============================================================================
// Settings window hooks: opening, placing, reopening and closing it.

void PexalAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    // Any press anywhere in the meter window opens or closes the settings window.
    openwindow();
}

void PexalAudioProcessorEditor::openwindow()
{
    auto& proc = *audio_processor;

    if (proc.settings_window == nullptr)
    {
        proc.settings_window = new PexalAudioProcessorSettings (proc, knob_count, knobs);
        // Placed at the next tick, once the new window is on the desktop.
        place_settings = true;
    }
    else if (proc.settings_window->isMinimised())
    {
        // Closing a window the user cannot see would leave the click without a trace.
        proc.settings_window->setMinimised (false);
        proc.settings_window->toFront (false);
    }
    else
    {
        delete proc.settings_window;
        proc.settings_window = nullptr;
    }
}

void PexalAudioProcessorEditor::settings_steps()
{
    auto& proc = *audio_processor;

    // Placed only once the window manager has framed the new window.
    if (place_settings && proc.settings_window != nullptr && proc.settings_window->ready_to_place())
    {
        auto* window = proc.settings_window;
        const bool framed = window->framed();
        const int x = proc.settings_x.load();
        const int y = proc.settings_y.load();
        const bool placed_before = x != -999 && y != -999;

        // A position out of reach (on a monitor since unplugged, say) counts as never placed.
        if (placed_before && window->on_a_display ({ x, y }))
            window->setTopLeftPosition (x, y);
        else
            window->centreAroundComponent (this, window->getWidth(), window->getHeight());

        window->placed (*this, framed);
        place_settings = false;
    }

    if (reopen_settings && proc.settings_open.load())
        openwindow();
    reopen_settings = false;

    proc.settings_open = proc.settings_window != nullptr;
}
