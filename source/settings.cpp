#include "settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    // Bar pitch at interface scale 1: one 16-pixel text line and 8 pixels of margin.
    constexpr int row_height = 24;
    // Save row and credits image below the parameter rows.
    constexpr int extra_height = 78;
}

const char* const PexalAudioProcessorSettings::maker_page = "https://pexal.example/";

PexalAudioProcessorSettings::PexalAudioProcessorSettings (PexalAudioProcessor& processor, int count, knob* rows)
    : juce::DocumentWindow ("Pexal Settings", juce::Colours::black, juce::DocumentWindow::closeButton, true),
      sorvel_gui (*this, processor, base_width, count * row_height + extra_height, 1.0f, 1.0f, false, false),
      knobs (rows),
      audio_processor (&processor)
{
    knob_count = count;

    for (int i = 0; i < knob_count; ++i)
        add_listener (knobs[i].id);

    // Same 8 x 16 glyphs as the debug overlay; the image shares its pixels.
    font.atlas_image = debug_font.atlas_image;

    setResizable (false, false);
    init (nullptr);
    setUsingNativeTitleBar (true);
    // On Linux this re-creates the native window. Done while the window is still
    // hidden, before its GL context exists: re-creating it under a live context
    // races the shared render thread, which can then draw into the destroyed window.
    setAlwaysOnTop (true);
    setVisible (true);
}

PexalAudioProcessorSettings::~PexalAudioProcessorSettings()
{
    audio_processor->settings_window = nullptr;
    sorvel_gui::close();
}

void PexalAudioProcessorSettings::paint (juce::Graphics&)
{
    // The OpenGL frame covers the whole window.
}

void PexalAudioProcessorSettings::closeButtonPressed()
{
    // The meter window's next tick records that the window is closed.
    delete this;
}

void PexalAudioProcessorSettings::moved()
{
    juce::ResizableWindow::moved();

    // Moves before the meter window has placed the window are not the user's.
    if (track_position)
    {
        const auto position = getScreenPosition();
        audio_processor->settings_x = position.x;
        audio_processor->settings_y = position.y;
    }
}

void PexalAudioProcessorSettings::timerCallback()
{
    if (credits_shine > -1.0f)
        credits_shine = (float) ((double) credits_shine - 0.0815);

    time = (float) std::fmod ((double) (time + 0.001f), 1.0);

    if (placement.has_value())
    {
        follow_placement();
        // Its reads of the server can take in the window manager's answers.
        deliver_waiting_events();
    }

    // About a second after opening, once the placement has taken effect: the
    // window manager's own moves while it frames the window are not the user's.
    if (time > 0.03f && ! placement.has_value())
        track_position = true;

    update();
}

void PexalAudioProcessorSettings::parameterChanged (const juce::String&, float)
{
    // The rows are the meter window's, which keeps them current.
}

settings_layout PexalAudioProcessorSettings::layout() const
{
    return { ui_scale(), getWidth(), getHeight(), knob_count, font.line_height };
}

int PexalAudioProcessorSettings::recalc_hover (float x, float y)
{
    return layout().item_at (x, y);
}

bool PexalAudioProcessorSettings::framed() const
{
    return framed_by_window_manager (*this);
}

bool PexalAudioProcessorSettings::ready_to_place() const
{
    // Until the window manager reports its frame, the framework places the frame
    // where the content was asked for, and the window lands a title bar lower.
    // Without a frame by the 28th tick it is placed anyway, and again later.
    return framed() || time >= 0.028f;
}

void PexalAudioProcessorSettings::placed (juce::Component& meter, bool framed_before)
{
    placed_on = &meter;
    placement = getScreenPosition();
    placed_framed = framed_before;
    ticks_since_placed = 0;
    ticks_at_spot = 0;
}

void PexalAudioProcessorSettings::follow_placement()
{
    ++ticks_since_placed;

    if (! placed_framed && framed())
    {
        // Placed before the frame was known, the content's top row stood in
        // for the title bar: with the real one the spot may be out of reach,
        // and the window goes where a never-placed one goes.
        if (! on_a_display (*placement) && placed_on != nullptr)
        {
            centreAroundComponent (placed_on, getWidth(), getHeight());
            placement = getScreenPosition();
        }
        ask_for (*placement);
        placed_framed = true;
        ticks_since_placed = 0;
    }

    // A window manager can answer for its frame before it has taken the window
    // on, and then put it where its own rule says: the framed window found
    // elsewhere is put back, every few ticks. Only ticks with the frame known
    // count at the spot, and only where the server has the window: the
    // framework takes the spot it asked for as reached at once.
    const bool at_spot = position_on_server (*this) == placement;
    ticks_at_spot = placed_framed && at_spot ? ticks_at_spot + 1 : 0;
    if (placed_framed && ! at_spot && ticks_since_placed % 5 == 0)
        ask_for (*placement);

    // In effect once the framed window has sat there for a few ticks; a window
    // manager that keeps it elsewhere is given two seconds from the frame. A
    // busy one that answers later still ends with the window at the spot: the
    // last request it takes is a put-back. One that has not framed the window
    // yet is waited for longer (a busy machine's can take seconds): its frame
    // moves the window, and a move after giving up would be taken for the user's.
    const bool settled = placed_framed && ticks_at_spot >= 5;
    if (settled || ticks_since_placed >= (placed_framed ? 60 : 300))
        placement.reset();
}

void PexalAudioProcessorSettings::ask_for (juce::Point<int> spot)
{
    // Asked again even where the framework already has the window there: it
    // holds the spot of its last request, which the window manager may have
    // taken for the frame's or not acted on yet.
    if (getScreenPosition() != spot)
        setTopLeftPosition (spot);
    else
        ask_to_move (*this, spot);
}

bool PexalAudioProcessorSettings::on_a_display (juce::Point<int> position) const
{
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    juce::Array<juce::Rectangle<int>> user_areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        user_areas.add (display.userArea);

    return title_bar_within (position, { getWidth(), getHeight() }, frame, user_areas);
}

bool PexalAudioProcessorSettings::title_bar_within (juce::Point<int> position, juce::Point<int> size,
                                                    juce::BorderSize<int> frame,
                                                    const juce::Array<juce::Rectangle<int>>& user_areas)
{
    // In 64 bits: every term is a 32-bit integer, so no sum of three can overflow.
    using wide = int64_t;
    const wide left = (wide) position.x - frame.getLeft();
    const wide right = (wide) position.x + size.x + frame.getRight();
    const wide top = (wide) position.y - frame.getTop();
    const wide bottom = top + std::max (1, frame.getTop());

    for (const auto& area : user_areas)
        if (left >= area.getX() && right <= (wide) area.getX() + area.getWidth()
            && top >= area.getY() && bottom <= (wide) area.getY() + area.getHeight())
            return true;

    return false;
}
