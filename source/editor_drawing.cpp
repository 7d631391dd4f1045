#include "editor.h"

#include "BinaryData.h"

// The dial atlas (map.png) is a grid of 800 x 475 cells counted from the
// image's top-left corner. Columns: 0 left dial of the stereo pair, 1 right
// dial, 2 the single mono dial, 3 the 475 x 475 needle square. Rows of the
// dial columns: face with the lamp dark, face with the lamp lit, the needle's
// colour over that face, and ids (r: shadow strength, b: where the needle may
// show). Rows of the needle column: the needle standing straight up, its
// shadow. The texture loader puts the image's top row at v = 1.

namespace
{
    const char* const meter_vertex_shader = R"(#version 150 core
in vec2 aPos;
uniform float rotation;
uniform float right;
uniform float stereo;
uniform float stereoinv;
uniform vec2 size;
uniform float banner;
out vec2 v_TexCoord;
out vec2 metercoords;

void main()
{
    vec2 p = aPos;
    float x = 2.0 * p.x - 1.0;
    float y = 2.0 * (p.y * (1.0 - banner) + banner) - 1.0;
    vec2 m = p;

    if (stereo <= 0.001)
    {
        // The single dial of column 2 over the whole width.
        v_TexCoord = vec2 ((p.x + 2.0) * size.x, p.y * size.y);
    }
    else if (right < 0.5)
    {
        // Left pass: 1 + stereo cells from column 0 across the window.
        v_TexCoord = vec2 (p.x * (1.0 + stereo) * size.x, p.y * size.y);
        m = vec2 (p.x * (1.0 + stereo) - 0.0387 * stereo, p.y);
    }
    else
    {
        // Right pass: column 1 sliding in from the right edge onto the second cell.
        x = (p.x + 1.0) * (2.0 - stereoinv) - 1.0;
        v_TexCoord = vec2 ((p.x + 1.0) * size.x, p.y * size.y);
        m = vec2 (p.x + 0.0465, p.y);
    }

    gl_Position = vec4 (x, y, 0.0, 1.0);

    // Into needle space: face-height units, turned about the pivot below the face.
    m.x = (m.x - 0.5) * 32.0 / 19.0;
    float d = stereoinv * 0.06 + 0.04;
    m.y = m.y + d;
    float c = cos (rotation);
    float s = sin (rotation);
    m = vec2 (m.x * c - m.y * s + 0.5, m.x * s + m.y * c);
    m.y = m.y - d;
    metercoords = m;
}
)";

    const char* const meter_fragment_shader = R"(#version 150 core
in vec2 v_TexCoord;
in vec2 metercoords;
uniform sampler2D pexaltex;
uniform float right;
uniform float stereo;
uniform float peak;
uniform vec2 size;
out vec4 fragColor;

vec4 cell (vec2 offset)
{
    return texture (pexaltex, v_TexCoord + offset);
}

vec4 needle_square (vec2 q, float row)
{
    return texture (pexaltex, vec2 (q.x * 0.59375 * size.x + 3.0 * size.x, q.y * size.y + 1.0 - row * size.y));
}

bool inside (vec2 q)
{
    return q.x > 0.001 && q.x < 0.999 && q.y > 0.001 && q.y < 0.999;
}

