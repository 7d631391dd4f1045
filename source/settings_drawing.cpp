/*
 * Builds the GL programs and textures once the context exists, then draws each frame from them:
 * scrolling tiles, one bar per row plus the save bar, the text, and last the credits image. Depth
 * testing is off, so this order decides what covers what. Tiles, bars and credits stretch one unit
 * quad, placed by uniforms that come from a single layout per frame. Row values, hover, press and
 * animation phases are atomics that the message thread changes while a frame reads them. The
 * layout measures down from the top and GL up from the bottom, so bars and credits are flipped on
 * the way.
 */
#include "settings.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace
{
    // Fills the window; uv runs past 1 wherever the window is larger than a tile, and time shifts
    // it sideways.
    const char* const background_vertex = R"(#version 150 core
in vec2 coords;
uniform vec2 scale;
uniform float time;
out vec2 uv;
void main()
{
    gl_Position = vec4 (2.0 * coords.x - 1.0, 2.0 * coords.y - 1.0, 0.0, 1.0);
    uv = coords * scale + vec2 (time, 0.0);
}
)";

    const char* const background_fragment = R"(#version 150 core
in vec2 uv;
uniform sampler2D tex;
out vec4 fragColor;
void main()
{
    fragColor = texture (tex, uv);
}
)";

    // knobscale and knobpos are fractions of the window with the origin at the bottom left; uv
    // stays 0..1 along the bar, so the fragment shader can compare it with fill.
    const char* const bar_vertex = R"(#version 150 core
in vec2 coords;
uniform vec2 knobscale;
uniform vec2 knobpos;
out vec2 uv;
void main()
{
    gl_Position = vec4 (2.0 * (coords * knobscale + knobpos) - 1.0, 0.0, 1.0);
    uv = coords;
}
)";

    // An outline with semicircular ends, solid up to "fill" of its length.
    const char* const bar_fragment = R"(#version 150 core
in vec2 uv;
uniform float fill;
uniform float dpi;
uniform float ratio;
uniform float border;
out vec4 fragColor;
void main()
{
    vec2 c = uv;
    if (uv.x > 0.5)
        c.x = 1.0 - c.x;
    c.x = c.x * 2.0 * ratio - 1.0;
    c.y = c.y * 2.0 - 1.0;
    c.x = min (c.x, 0.0);
    float d = sqrt (c.x * c.x + c.y * c.y);
    float a = clamp (0.5 + (1.0 - d) * dpi, 0.0, 1.0);
    if (! (uv.x < fill))
        a = a * clamp (0.5 - (border - d) * dpi, 0.0, 1.0);
    fragColor = vec4 (1.0, 1.0, 1.0, a);
}
)";

    // pos holds the bottom-left corner in xy and the size in zw, both already in clip units.
    const char* const credits_vertex = R"(#version 150 core
in vec2 coords;
uniform vec4 pos;
out vec2 uv;
out float xpos;
void main()
{
    gl_Position = vec4 (coords * pos.zw + pos.xy, 0.0, 1.0);
    uv = coords;
    xpos = coords.x;
}
)";

    // White where the red channel is lit; the green pattern of the left 65 %
    // slides across as a darker shine.
    const char* const credits_fragment = R"(#version 150 core
