/*
 * Draws strings through OpenGL as textured quads cut from a glyph atlas. draw_init compiles the
 * font's shader program and uploads the atlas; it has to run with a context before a draw call has
 * effect. Each string then goes through draw_glyphs, which picks the filtering, sets the uniforms
 * shared by the whole string, lets font_layout work out the rectangles and issues one draw call
 * per quad. The target size, band and dpi are atomics because the owner and the render thread both
 * write them.
 */
#include "sorvel.h"

#include "shader_error.h"

using namespace juce::gl;

// pos is a rectangle in fractions of the viewport with its origin at the top left, hence the
// negated y: p = (0, 0) becomes clip position (-1, 1) and p = (1, 1) becomes (1, -1).
const char* const cool_font::default_vertex_source = R"(#version 150 core
in vec2 aPos;
uniform vec4 pos;
uniform vec4 texpos;
out vec2 uv;
void main()
{
    vec2 p = aPos * pos.zw + pos.xy;
    gl_Position = vec4 (2.0 * p.x - 1.0, -(2.0 * p.y - 1.0), 0.0, 1.0);
    uv = aPos * texpos.zw + texpos.xy;
    // The texture holds the image's top row at t = 1.
    uv.y = 1.0 - uv.y;
}
)";

// Texel snapping shared by every font fragment shader; it reads the uniform "dpi".
const char* const cool_font::texel_snap_source = R"(
// Keeps the sample on its texel's centre except within 0.25 / dpi texel of an
// edge, where it slides to the edge: crisp glyphs at fractional scales.
float snap (float q)
{
    float f = mod (q, 1.0);
    if (f > 0.5)
        return floor (q) + 1.0 - min ((1.0 - f) * dpi * 2.0, 0.5);
    return floor (q) + min (f * dpi * 2.0, 0.5);
}
)";

// The sampled channel t blends bg into fg, alpha included. Both dpi branches need dpi above 1, so
// the 0 that choose_filter returns for plain sampling switches them off. For a smooth font the
// contrast around 0.5 is stretched: with dpi 2, t = 0.6 becomes 0.7. The snap source joined in
// here is a constant pointer, so it is already set when this string is built during start-up.
const juce::String cool_font::default_fragment_source = juce::String (R"(#version 150 core
in vec2 uv;
uniform sampler2D tex;
uniform int channel;
uniform vec2 res;
uniform float smoot;
uniform float dpi;
uniform vec4 bg;
uniform vec4 fg;
out vec4 fragColor;

)") + texel_snap_source + R"(
void main()
{
    vec2 q = uv;
    if (dpi > 1.0 && smoot < 0.5)
    {
        q = q * res;
        q = vec2 (snap (q.x), snap (q.y));
        q = q / res;
    }
    vec4 s = texture (tex, q);
    float t = s.r;
    if (channel == 1)
        t = s.g;
    else if (channel == 2)
        t = s.b;
    if (dpi > 1.0 && smoot > 0.5)
        t = (t - 0.5) * dpi + 0.5;
    fragColor = t * fg + (1.0 - t) * bg;
}
)";

namespace
{
    // Uniform and attribute locations of one string's draw.
    struct draw_locations
    {
        // GL reports a name it cannot find as -1. Uniform calls ignore that location, but the
        // attribute calls do not, so users of this struct test attribute before passing it on.
        GLint attribute = -1;
        GLint pos = -1;
        GLint texpos = -1;
        GLint letter = -1;
    };
}

cool_font::cool_font()
    : vertex_source (default_vertex_source),
      fragment_source (default_fragment_source)
{
}

cool_font::~cool_font() = default;

font_metrics cool_font::metrics() const
{
    font_metrics m;
    // dpi is left out because the layout does not use it; draw_glyphs loads it for the filter
    // choice.
    m.width = width.load (std::memory_order_relaxed);
    m.height = height.load (std::memory_order_relaxed);
    m.banner_fraction = banner_fraction.load (std::memory_order_relaxed);
    m.banner_offset = banner_offset;
    m.text_size = text_size;
    m.line_height = line_height;
    m.glyph_width = glyph_width;
    m.glyph_height = glyph_height;
    m.slope = slope;
    m.atlas_width = atlas_width;
    m.atlas_height = atlas_height;
    return m;
}

