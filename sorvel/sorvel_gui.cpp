/*
 * Sizes an OpenGL window from its base size and the interface scale, and runs its lifecycle across
 * two threads. On the message thread, init sizes the component and attaches the context. On the
 * render thread, draw_begin follows the rendering scale, rebuilds the scale options and raises
 * resize_pending; the next update picks that flag up and resizes the component and its fonts. The
 * component's size and the font list pass between the threads under registry_mutex, and close
 * undoes what init set up.
 */
#include "sorvel_gui.h"

#include "sorvel_look_n_feel.h"

#include <algorithm>
#include <cmath>

namespace
{
    bool is_usable_scale (double scale)
    {
        return std::isfinite (scale) && scale > 0.0;
    }

    // Keeps a computed pixel size drawable: at least 1, and small enough for an int.
    int pixel_size (double value)
    {
        // Written as a negation so that a NaN, for which >= is false, also gives 1.
        if (! (value >= 1.0))
            return 1;
        return (int) std::min (value, 32768.0);
    }
}

sorvel_gui::sorvel_gui (juce::Component& component_, sorvel_dsp& dsp_, int width_, int height_,
                        float default_scale_, float scale_step_, bool show_banner_, bool scale_options_)
{
    width = width_;
    height = height_;
    // The strip height divides by it: a broken value would size nothing sensible.
    default_scale = is_usable_scale (default_scale_) ? default_scale_ : 1.0f;
    scale_step = scale_step_;
    show_banner = show_banner_;
    scale_options = scale_options_;
    dsp = &dsp_;
    component = &component_;
}

sorvel_gui::~sorvel_gui() = default;

float sorvel_gui::ui_scale() const
{
    if (ui_scale_index < ui_scales.size())
        return ui_scales[ui_scale_index];
    return default_scale;
}

int sorvel_gui::scaled_pixels (float u, float base)
{
    return pixel_size (std::floor ((double) (u * base)));
}

int sorvel_gui::smallest_base_reaching (float u, float offset, int pixels)
{
    // The side does not shrink as n grows, so a binary search finds it. With u = 1.5, offset 0 and
    // 100 pixels, 66 gives 99 and 67 gives floor (100.5) = 100, so the result is 67.
    return smallest_size_where ([&] (int n) { return scaled_pixels (u, (float) n + offset) >= pixels; });
}

int sorvel_gui::largest_base_within (float u, float offset, int pixels)
{
    return std::max (1, smallest_base_reaching (u, offset, pixels + 1) - 1);
}

float sorvel_gui::strip_base() const
{
    return show_banner ? 21.0f / default_scale : 0.0f;
}

int sorvel_gui::window_width_for (int base_width) const
{
    return scaled_pixels (ui_scale(), (float) base_width);
}

int sorvel_gui::window_height_for (int base_height) const
{
    return scaled_pixels (ui_scale(), (float) base_height + strip_base());
}

juce::Rectangle<int> sorvel_gui::window_size() const
{
    return { window_width_for (width), window_height_for (height) };
}

int sorvel_gui::strip_pixels() const
{
    if (! show_banner)
        return 0;
    const double rows = std::floor ((double) (ui_scale() * (21.0f / default_scale)));
    return (int) juce::jlimit (0.0, 32768.0, rows);
}

float sorvel_gui::strip_fraction (int window_height) const
{
    // A window held at its largest size may be lower than the strip would be.
    const double rows = std::min ((double) strip_pixels(), (double) window_height);
    return (float) (rows / (double) window_height);
}

juce::Point<int> sorvel_gui::base_size_for (int window_width, int window_height) const
{
    // Below scale 1 several base sizes share one window size, and the smallest is returned: at u =
    // 0.5 a base width of 401 gives a 200-pixel window, which turns back into 400.
    return { smallest_base_reaching (ui_scale(), 0.0f, window_width),
             smallest_base_reaching (ui_scale(), strip_base(), window_height) };
}

