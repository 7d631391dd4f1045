#include "sorvel_gui.h"

#include <cmath>
#include <mutex>

using namespace juce::gl;

const unsigned char sorvel_gui::banner_image[] = {
#include "notice_strip.inc"
    , 0, 0
};

const int sorvel_gui::banner_image_size = (int) sizeof (sorvel_gui::banner_image) - 2;

namespace
{
    // One period of the band: the image's first 426 columns, 21 rows.
    constexpr float period_columns = 426.0f;
    constexpr float strip_rows = 21.0f;

    const char* const strip_vertex_shader = R"(#version 150 core
in vec2 aPos;
uniform vec2 texscale;
uniform vec2 size;
out vec2 uv;
void main()
{
    gl_Position = vec4 (2.0 * aPos.x - 1.0, 2.0 * (aPos.y * size.y) - 1.0, 0.0, 1.0);
    uv = vec2 (aPos.x * size.x, 1.0 - (1.0 - aPos.y) * texscale.y);
}
)";

    const char* const strip_fragment_shader = R"(#version 150 core
in vec2 uv;
uniform sampler2D tex;
uniform vec2 texscale;
uniform float pos;
uniform float free;
uniform float dpi;
out vec4 fragColor;
void main()
{
    vec2 notice = texture (tex, vec2 (mod (uv.x + pos, 1.0) * texscale.x, uv.y)).rg;
    notice = max (min ((notice - 0.5) * dpi + 0.5, 1.0), 0.0);
    float grey = notice.r * free + notice.g * (1.0 - free);
    fragColor = vec4 (grey, grey, grey, 1.0);
}
)";
}

void sorvel_gui::draw_init()
{
    add_font (&debug_font);

    if (show_banner)
    {
        banner_shader = add_shader (strip_vertex_shader, strip_fragment_shader);
        add_texture (&banner_texture, banner_image, banner_image_size,
                     GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    }

    glGenBuffers (1, &vertex_buffer);

    // The window's setup ends here: the context is let go on the render
    // thread. The framework makes it current again for each frame, but after
    // a setup it may give up the frame (a window closing meanwhile) and leave
    // it current; destroyed then on the message thread, it would still be
    // current here, and the next frame of another window would crash.
    juce::OpenGLContext::deactivateCurrentContext();
}

void sorvel_gui::draw_end()
{
    if (show_banner && banner_shader != nullptr
        && banner_texture.getWidth() > 0 && banner_texture.getHeight() > 0)
    {
        banner_shader->use();

        const GLint attribute = glGetAttribLocation (banner_shader->getProgramID(), "aPos");
        if (attribute >= 0)
        {
            glEnableVertexAttribArray ((GLuint) attribute);
            glVertexAttribPointer ((GLuint) attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }

        glActiveTexture (GL_TEXTURE0);
        banner_texture.bind();

        const float u = ui_scale();
        const auto size = component_size();
        const double contrast = (double) effective_scale > 1.0 ? (double) effective_scale : 1.0;
        const double strip_height = std::floor ((double) (u * (strip_rows / default_scale)));

        banner_shader->setUniform ("tex", (GLint) 0);
        banner_shader->setUniform ("dpi", (GLfloat) contrast);
        banner_shader->setUniform ("texscale",
                                   period_columns / (float) banner_texture.getWidth(),
                                   strip_rows / (float) banner_texture.getHeight());
        banner_shader->setUniform ("size",
                                   (float) size.x / (u * (period_columns / default_scale)),
                                   (float) (strip_height / (double) std::max (1, size.y)));
        banner_shader->setUniform ("free", 1.0f);
        banner_shader->setUniform ("pos", banner_position.load (std::memory_order_relaxed));

        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

        if (attribute >= 0)
            glDisableVertexAttribArray ((GLuint) attribute);
    }

    // The lock is held for the whole drawing, so a frame never shows half a replacement.
    const std::lock_guard<std::mutex> lock (dsp->debug_mutex);
    const juce::String text = dsp->debug_text;
    debug_font.draw_string (1.0f, 1.0f, 1.0f, 1.0f,
                            0.0f, 0.0f, 0.0f, 0.5f,
                            text, 0, 0.01f, 0.99f, 0.0f, 1.0f);
}