void main()
{
    vec4 face;
    if (peak >= 0.999)
    {
        face = cell (vec2 (0.0, 1.0 - 2.0 * size.y));
    }
    else
    {
        face = cell (vec2 (0.0, 1.0 - size.y));
        if (peak > 0.001)
            face = face * (1.0 - peak) + cell (vec2 (0.0, 1.0 - 2.0 * size.y)) * peak;
    }

    vec4 mask = cell (vec2 (0.0, 1.0 - 3.0 * size.y));
    vec4 ids = cell (vec2 (0.0, 1.0 - 4.0 * size.y));

    if (right < 0.5 && stereo > 0.001 && stereo < 0.999)
    {
        // Mid-morph the first cell fades from the single dial to the left dial.
        vec3 single = cell (vec2 (2.0 * size.x, 1.0 - size.y)).rgb;
        vec3 single_lit = cell (vec2 (2.0 * size.x, 1.0 - 2.0 * size.y)).rgb;
        if (peak >= 0.999)
            single = single_lit;
        else
            single = single * (1.0 - peak) + single_lit * peak;

        if (v_TexCoord.x <= size.x)
            face = face * stereo + vec4 (single, 1.0) * (1.0 - stereo);

        mask = mask * stereo + cell (vec2 (2.0 * size.x, 1.0 - 3.0 * size.y)) * (1.0 - stereo);
        ids = ids * stereo + cell (vec2 (2.0 * size.x, 1.0 - 4.0 * size.y)) * (1.0 - stereo);
    }

    vec2 m = metercoords;
    vec3 meter = vec3 (0.0);
    if (inside (m))
        meter = needle_square (clamp (m, 0.0, 1.0), 1.0).rgb * ids.b;

    vec3 shadow = vec3 (1.0);
    vec2 q = m + vec2 (-0.015, 0.015);
    if (inside (q))
        shadow = 1.0 - needle_square (clamp (q, 0.0, 1.0), 2.0).rgb * ids.r * 0.15;

    fragColor = vec4 (face.rgb * (1.0 - meter) * shadow + mask.rgb * meter, 1.0);
}
)";
}

void PexalAudioProcessorEditor::newOpenGLContextCreated()
{
    using namespace juce::gl;
    meter_shader = add_shader (meter_vertex_shader, meter_fragment_shader);
    add_texture (&meter_texture, BinaryData::map_png, BinaryData::map_pngSize,
                 GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    draw_init();
}

void PexalAudioProcessorEditor::renderOpenGL()
{
    using namespace juce::gl;

    draw_begin();

    glDisable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glBindBuffer (GL_ARRAY_BUFFER, vertex_buffer);

    auto& shader = *meter_shader;
    shader.use();
    glActiveTexture (GL_TEXTURE0);
    meter_texture.bind();

    // Each value the timer hands over is read once; none depends on another.
    const float amount = stereo_amount.load (std::memory_order_relaxed);
    const float banner = banner_fraction.load (std::memory_order_relaxed);
    shader.setUniform ("pexaltex", 0);
    shader.setUniform ("banner", banner);
    shader.setUniform ("rotation", (needle_left.load (std::memory_order_relaxed) - 0.5f) * (1.47f - amount * 0.025f));
    shader.setUniform ("peak", lamp_left.load (std::memory_order_relaxed));
    shader.setUniform ("right", 0.0f);
    shader.setUniform ("stereo", amount);
    shader.setUniform ("stereoinv", 2.0f - 1.0f / (amount * 0.5f + 0.5f));
    // The texture may be padded to powers of two; cells are found from its real size.
    shader.setUniform ("size", 800.0f / (float) meter_texture.getWidth(),
                               475.0f / (float) meter_texture.getHeight());

    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) sizeof (quad), quad, GL_DYNAMIC_DRAW);

    const GLint position = glGetAttribLocation (shader.getProgramID(), "aPos");
    // A program that failed to compile has no attribute; its box has been shown.
    if (position >= 0)
    {
        glEnableVertexAttribArray ((GLuint) position);
        glVertexAttribPointer ((GLuint) position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

    if (amount > 0.001f)
    {
        shader.setUniform ("rotation", (needle_right.load (std::memory_order_relaxed) - 0.5f) * 1.445f);
        shader.setUniform ("peak", lamp_right.load (std::memory_order_relaxed));
        shader.setUniform ("right", 1.0f);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }

    if (position >= 0)
        glDisableVertexAttribArray ((GLuint) position);

    draw_end();
}

void PexalAudioProcessorEditor::openGLContextClosing()
{
    draw_close();
}