void sorvel_gui::init (sorvel_look_n_feel* look_n_feel_)
{
    look_n_feel = look_n_feel_;

    // -1.0 is the value ui_scale starts with in sorvel_dsp, so nothing has set a scale yet.
    if (dsp->ui_scale == -1.0)
        dsp->set_ui_scale ((double) default_scale);

    // A scale from a hand-edited settings file that is zero, negative or not a
    // number would give the window no size: draw at the default scale instead.
    const double scale = is_usable_scale (dsp->ui_scale) ? dsp->ui_scale : (double) default_scale;
    effective_scale = (float) scale;
    ui_scales.push_back (effective_scale);
    ui_scale_index = ui_scales.size() - 1;

    if (width != 0 && height != 0)
    {
        const auto size = window_size();
        component->setSize (size.getWidth(), size.getHeight());
        banner_fraction = show_banner ? strip_fraction (size.getHeight()) : 0.0f;
    }

    component->setOpaque (true);

    // The listener reports later changes only, so the size set above is copied by hand, and before
    // attachTo lets the render thread read it.
    take_component_size();
    component->addComponentListener (&watch);

    // Version and renderer must be in place before attachTo, which sets off the creation of the
    // context. The strip's GLSL 1.50 shaders need 3.2.
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setRenderer (this);
    context.attachTo (*component);

    startTimerHz (30);
}

void sorvel_gui::apply_size()
{
    const float u = ui_scale();

    if (width != 0 && height != 0)
    {
        const auto size = window_size();
        component->setSize (size.getWidth(), size.getHeight());
        if (show_banner)
            banner_fraction = strip_fraction (component->getHeight());
    }

    const int w = component->getWidth();
    const int h = component->getHeight();
    const float fraction = banner_fraction;

    // A context being created may register a font meanwhile.
    const std::lock_guard<std::mutex> lock (registry_mutex);
    for (auto* font : fonts)
    {
        if (font->scale_with_ui)
        {
            // Fonts that scale get their size in base units and the scale through dpi: 600 pixels
            // at u = 1.5 become a width of 400, with a font dpi of 3 when the rendering scale is
            // 2.
            font->width = pixel_size (std::trunc ((double) ((float) w / u)));
            font->height = pixel_size (std::trunc ((double) ((float) h / u)));
            font->dpi = u * dpi.load();
        }
        else
        {
            font->width = pixel_size (w);
            font->height = pixel_size (h);
        }
        font->banner_fraction = fraction;
    }

    if (look_n_feel != nullptr)
        look_n_feel->ui_scale = u;
}

void sorvel_gui::update()
{
    // The flag is cleared before the work, so a request raised by the render thread during
    // apply_size stays set for the next tick.
    if (resize_pending.exchange (false))
        apply_size();

    // At 30 ticks a second the offset takes 2000 ticks, about 67 seconds, to run from 0 to 1 and
    // wrap.
    if (show_banner)
        banner_position = (float) std::fmod ((double) (banner_position + 0.0005f), 1.0);

    context.triggerRepaint();
}

void sorvel_gui::set_size (int width_, int height_)
{
    if (width_ != width || height_ != height)
    {
        width = width_;
        height = height_;
        resize_pending = true;
        return;
    }

    // Unchanged base size: put the window back if something else resized it.
    if (width == 0 || height == 0)
        return;

    const auto size = window_size();
    if (component->getWidth() != size.getWidth() || component->getHeight() != size.getHeight())
        component->setSize (size.getWidth(), size.getHeight());
}

void sorvel_gui::set_ui_scale (int index)
{
    if (index < 0 || (size_t) index >= ui_scales.size())
        return;

    ui_scale_index = (size_t) index;
    dsp->set_ui_scale ((double) ui_scales[ui_scale_index]);
    resize_pending = true;
}

void sorvel_gui::draw_begin()
{
    const double rendering_scale = context.getRenderingScale();
    // dpi starts at -10, so the first frame enters here and, with scale_options, builds the list.
    if (rendering_scale != (double) dpi.load())
    {
        dpi = (float) rendering_scale;
        if (scale_options)
            rebuild_scale_options();
        resize_pending = true;
    }

    // Comes after the rebuild, which may change ui_scale(), and before create_frame_buffers, which
    // sizes by it. The options were divided by the rendering scale, so the product is a factor in
    // physical pixels: option 0.75 at dpi 2 gives 1.5.
    effective_scale = scale_options ? dpi.load() * ui_scale() : dpi.load();

    if (effective_scale != last_scale || ! frame_buffers_ready || frame_buffers_dirty)
    {
        frame_buffers_dirty = false;
        create_frame_buffers();
    }

    last_scale = effective_scale;
}

