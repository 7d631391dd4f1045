#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Where cool_font puts its glyphs, apart from any graphics call, so the placement
// can be checked without a context. Every value is a fraction of the target,
// measured from its top-left corner, in single precision as the shaders receive it.

// One glyph of a proportional font; the rectangle is in atlas pixels from the
// image's top-left corner, the offsets and the advance in screen pixels.
struct glyph_record
{
    int code = -1;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int x_offset = 0;
    int y_offset = 0;
    int advance = 0;
};

// The uniforms of one glyph draw.
struct glyph_quad
{
    float pos[4] {};      // left, top, width, height on the target
    float texpos[4] {};   // left, top, width, height in the atlas
    float letter = 0.0f;  // byte index in the UTF-8 text (proportional layout only)
};

// A snapshot of the font fields that the layout reads, taken once per string.
struct font_metrics
{
    int width = 100;
    int height = 100;
    float banner_fraction = 0.0f;
    bool banner_offset = false;
    float text_size = 1.0f;
    int line_height = 16;
    int glyph_width = 8;
    int glyph_height = 16;
    float slope = 0.0f;
    int atlas_width = 128;
    int atlas_height = 256;
};

// Atlas filtering and the shader's "dpi" for one string.
struct font_filter
{
    bool linear = false;
    float dpi = 0.0f;
};

namespace font_layout
{
    // A whole-number dpi (within 0.00001), zero or a negative one samples texels
    // plainly; a fractional one, or a smooth font, filters linearly.
    font_filter choose_filter (float dpi, bool smooth, float text_size);

    // Index of the first record of `list` with `code`, or -1; the search ends
    // at the record whose code is -1.
    int find_glyph (const std::vector<glyph_record>& list, int code);

    // Vertical position of the anchor y inside the text area.
    inline float anchor_top (const font_metrics& m, float y)
    {
        return (1.0f - m.banner_fraction) * y + (m.banner_offset ? m.banner_fraction : 0.0f);
    }

    // Fixed 16 x 16 grid over the whole atlas; calls draw (const glyph_quad&) once
    // per byte other than "\n". Two passes: the first counts each line's glyphs
    // (for halign) and the number of lines (for valign), the second places them.
    template <typename Draw>
    void mono (const font_metrics& m, const char* bytes, float x, float y,
               float halign, float valign, Draw&& draw)
    {
        const float gw = m.text_size * (float) m.glyph_width / (float) m.width;
        const float gh = m.text_size * (float) m.glyph_height / (float) m.height;

        std::vector<int> counts;
        float line = -valign;
        int c = 0;

        for (const char* p = bytes; *p != 0; ++p)
        {
            if (*p == '\n')
            {
                counts.push_back (c);
                c = 0;
                line -= valign;
                continue;
            }

            c += 1;

            if ((float) (c + 1) * gw > 1.0f)
            {
                counts.push_back (c);
                c = 0;
                line -= valign;
            }
        }

        counts.push_back (c);

        const float top = anchor_top (m, y);
        std::size_t next = 0;
        int n = counts[next++];
        c = 0;

        for (const char* p = bytes; *p != 0; ++p)
        {
            const bool newline = *p == '\n';

            if (! newline)
            {
                const int b = (int) (unsigned char) *p;
                glyph_quad q;
                q.pos[0] = x + ((float) c - (float) n * halign) * gw;
                q.pos[1] = top + m.text_size * ((float) m.line_height * line) / (float) m.height;
                q.pos[2] = gw;
                q.pos[3] = gh;
                q.texpos[0] = 0.00001f + (float) (b % 16) / 16.0f;
                q.texpos[1] = 0.00001f + std::floor ((float) b / 16.0f) / 16.0f;
                q.texpos[2] = 1.0f / 16.0f;
                q.texpos[3] = 1.0f / 16.0f;
                draw (static_cast<const glyph_quad&> (q));
                c += 1;
            }

            if (newline || (float) (c + 1) * gw > 1.0f)
            {
                line += 1.0f;
                c = 0;
                n = next < counts.size() ? counts[next++] : 0;
            }
        }
    }

    // Per-glyph records of one channel; a byte without a record neither advances
    // nor draws, and the glyph that would pass the right edge starts the next line.
    template <typename Draw>
    void proportional (const font_metrics& m, const std::vector<glyph_record>* list,
                       const char* bytes, float x, float y, float halign, float valign, Draw&& draw)
    {
        // Bytes 0x80 and above are looked up as the negative codes of a signed char.
        const auto lookup = [list] (char byte) -> int
        {
            return list != nullptr ? find_glyph (*list, (int) (signed char) byte) : -1;
        };
        const auto advance = [&m] (const glyph_record& r)
        {
            return m.text_size * (float) r.advance / (float) m.width;
        };

        std::vector<float> widths;
        float line = -valign;
        float w = 0.0f;

        for (const char* p = bytes; *p != 0; ++p)
        {
            const bool newline = *p == '\n';
            float a = 0.0f;

            if (! newline)
            {
                const int index = lookup (*p);

                if (index >= 0)
                {
                    a = advance ((*list)[(std::size_t) index]);
                    w = w + a;
                }
            }

            if (newline || w > 1.0f)
            {
                if (w > 1.0f)
                    w = w - a;

                widths.push_back (w);
                line = line - valign;
                w = a;
            }
        }

        widths.push_back (w);

        const float top = anchor_top (m, y);
        std::size_t next = 0;
        float n = widths[next++];
        w = 0.0f;

        for (const char* p = bytes; *p != 0; ++p)
        {
            const bool newline = *p == '\n';
            const int index = lookup (*p);
            const glyph_record* r = index >= 0 ? &(*list)[(std::size_t) index] : nullptr;

            if (newline || (r != nullptr && w + advance (*r) > 1.0f))
            {
                line = line + 1.0f;
                w = 0.0f;
                n = next < widths.size() ? widths[next++] : 0.0f;
            }

            if (newline || r == nullptr)
                continue;

            const float xo = w + m.text_size * (float) r->x_offset / (float) m.width - n * halign;
            glyph_quad q;
            q.pos[0] = x + xo;
            q.pos[1] = top + m.text_size * ((float) m.line_height * line + (float) r->y_offset) / (float) m.height
                       + m.slope * (xo + m.text_size * ((float) r->advance * 0.5f) / (float) m.width);
            q.pos[2] = m.text_size * (float) r->width / (float) m.width;
            q.pos[3] = m.text_size * (float) r->height / (float) m.height;
            q.texpos[0] = (float) r->x / (float) m.atlas_width + 0.00001f;
            q.texpos[1] = (float) r->y / (float) m.atlas_height + 0.00001f;
            q.texpos[2] = (float) r->width / (float) m.atlas_width;
            q.texpos[3] = (float) r->height / (float) m.atlas_height;
            q.letter = (float) (p - bytes);
            draw (static_cast<const glyph_quad&> (q));
            w = w + advance (*r);
        }
    }
}
