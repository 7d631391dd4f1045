#include "settings.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Where the credits shine starts; it falls to rest below -1.
    constexpr float shine_start = 0.65f;

    bool fine_keys (const juce::MouseEvent& event)
    {
        return event.mods.isShiftDown() || event.mods.isAltDown();
    }
}

juce::RangedAudioParameter* PexalAudioProcessorSettings::parameter_of (const knob& row) const
{
    return audio_processor->state.getParameter (row.id);
}

void PexalAudioProcessorSettings::set_normalised (const knob& row, float value) const
{
    // Values outside 0..1 are passed on: the parameter limits and snaps them.
    if (auto* parameter = parameter_of (row))
        parameter->setValueNotifyingHost (value);
}

void PexalAudioProcessorSettings::mouseMove (const juce::MouseEvent& event)
{
    const int old = hover_item;
    hover_item = recalc_hover ((float) event.x, (float) event.y);

    if (hover_item == item_credits && old != item_credits && credits_shine <= -1.0f)
        credits_shine = shine_start;
}

void PexalAudioProcessorSettings::mouseEnter (const juce::MouseEvent& event)
{
    // The window may open under a resting pointer: a click there, without a
    // move first, is for the row under it.
    mouseMove (event);
}

void PexalAudioProcessorSettings::mouseExit (const juce::MouseEvent&)
{
    hover_item = item_none;
}

void PexalAudioProcessorSettings::mouseDown (const juce::MouseEvent& event)
{
    // Before the first frame the window has not shown the user anything to press.
    if (dpi < 0.0f)
        return;

    held_item = hover_item.load();
    if (held_item < 0)
        return;

    const auto& row = knobs[held_item];
    drag_start_value = row.normalize (row.value);
    overshoot = 0.0f;

    audio_processor->undo_manager.beginNewTransaction();
    if (auto* parameter = parameter_of (row))
        parameter->beginChangeGesture();

    if (row.is_bool)
    {
        set_normalised (row, 1.0f - drag_start_value);
    }
    else
    {
        press_screen_position = event.getScreenPosition();
        // The pointer hides and the screen's edges no longer stop the drag.
        event.source.enableUnboundedMouseMovement (true, false);
    }
}

void PexalAudioProcessorSettings::mouseDrag (const juce::MouseEvent& event)
{
    if (held_item >= 0)
    {
        const auto& row = knobs[held_item];

        if (row.is_bool)
        {
            // The switch shows its flipped state only while the pointer is on its band.
            const int hit = recalc_hover ((float) event.x, (float) event.y);
            hover_item = hit == held_item ? hit : item_none;
            const float target = hover_item == held_item ? 1.0f - drag_start_value : drag_start_value;
            if (target != row.normalize (row.value))
                set_normalised (row, target);
            return;
        }

        const bool fine = fine_keys (event);
        // Up and right both raise the value.
        const int d = event.getDistanceFromDragStartY() - event.getDistanceFromDragStartX();
        const auto geometry = layout();
        const float coarse_step = geometry.drag_step (false);
        const float fine_step = geometry.drag_step (true);
        // Moving the anchor by this much when fine mode changes keeps the value still.
        const float fine_switch_shift = coarse_step - fine_step;

        if (! fine_mode && fine)
        {
            fine_mode = true;
            drag_start_value = drag_start_value - (float) d * fine_switch_shift;
        }
        else if (fine_mode && ! fine)
        {
            fine_mode = false;
            drag_start_value = drag_start_value + (float) d * fine_switch_shift;
        }

        const float v = drag_start_value - (float) d * (fine_mode ? fine_step : coarse_step);
        set_normalised (row, v - overshoot);

        // Travel beyond -0.1..1.1 drags the reference along, so turning back
        // leaves the end of the range after 0.1 of it, however far the pointer went.
        overshoot = (float) std::max (std::min ((double) overshoot, (double) (v + 0.1f)), (double) (v - 1.1f));
        return;
    }

    const int hit = recalc_hover ((float) event.x, (float) event.y);

    if (held_item == item_credits)
    {
        const int old = hover_item;
        hover_item = hit == item_credits ? item_credits : item_none;
        if (hover_item == item_credits && old != item_credits && credits_shine < -1.0f)
            credits_shine = shine_start;
    }
    else if (held_item == item_save)
    {
        hover_item = hit == item_save ? item_save : item_none;
    }
}

void PexalAudioProcessorSettings::mouseUp (const juce::MouseEvent& event)
{
    if (dpi < 0.0f)
        return;

    if (held_item >= 0)
    {
        const auto& row = knobs[held_item];

        if (auto* parameter = parameter_of (row))
            parameter->endChangeGesture();

        // A switch released off its own band was put back: the step stays unnamed.
        if (hover_item >= 0)
        {
            auto& undo = audio_processor->undo_manager;
            const bool increased = row.normalize (row.value) - drag_start_value >= 0.0f;
            undo.setCurrentTransactionName ((increased ? "Increased " : "Decreased ") + row.name);
            undo.beginNewTransaction();
        }

        if (! row.is_bool)
        {
            // The pointer reappears where the press was made.
            event.source.enableUnboundedMouseMovement (false, false);
            juce::Desktop::setMousePosition (press_screen_position);
        }
    }
    else if (held_item == item_save && hover_item == item_save)
    {
        auto* user_settings = audio_processor->props.getUserSettings();

        for (int i = 0; i < knob_count; ++i)
        {
            auto& row = knobs[i];
            row.default_value = row.value;
            if (user_settings != nullptr)
                user_settings->setValue (row.id, juce::var ((double) row.value));
            audio_processor->pots[i].defaultvalue = row.value;
        }
        // At once rather than after the framework's delay: a crash in the
        // next seconds would lose the defaults just saved.
        if (user_settings != nullptr)
            user_settings->saveIfNeeded();
    }
    else
    {
        hover_item = recalc_hover ((float) event.x, (float) event.y);

        if (hover_item == item_credits)
        {
            if (held_item == item_credits)
                juce::URL (maker_page).launchInDefaultBrowser();
            else if (credits_shine < -1.0f)
                credits_shine = shine_start;
        }
    }

    held_item = item_none;
}

void PexalAudioProcessorSettings::mouseDoubleClick (const juce::MouseEvent&)
{
    if (hover_item < 0 || knobs[hover_item].is_bool)
        return;

    const auto& row = knobs[hover_item];
    auto& undo = audio_processor->undo_manager;
    undo.setCurrentTransactionName ("Reset " + row.name);
    set_normalised (row, row.normalize (row.default_value));
    undo.beginNewTransaction();
}

void PexalAudioProcessorSettings::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (hover_item < 0 || knobs[hover_item].is_bool)
        return;

    const auto& row = knobs[hover_item];
    const float current = row.normalize (row.value);
    // No movement counts as downwards.
    const double direction = wheel.deltaY > 0.0f ? 1.0 : -1.0;
    const double factor = fine_keys (event) ? 0.03 : 0.2;
    // Never less than one unit of the row's range.
    const double step = std::max ((double) (1.0f / (row.maximum - row.minimum)),
                                  std::abs ((double) wheel.deltaY) * factor);
    set_normalised (row, (float) ((double) current + direction * step));
}