void cool_font::draw_init (juce::OpenGLContext* new_context, float new_banner_fraction,
                           int new_width, int new_height, float new_dpi)
{
    context = new_context;
    banner_fraction.store (new_banner_fraction, std::memory_order_relaxed);
    width.store (new_width, std::memory_order_relaxed);
    height.store (new_height, std::memory_order_relaxed);
    dpi.store (new_dpi, std::memory_order_relaxed);

    // With a null context only the values above are updated; the shader and the texture are not
    // touched.
    if (context == nullptr)
        return;

    // Destroying the old program makes GL calls, which is one reason the context must be current
    // here.
    shader.reset();
    shader = std::make_unique<juce::OpenGLShaderProgram> (*context);

    if (! shader->addVertexShader (vertex_source))
        show_shader_error ("Vertex shader error", shader->getLastError());

    if (! shader->addFragmentShader (fragment_source))
        show_shader_error ("Fragment shader error", shader->getLastError());

    // A failed program stays in use; it draws nothing, the box has said why.
    shader->link();

    // The framework reads a null image's pixels without checking; such a font
    // just has no texture and samples nothing.
    if (! atlas_image.isValid())
        return;

    atlas_texture.loadImage (atlas_image);
    atlas_texture.bind();
    // Wrap modes are stored in the bound texture object, so they can only be set once loadImage
    // has created it and bind has selected it.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

int cool_font::find_uv_index (int code, int channel) const
{
    // The sign is checked before the cast, which would turn a negative channel into a huge index.
    // A bad channel and an unknown code both give -1.
    if (channel < 0 || (std::size_t) channel >= glyphs.size())
        return -1;

    return font_layout::find_glyph (glyphs[(std::size_t) channel], code);
}

void cool_font::release()
{
    if (context == nullptr)
        return;

    if (shader != nullptr)
        shader->release();

    atlas_texture.release();
}

static draw_locations begin_font_draw (juce::OpenGLShaderProgram& program, juce::OpenGLTexture& texture,
                                       const font_filter& filter, bool smooth, int atlas_width, int atlas_height,
                                       const float (&fg)[4], const float (&bg)[4], int channel)
{
    // glUniform calls write to the program in use, so this must precede every setUniform below.
    program.use();
    glActiveTexture (GL_TEXTURE0);
    texture.bind();

    const auto mode = (GLint) (filter.linear ? GL_LINEAR : GL_NEAREST);
    // The filter is a property of the texture and persists between strings, so it is set again
    // each time in case dpi or smooth has changed.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
    // A uniform that the program lacks resolves to -1 and is ignored, so a font with its own
    // shader source may leave some of these out.
    program.setUniform ("dpi", filter.dpi);

    program.setUniform ("tex", (GLint) 0);
    program.setUniform ("channel", (GLint) channel);
    program.setUniform ("fg", fg[0], fg[1], fg[2], fg[3]);
    program.setUniform ("bg", bg[0], bg[1], bg[2], bg[3]);
    program.setUniform ("res", (GLfloat) atlas_width, (GLfloat) atlas_height);
    program.setUniform ("smoot", smooth ? 1.0f : 0.0f);

    draw_locations at;
    const auto id = program.getProgramID();
    // Looked up once per string, since every glyph reuses them. The default shaders declare no
    // "letter", which leaves that location at -1.
    at.attribute = glGetAttribLocation (id, "aPos");
    at.pos = program.getUniformIDFromName ("pos");
    at.texpos = program.getUniformIDFromName ("texpos");
    at.letter = program.getUniformIDFromName ("letter");

    if (at.attribute >= 0)
    {
        glEnableVertexAttribArray ((GLuint) at.attribute);
        // With a vertex buffer bound, the null pointer means offset 0 in that buffer: two tightly
        // packed floats per vertex. This is why the caller's quad must be bound before drawing.
        glVertexAttribPointer ((GLuint) at.attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    return at;
}

// The same four vertices serve every glyph; only the two rectangles change between draw calls. The
// monospace path passes false for with_letter because its layout never fills in q.letter.
static void draw_font_glyph (const draw_locations& at, const glyph_quad& q, bool with_letter)
{
    glUniform4f (at.pos, q.pos[0], q.pos[1], q.pos[2], q.pos[3]);
    glUniform4f (at.texpos, q.texpos[0], q.texpos[1], q.texpos[2], q.texpos[3]);

    if (with_letter)
        glUniform1f (at.letter, q.letter);

    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
}

static void end_font_draw (const draw_locations& at)
{
    if (at.attribute >= 0)
        glDisableVertexAttribArray ((GLuint) at.attribute);
}

// The set-up, the glyphs that `layout` draws, and the clean-up of one string.
template <typename Layout>
static void draw_glyphs (cool_font& font, const float (&fg)[4], const float (&bg)[4], int channel, Layout&& layout)
{
    // The program is only created by draw_init with a non-null context, so drawing before that
    // does nothing.
    if (font.shader == nullptr)
        return;

    // dpi is read once, so the filter mode and the shader's value agree for the whole string. For
    // example, dpi 1.5 with text_size 2 gives linear filtering and 3.0, while dpi 2 without smooth
    // gives nearest filtering and 0.
    const auto filter = font_layout::choose_filter (font.dpi.load (std::memory_order_relaxed), font.smooth, font.text_size);
    const auto at = begin_font_draw (*font.shader, font.atlas_texture, filter, font.smooth,
                                     font.atlas_width, font.atlas_height, fg, bg, channel);
    layout (at);
    end_font_draw (at);
}

void cool_font::draw_string (float fg_red, float fg_green, float fg_blue, float fg_alpha,
                             float bg_red, float bg_green, float bg_blue, float bg_alpha,
                             const juce::String& text, int channel,
                             float x, float y, float halign, float valign)
{
    if (monospace)
    {
        draw_string_mono (fg_red, fg_green, fg_blue, fg_alpha, bg_red, bg_green, bg_blue, bg_alpha,
                          text, channel, x, y, halign, valign);
        return;
    }

    const float fg[4] { fg_red, fg_green, fg_blue, fg_alpha };
    const float bg[4] { bg_red, bg_green, bg_blue, bg_alpha };
    draw_glyphs (*this, fg, bg, channel, [&] (const draw_locations& at)
    {
        // An out-of-range channel becomes a null list, for which the layout finds no records and
        // draws nothing. Otherwise this points into glyphs, which must not change until the layout
        // returns.
        const std::vector<glyph_record>* list = (channel >= 0 && (std::size_t) channel < glyphs.size())
                                                    ? &glyphs[(std::size_t) channel]
                                                    : nullptr;
        font_layout::proportional (metrics(), list, text.toRawUTF8(), x, y, halign, valign,
                                   [&at] (const glyph_quad& q) { draw_font_glyph (at, q, true); });
    });
}

void cool_font::draw_string_mono (float fg_red, float fg_green, float fg_blue, float fg_alpha,
                                  float bg_red, float bg_green, float bg_blue, float bg_alpha,
                                  const juce::String& text, int channel,
                                  float x, float y, float halign, float valign)
{
    const float fg[4] { fg_red, fg_green, fg_blue, fg_alpha };
    const float bg[4] { bg_red, bg_green, bg_blue, bg_alpha };
    draw_glyphs (*this, fg, bg, channel, [&] (const draw_locations& at)
    {
        // No glyph list is needed here: the byte value alone selects the atlas cell, and channel
        // only tells the shader which colour component to read.
        font_layout::mono (metrics(), text.toRawUTF8(), x, y, halign, valign,
                           [&at] (const glyph_quad& q) { draw_font_glyph (at, q, false); });
    });
}

namespace
{
    const unsigned char debug_font_png[] = {
#include "debug_font.inc"
        , 0, 0
    };
}

cool_debug_font::cool_debug_font()
{
    // sizeof counts the two zeros appended to the array, so they are subtracted to get the PNG's
    // length; image_data below keeps them.
    image_size = (int) sizeof (debug_font_png) - 2;
    image_data.assign (debug_font_png, debug_font_png + sizeof (debug_font_png));
    // The cache keys on the data's address: the static array's never changes,
    // whereas a freed buffer's address can come back holding another image.
    atlas_image = juce::ImageCache::getFromMemory (debug_font_png, image_size);
    // The monospace layout cuts the atlas into 16 x 16 cells, here 128 / 16 = 8 by 256 / 16 = 16
    // texels. The glyph size below equals that, so at text_size 1 one texel covers one pixel of
    // the target.
    atlas_width = 128;
    atlas_height = 256;
    line_height = 16;
    monospace = true;
    glyph_width = 8;
    glyph_height = 16;
    scale_with_ui = false;
}
