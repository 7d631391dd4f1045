#pragma once

#include <JuceHeader.h>

#include "font_layout.h"

#include <atomic>
#include <memory>
#include <vector>

// Text as a run of textured quads, one per byte of the UTF-8 form, cut from a
// glyph atlas and drawn with the font's own small shader program. Positions and
// sizes are fractions of the current viewport; the owner keeps the target size
// (width, height) and the left-out band current.
class cool_font
{
public:
    cool_font();
    ~cool_font();

    // Runs with `context` current (render thread, at context creation).
    void draw_init (juce::OpenGLContext* context, float banner_fraction, int width, int height, float dpi);

    // Runs during a frame with the caller's unit-quad vertex buffer bound.
    void draw_string (float fg_red, float fg_green, float fg_blue, float fg_alpha,
                      float bg_red, float bg_green, float bg_blue, float bg_alpha,
                      const juce::String& text, int channel,
                      float x, float y, float halign, float valign);

    // The monospace grid whatever `monospace` says.
    void draw_string_mono (float fg_red, float fg_green, float fg_blue, float fg_alpha,
                           float bg_red, float bg_green, float bg_blue, float bg_alpha,
                           const juce::String& text, int channel,
                           float x, float y, float halign, float valign);

    int find_uv_index (int code, int channel) const;

    // Frees the program and the texture on the graphics side; the objects stay.
    // Safe to call twice, and a no-op before draw_init.
    void release();

    // The fields the layout reads, taken once so a string is laid out from one set.
    font_metrics metrics() const;

    juce::OpenGLContext* context = nullptr;
    // Written by the owner on the message thread and by draw_init on the render
    // thread, which runs outside the message-thread lock.
    std::atomic<int> width { 100 };
    std::atomic<int> height { 100 };
    std::atomic<float> banner_fraction { 0.0f };
    std::atomic<float> dpi { 0.0f };
    juce::OpenGLTexture atlas_texture;
    juce::Image atlas_image;
    bool smooth = false;
    int atlas_width = 128;
    int atlas_height = 256;
    // One list per atlas channel (0 red, 1 green, 2 blue), each ending with code -1.
    std::vector<std::vector<glyph_record>> glyphs;
    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    juce::String vertex_source;
    juce::String fragment_source;
    int line_height = 16;
    bool monospace = false;
    int glyph_width = 8;
    int glyph_height = 16;
    float text_size = 1.0f;
    float slope = 0.0f;
    bool banner_offset = false;
    bool scale_with_ui = true;

    static const char* const default_vertex_source;
    static const juce::String default_fragment_source;
    static const char* const texel_snap_source;

private:
    JUCE_DECLARE_NON_COPYABLE (cool_font)
};

// A monospace cool_font with its own 128 x 256 code-page-437 atlas built in.
class cool_debug_font : public cool_font
{
public:
    cool_debug_font();

    int image_size = 0;
    // The atlas PNG followed by two zero bytes.
    std::vector<unsigned char> image_data;
};