in vec2 uv;
in float xpos;
uniform sampler2D creditstex;
uniform float shineprog;
out vec4 fragColor;
void main()
{
    float m = texture (creditstex, uv).r;
    float shine = 0.0;
    if (xpos + shineprog < 0.65 && xpos + shineprog > 0.0)
        shine = texture (creditstex, uv + vec2 (shineprog, 0.0)).g;
    fragColor = vec4 (1.0 - 0.3 * shine, 1.0 - 0.3 * shine, 1.0 - 0.3 * shine, m);
}
)";

    // Points the program's "coords" at the bound unit quad; returns its location.
    GLint enable_coords (juce::OpenGLShaderProgram& program)
    {
        const GLint location = glGetAttribLocation (program.getProgramID(), "coords");
        // The location is -1 when the linked program has no active "coords"; callers hand it back
        // so that disabling is skipped too.
        if (location >= 0)
        {
            glEnableVertexAttribArray ((GLuint) location);
            // The null pointer is an offset into the buffer bound to GL_ARRAY_BUFFER, so the
            // quad's buffer must be bound before this call.
            glVertexAttribPointer ((GLuint) location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        return location;
    }

    void draw_quad_and_disable (GLint location)
    {
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
        if (location >= 0)
            glDisableVertexAttribArray ((GLuint) location);
    }
}

juce::String PexalAudioProcessorSettings::value_text (const knob& row)
{
    if (row.is_bool)
        return row.value > 0.5f ? "On" : "Off";

    // The label is copied once under its lock, so the text tested for emptiness is the very text
    // returned.
    if (auto label = row.value_label(); label.isNotEmpty())
        return label;

    // Two decimals at most, half away from zero.
    const float hundredths = 100.0f * row.value;
    // 0.125 becomes 12.5, rounds to 13 and reads 0.13; -0.125 reads -0.13.
    return juce::String (std::round ((double) hundredths) / 100.0);
}

settings_layout PexalAudioProcessorSettings::drawn_layout() const
{
    // Width and height come from one read of the copied size, not from the component, which
    // belongs to the message thread.
    const auto size = component_size();
    return { ui_scale(), size.x, size.y, knob_count, font.line_height };
}

void PexalAudioProcessorSettings::newOpenGLContextCreated()
{
    add_font (&font);
    background_shader = add_shader (background_vertex, background_fragment);
    knob_shader = add_shader (bar_vertex, bar_fragment);
    credits_shader = add_shader (credits_vertex, credits_fragment);
    // GL_REPEAT is what lets the background's uv run beyond 1 and scroll without a seam.
    add_texture (&background_texture, BinaryData::tile_png, BinaryData::tile_pngSize,
                 GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    add_texture (&credits_texture, BinaryData::credits_png, BinaryData::credits_pngSize,
                 GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    draw_init();
}

void PexalAudioProcessorSettings::openGLContextClosing()
{
    draw_close();
}

void PexalAudioProcessorSettings::renderOpenGL()
{
    draw_begin();

    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_LINE_SMOOTH);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    juce::OpenGLHelpers::clear (juce::Colours::black);

    glBindBuffer (GL_ARRAY_BUFFER, vertex_buffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (quad), quad, GL_DYNAMIC_DRAW);

    // Taken once, so that every pass of this frame agrees on the size even if the window changes
    // meanwhile.
    const auto geometry = drawn_layout();
    const float u = geometry.scale();
    const int w = geometry.width();
    const int h = geometry.height();
    const float fw = (float) w;
    const float fh = (float) h;
    // Sliding off the save bar while pressed empties it again, matching mouseUp, which saves only
    // when the release is on it.
    const bool save_pressed = held_item == item_save && hover_item == item_save;
    const float save_fill = save_pressed ? 1.0f : 0.0f;

    if (background_shader != nullptr)
    {
        background_shader->use();
        glActiveTexture (GL_TEXTURE0);
        background_texture.bind();
        background_shader->setUniform ("tex", 0);
        // One tile texel on u window pixels.
        background_shader->setUniform ("scale", fw / (128.0f * u), fh / (128.0f * u));
        // The phase wraps from 1 to 0, a whole tile, so the jump can't be seen.
        background_shader->setUniform ("time", time.load (std::memory_order_relaxed));
        draw_quad_and_disable (enable_coords (*background_shader));
    }

    if (knob_shader != nullptr)
    {
        knob_shader->use();
        const GLint coords = enable_coords (*knob_shader);
        const float bar_height = geometry.bar_height();
        // Never thinner than a device pixel, which would fade it to grey.
        const float outline = std::max (geometry.outline(), 1.0f / dpi);
        // The shader measures distance in half bar heights: a bar 20 high with an outline of 1
        // gets 1 - 2 / 20 = 0.9, and the unfilled part is clear inside that.
        knob_shader->setUniform ("border", 1.0f - 2.0f * outline / bar_height);
        // Device pixels per half bar height, which makes the shader's edge fade one device pixel
        // wide.
        knob_shader->setUniform ("dpi", dpi * bar_height * 0.5f);
        knob_shader->setUniform ("ratio", fw / bar_height);
        knob_shader->setUniform ("knobscale", geometry.bar_width() / fw, bar_height / fh);

        // Runs one past the last row: index knob_count is the save bar, which has no knob to read.
        for (int r = 0; r <= knob_count; ++r)
        {
            // The bar's lower edge, flipped: a bottom 87 pixels down a window 174 high gives 0.5.
            knob_shader->setUniform ("knobpos", geometry.bar_left() / fw, 1.0f - geometry.bar_bottom (r) / fh);
            // A row from -24 to -6 standing at -18 fills 6 / 18, a third of its bar.
            knob_shader->setUniform ("fill", r < knob_count ? knobs[r].normalize (knobs[r].value) : save_fill);
            glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
        }

        if (coords >= 0)
            glDisableVertexAttribArray ((GLuint) coords);
    }

    if (font.shader != nullptr)
    {
        font.width = geometry.font_width();
        font.height = geometry.font_height();
        auto& text_shader = *font.shader;
        text_shader.use();
        text_shader.setUniform ("padding", geometry.bar_left() / fw);

        for (int r = 0; r < knob_count; ++r)
        {
            const auto& row = knobs[r];
            // The same fraction as the row's bar, so the text shader knows where the solid part
            // ends.
            text_shader.setUniform ("fill", row.normalize (row.value));
            text_shader.setUniform ("hover", hover_item == r ? 1.0f : 0.0f);
            font.draw_string (1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f,
                              " " + row.name + ": " + value_text (row), 0,
                              geometry.text_left() / fw, geometry.text_middle (r) / fh, 0.0f, 0.5f);
        }

        text_shader.setUniform ("fill", save_fill);
        text_shader.setUniform ("hover", hover_item == item_save ? 1.0f : 0.0f);
        font.draw_string (1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f,
                          "Save as default", 0,
                          0.5f, geometry.text_middle (knob_count) / fh, 0.5f, 0.5f);
    }

    if (credits_shader != nullptr)
    {
        credits_shader->use();
        glActiveTexture (GL_TEXTURE0);
        credits_texture.bind();
        credits_shader->setUniform ("creditstex", 0);
        // The shine covers the columns where xpos + shineprog lies between 0 and 0.65. At the
        // start value 0.65 and at rest, -1 or below, no column qualifies; at -0.35 it covers the
        // right-hand 65 %.
        credits_shader->setUniform ("shineprog", credits_shine.load (std::memory_order_relaxed));
        // In clip coordinates: the image's bottom-left corner and its size.
        const auto image = geometry.credits();
        // Clip space runs from -1 to 1: a left edge at 50 in a window 200 wide gives (100 - 200) /
        // 200 = -0.5.
        const auto x0 = (float) ((double) (2 * image.getX() - w) / (double) w);
        const float y0 = (float) (h - image.getBottom()) / (fh * 0.5f) - 1.0f;
        // Clip space is 2 units across, so sizes are divided by half the window.
        credits_shader->setUniform ("pos", x0, y0, (float) image.getWidth() / (fw * 0.5f), (float) image.getHeight() / (fh * 0.5f));
        draw_quad_and_disable (enable_coords (*credits_shader));
    }

    debug_font.width = w;
    debug_font.height = h;
    draw_end();
}
