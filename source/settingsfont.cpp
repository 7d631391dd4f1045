/*
 * Gives the base class cool_font the shader pair and atlas figures for the settings text. The
 * vertex shader places each quad and passes on its texture coordinate and its place along the bar.
 * The fragment shader turns the sampled red channel into alpha and picks the colour by comparing
 * that place with fill.
 */
#include "settingsfont.h"

const char* const settingsfont::settings_vertex_source = R"(#version 150 core
in vec2 aPos;
uniform vec4 pos;
uniform vec4 texpos;
uniform float padding;
out vec2 uv;
out float filluv;
void main()
{
    vec2 p = aPos * pos.zw + pos.xy;
    gl_Position = vec4 (2.0 * p.x - 1.0, -(2.0 * p.y - 1.0), 0.0, 1.0);
    uv = aPos * texpos.zw + texpos.xy;
    // The texture holds the image's top row at t = 1.
    uv.y = 1.0 - uv.y;
    // Place along the bars: 0 at a bar's left end, 1 at its right end.
    filluv = p.x / (1.0 - 2.0 * padding) - padding;
}
)";

// The snap source goes in after #version, which GLSL wants ahead of other code, and before main,
// which calls snap. When drawn smaller, a sample of 0.5 at dpi 0.5 comes out as alpha 1.
const juce::String settingsfont::settings_fragment_source = juce::String (R"(#version 150 core
in vec2 uv;
in float filluv;
uniform sampler2D tex;
uniform vec2 res;
uniform float dpi;
uniform float fill;
uniform float hover;
out vec4 fragColor;

)") + cool_font::texel_snap_source + R"(
void main()
{
    vec2 q = uv;
    if (dpi > 1.0)
    {
        q = q * res;
        q = vec2 (snap (q.x), snap (q.y));
        q = q / res;
    }
    float t = texture (tex, q).r;
    // The texel to the left as well: every stroke one texel wider to the right.
    if (hover > 0.5)
        t += texture (tex, q - vec2 (1.0 / res.x, 0.0)).r;
    // Drawn smaller than the atlas, a one-texel stroke covers only part of a
    // pixel and would fade to grey: it is brought back to full strength.
    if (dpi > 0.0 && dpi < 1.0)
        t = t / dpi;
    vec3 colour = filluv <= fill ? vec3 (0.388, 0.388, 0.612) : vec3 (1.0);
    fragColor = vec4 (colour, t);
}
)";

settingsfont::settingsfont()
{
    // Cells of 8 x 16 divide this atlas into 16 columns and 16 rows.
    atlas_width = 128;
    atlas_height = 256;
    line_height = 16;
    vertex_source = settings_vertex_source;
    fragment_source = settings_fragment_source;
    monospace = true;
    glyph_width = 8;
    glyph_height = 16;
    scale_with_ui = true;
}