void sorvel_gui::rebuild_scale_options()
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                          ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                          : juce::Rectangle<int>();
    const double user_width = area.getWidth();
    const double user_height = area.getHeight();

    const double base_width = width;
    double base_height = height;
    if (show_banner)
        base_height += std::floor ((double) (21.0f / default_scale));

    // Read before the list is cleared; afterwards ui_scale() would return default_scale.
    const float current = ui_scale();
    const double stored = dsp->ui_scale;
    const double frame_dpi = dpi.load();

    ui_scales.clear();
    ui_scale_index = 0;
    double s = 1.0;
    double best = 100.0;

    for (int i = 0; i < 16; ++i)
    {
        const double option = s / frame_dpi;
        if (! (user_width > option * base_width && user_height > option * base_height))
            break;

        ui_scales.push_back ((float) option);
        const double d = std::abs (stored - option);
        // The option nearest the stored scale wins, and <= gives a tie to the larger one: 1.125
        // between 1.0 and 1.25 picks 1.25. dsp->ui_scale is left as it is, so the user's choice
        // can be matched again at another rendering scale.
        if (d <= best)
        {
            best = d;
            ui_scale_index = (size_t) i;
        }

        // The steps widen as the scale grows: with scale_step 0.25, s runs 1, 1.25, 1.5, 1.75, 2,
        // then 2.5, 3, 3.5, 4, then 4.75 and on.
        if (i <= 3)
            s += scale_step;
        else if (i <= 7)
            s += 2.0 * scale_step;
        else
            s += 3.0 * scale_step;
    }

    // Not even the smallest option fits the display: keep the scale in use.
    if (ui_scales.empty())
        ui_scales.push_back (current);
}

void sorvel_gui::add_listener (juce::String id)
{
    dsp->apvts->addParameterListener (id, this);
    listened_params.push_back (id);
}

void sorvel_gui::remove_listener (juce::String id)
{
    dsp->apvts->removeParameterListener (id, this);
    listened_params.erase (std::remove (listened_params.begin(), listened_params.end(), id),
                           listened_params.end());
}

// Must run while the derived window still exists, since detaching the context leads to its
// openGLContextClosing.
void sorvel_gui::close()
{
    // Goes to the tree directly, because remove_listener would erase from the list being walked.
    for (const auto& id : listened_params)
        dsp->apvts->removeParameterListener (id, this);

    stopTimer();
    context.detach();
    component->removeComponentListener (&watch);
}

void sorvel_gui::size_watch::componentMovedOrResized (juce::Component&, bool, bool was_resized)
{
    if (was_resized)
        owner.take_component_size();
}

void sorvel_gui::take_component_size()
{
    const std::lock_guard<std::mutex> lock (registry_mutex);
    component_width = component->getWidth();
    component_height = component->getHeight();
}

juce::Point<int> sorvel_gui::component_size() const
{
    const std::lock_guard<std::mutex> lock (registry_mutex);
    return { component_width, component_height };
}

std::vector<cool_font*> sorvel_gui::registered_fonts() const
{
    const std::lock_guard<std::mutex> lock (registry_mutex);
    return fonts;
}

void sorvel_gui::debug (juce::String text, bool timestamp) { dsp->debug (text, timestamp); }
void sorvel_gui::debug (int value, bool timestamp)         { dsp->debug (value, timestamp); }
void sorvel_gui::debug (float value, bool timestamp)       { dsp->debug (value, timestamp); }
void sorvel_gui::debug (double value, bool timestamp)      { dsp->debug (value, timestamp); }
void sorvel_gui::debug (bool value, bool timestamp)        { dsp->debug (value, timestamp); }
