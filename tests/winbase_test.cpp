/*
 * Puts the window base class through real windows and OpenGL contexts and compares its sizes,
 * scales, registries and pixels with values worked out on the CPU. A test_window carries the base:
 * the render thread enters it through the three OpenGL callbacks, while the test body, on the
 * message thread, makes ticks by calling update() and pumps messages until a frame or message box
 * appears. Expected strip pixels are sampled from the notice image and expected text from a font's
 * atlas, then held against grabbed frames. Order matters: hooks are set before the window is
 * shown, and what they register has to outlive its context.
 */
#include "gl_harness.h"
#include "processor.h"
#include "shader_error.h"
#include "sorvel_gui.h"
#include "support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

using namespace juce::gl;

namespace
{
    // Clear colour of the test window: not grey, so strip pixels (always grey) stand out.
    constexpr int clear_r = 51, clear_g = 102, clear_b = 153;

    const char* const plain_vertex_shader = "#version 150 core\nin vec2 aPos;\nvoid main() { gl_Position = vec4 (aPos, 0.0, 1.0); }\n";
    const char* const plain_fragment_shader = "#version 150 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4 (1.0); }\n";
    // Declares nothing that belongs to one stage, so it can be passed as the vertex or the
    // fragment source and fails on its syntax in both.
    const char* const broken_shader = "#version 150 core\nvoid main() { this is not a shader }\n";

    // What openGLContextClosing found: every GL object the registries held is gone.
    struct close_report
    {
        // Counts distinct GL names found before draw_close, so an object registered twice counts
        // once. It shows that all_freed was not reached merely because there was nothing to free.
        int live_objects = 0;
        bool all_freed = false;
        GLenum error = GL_NO_ERROR;
    };

    // A window built the way the system's windows are: a component plus the window base.
    struct test_window : juce::Component, sorvel_gui
    {
        // The component base comes first in the base list, so it is already constructed when its
        // reference goes to the window base. init() runs in the body, once the hooks, counters and
        // grabber below exist.
        test_window (sorvel_dsp& dsp, int base_width, int base_height, bool banner,
                     bool options = false, float step = 1.0f)
            : sorvel_gui (*this, dsp, base_width, base_height, 1.0f, step, banner, options)
        {
            init (nullptr);
        }

        ~test_window() override
        {
            // The OpenGL callbacks use this class's overrides and members, so the context has to
            // end before those are destroyed. Tests that close the window themselves come through
            // here a second time.
            close();
        }

        void show()
        {
            setTopLeftPosition (40, 40);
            setVisible (true);
            addToDesktop (0);
        }

        // Shows the window and waits for its first frame.
        bool show_and_draw()
        {
            show();
            // The count runs on over the window's life and does not start again with a new
            // context. After hiding and showing a window, ask for a frame with grab_frame()
            // instead.
            return gl_test::pump_until ([this] { return grabber.frame_count() > 0; }, 10000);
        }

        juce::Image grab_frame()
        {
            // The request goes in from the message thread; renderOpenGL answers it through
            // grabber.grab(). The wait has to follow the request, and callers check the image with
            // isValid() before reading pixels.
            grabber.request (context);
            return grabber.wait_for_image (10000);
        }

        // Nothing is drawn through juce::Graphics, so the pixels the tests read come from
        // renderOpenGL.
        void paint (juce::Graphics&) override {}

        void newOpenGLContextCreated() override
        {
            // Taken before anything is registered: shaders from this index on belong to the new
            // context, and those below it to earlier ones. openGLContextClosing relies on that
            // split.
            context_shaders_start = shaders.size();
            // The hook runs ahead of draw_init, so a test's own objects stand before the base's
            // strip and debug font objects in the registries. The tests that compare registry
            // contents expect this order.
            if (on_created)
                on_created (*this);
            draw_init();
            // Counted last, so a test that sees the new number on the message thread knows that
            // registration for this context is over.
            ++created;
        }

        void renderOpenGL() override
        {
            // The clear and the hook's drawing sit between draw_begin and draw_end, as a window's
            // own drawing would. Blending is switched off first, so that state left from the frame
            // before cannot affect it.
            draw_begin();
            glDisable (GL_BLEND);
            glClearColor (clear_r / 255.0f, clear_g / 255.0f, clear_b / 255.0f, 1.0f);
            glClear (GL_COLOR_BUFFER_BIT);
            glBindBuffer (GL_ARRAY_BUFFER, vertex_buffer);
            glBufferData (GL_ARRAY_BUFFER, sizeof (quad), quad, GL_DYNAMIC_DRAW);
            if (on_render)
                on_render (*this);
            draw_end();
            // Grabbed after draw_end, so the image includes what the base draws on top, the strip
            // and the debug overlay.
            grabber.grab();
        }

        // Works in three steps: note the names of the live GL objects, let draw_close free them,
        // then ask GL whether those names still exist. The names must be read first, since a
        // released texture reports 0 and a released program would be made anew when asked.
        void openGLContextClosing() override
        {
            // Nothing in use, so a deleted program is gone at once.
            glUseProgram (0);

            // Programs of an earlier context are left alone: asking a released program
            // for its name would make a new one.
            std::set<GLuint> texture_names, program_names;
            // The registry still lists textures from earlier contexts, so the same one can turn up
            // twice; the set keeps one name for it.
            for (auto* t : textures)
                if (t->getTextureID() != 0)
                    texture_names.insert (t->getTextureID());
            for (auto* f : fonts)
            {
                if (f->atlas_texture.getTextureID() != 0)
                    texture_names.insert (f->atlas_texture.getTextureID());
                if (f->shader != nullptr)
                    program_names.insert (f->shader->getProgramID());
            }
            for (size_t i = context_shaders_start; i < shaders.size(); ++i)
                program_names.insert (shaders[i]->getProgramID());
            // Copied so that the check below asks about the buffer that was live, whatever
            // draw_close leaves in the member.
            const GLuint buffer = vertex_buffer;

            draw_close();

            close_report report;
            report.live_objects = (int) (texture_names.size() + program_names.size()) + (buffer != 0 ? 1 : 0);
            // GL answers false for name 0, so a context without a buffer passes here and adds
            // nothing to live_objects.
            report.all_freed = ! glIsBuffer (buffer);
            for (auto name : texture_names)
                report.all_freed = report.all_freed && ! glIsTexture (name);
            for (auto name : program_names)
                report.all_freed = report.all_freed && ! glIsProgram (name);
            for (auto* t : textures)
                report.all_freed = report.all_freed && t->getTextureID() == 0;
            // GL keeps an error flag until it is read, so this also reports an error raised by
            // earlier calls on this context that nobody has read, not just one from closing.
            report.error = glGetError();
            closes.push_back (report);
        }

        // Tests that stop the timer call update() directly, so both ways of ticking run the same
        // code.
        void timerCallback() override { update(); }
        void parameterChanged (const juce::String&, float) override { ++parameter_calls; }

        // Runs on the render thread, before draw_init, while the new context is current. Whatever
        // it captures is shared with the message thread.
        std::function<void (test_window&)> on_created;
        // Render thread, before draw_end: the window's own drawing.
        std::function<void (test_window&)> on_render;
        // Atomic because the render thread raises it while the message thread polls it.
        std::atomic<int> created { 0 };
        // Filled on the render thread without a lock. Tests read it after close() or setVisible
        // (false) has returned, when that context has already been shut down.
        std::vector<close_report> closes;
        size_t context_shaders_start = 0;
        int parameter_calls = 0;
        gl_test::frame_grabber grabber;
    };

    // Without this, a scale stored by one test would be the starting scale of the next.
    void reset_settings()
    {
        user_settings_file().deleteFile();
    }

    // Runs before the fixture's processor reads its settings.
    struct no_settings_file
    {
        no_settings_file() { reset_settings(); }
    };

    // The settings file is deleted by a base class because bases are constructed before members; a
    // deletion in this fixture's constructor body would come after processor had been built. The
    // destructor also clears message boxes a test left open, which would otherwise be counted by
    // the next one.
    struct winbase : ::testing::Test, no_settings_file
    {
        ~winbase() override
        {
            gl_test::close_alert_windows();
            reset_settings();
        }

        PexalAudioProcessor processor;
    };

    // A window whose ticks the test makes by calling update().
    std::unique_ptr<test_window> make_window (sorvel_dsp& dsp, int base_width, int base_height, bool banner)
    {
        auto w = std::make_unique<test_window> (dsp, base_width, base_height, banner);
        // With the timer running, extra ticks would move the strip's phase and apply pending sizes
        // at moments the test does not control.
        w->stopTimer();
        return w;
    }

    // The meter window's way: no base size at construction, then set_size.
    std::unique_ptr<test_window> make_meter_like (sorvel_dsp& dsp)
    {
        // With base size 0 x 0 the window has no width until a tick applies set_size. At scale 1
        // that tick gives 505 x 321: 300 rows and the strip's 21.
        auto w = make_window (dsp, 0, 0, true);
        w->set_size (505, 300);
        return w;
    }

    void give_atlas (cool_font& font)
    {
        // A cleared, all black atlas of 16 x 16 cells, 8 x 16 pixels each. It gives the font
        // something to upload in tests that look at its sizes and lifetime, not at its glyphs.
        font.atlas_image = juce::Image (juce::Image::RGB, 128, 256, true);
    }

    //==============================================================================
    // Expected strip pixels, from the decoded notice image sampled as the GL does.
    struct notice_image
    {
        juce::Image image = juce::ImageCache::getFromMemory (sorvel_gui::banner_image, sorvel_gui::banner_image_size);

        // The band is the image's first 426 columns over and over, so a filter
        // reading past either end of them must find the band's own neighbours.
        double red (int x, int y) const
        {
            // The remainder of a negative number is negative in C++, hence the second one: x = -1
            // gives -1, then 425, the last column of the band.
            const int w = 426, h = image.getHeight();
            return image.getPixelAt (((x % w) + w) % w, ((y % h) + h) % h).getRed();
        }

        // Linear filtering with repeat; texel centres at whole numbers.
        double bilinear (double sx, double sy) const
        {
            // floor, not a cast, because sx can be below 0 at the left edge: -0.45 must give x0 =
            // -1 and fx = 0.55, so column -1, which wraps to 425, weighs 0.45 and column 0 weighs
            // 0.55.
            const double x0 = std::floor (sx), y0 = std::floor (sy);
            const double fx = sx - x0, fy = sy - y0;
            const int ix = (int) x0, iy = (int) y0;
            const double top = red (ix, iy) * (1.0 - fx) + red (ix + 1, iy) * fx;
            const double bottom = red (ix, iy + 1) * (1.0 - fx) + red (ix + 1, iy + 1) * fx;
            return top * (1.0 - fy) + bottom * fy;
        }

        // Pixel column x, row r of a strip `rows` high, at scale u and scroll phase pos.
        double strip_value (int x, int r, int rows, double u, double pos) const
        {
            // One period is 426 columns times u. With u = 1, pos = 0.5 and x = 0, uv_x is 0.5 /
            // 426, and sx comes to 213.5 - 0.5 = 213, exactly on a texel centre. The 0.5 taken off
            // turns edge-based texture coordinates into centre-based ones.
            const double uv_x = (x + 0.5) / (u * 426.0);
            const double sx = std::fmod (uv_x + pos, 1.0) * 426.0 - 0.5;
            // With 31 rows, r = 0 gives 0.34 - 0.5 = -0.16, so even the top row blends in the
            // wrapped last row of the image.
            const double sy = (r + 0.5) / rows * 21.0 - 0.5;
            return bilinear (sx, sy);
        }
    };

    bool is_clear (gl_test::rgb c)
    {
        // One level of slack covers the rounding of the clear colour from float to 8 bits.
        return std::abs (c.r - clear_r) <= 1 && std::abs (c.g - clear_g) <= 1 && std::abs (c.b - clear_b) <= 1;
    }

    // Largest difference between the frame's bottom `rows` rows and the notice
    // strip; -1 when a strip pixel is not grey. `columns_per_texel` is u times the
    // rendering scale; the shader stretches contrast by max (rendering scale, 1).
    int strip_mismatch (const juce::Image& frame, int rows, double columns_per_texel, double pos, double contrast = 1.0)
    {
        const notice_image notice;
        int worst = 0;
        for (int r = 0; r < rows; ++r)
        {
            // r = 0 is the strip's top row. In a frame 321 high with 21 rows that is y = 300.
            const int y = frame.getHeight() - rows + r;
            for (int x = 0; x < frame.getWidth(); ++x)
            {
                const auto c = gl_test::pixel (frame, x, y);
                if (c.r != c.g || c.g != c.b)
                    return -1;
                const double v = notice.strip_value (x, r, rows, columns_per_texel, pos) / 255.0;
                // Stretches around middle grey and clamps, as the shader does. With contrast 2,
                // 0.6 becomes 0.7, while 0.2 becomes -0.1 and is cut to 0. Contrast 1 leaves the
                // value alone.
                const double stretched = std::max (std::min ((v - 0.5) * contrast + 0.5, 1.0), 0.0);
                const int expected = (int) std::lround (stretched * 255.0);
                worst = std::max (worst, std::abs (c.r - expected));
            }
        }
        return worst;
    }

    //==============================================================================
    // Expected overlay: the ring's lines in debug-font cells, laid out like the font does.
    struct overlay_layout
    {
        juce::StringArray lines; // the 20 lines of the log, oldest first
        float width, height, banner_fraction;

        // White, black or nothing (-1) at pixel (px, py) from the top-left.
        int expected (const juce::Image& atlas, int px, int py) const
        {
            // The text block ends at 99 % of the height above the strip and starts 1 % in from the
            // left. In a 505 x 321 window with a 21 row strip, anchor is 300 * 0.99 = 297 and left
            // is 5.05.
            const float anchor = (1.0f - banner_fraction) * 0.99f * height;
            const float left = 0.01f * width;
            const int count = lines.size();
            for (int i = 0; i < count; ++i)
            {
                // Lines are stacked upwards from the anchor, so the newest, i = count - 1, starts
                // 16 pixels above it: at 281 when the anchor is 297.
                const float top = anchor + (float) (i - count) * 16.0f;
                const float local_y = (float) py + 0.5f - top;
                if (local_y < 0.0f || local_y >= 16.0f)
                    continue;
                const float local_x = (float) px + 0.5f - left;
                const auto bytes = lines[i].toStdString();
                // Right of the last character nothing is drawn, so the clear colour shows. Inside
                // the text a cell without ink is black, which is why -1 and 0 are different
                // answers.
                if (local_x < 0.0f || local_x >= 8.0f * (float) bytes.size())
                    return -1;
                const int k = (int) (local_x / 8.0f);
                const int b = (unsigned char) bytes[(size_t) k];
                // The byte value picks the cell: 'A' is 65, so column 1 and row 4, and its pixels
                // start at (8, 64) in the atlas.
                const int tx = (b % 16) * 8 + (int) (local_x - 8.0f * (float) k);
                const int ty = (b / 16) * 16 + (int) local_y;
                return atlas.getPixelAt (tx, ty).getRed() > 127 ? 255 : 0;
            }
            return -1;
        }
    };

    juce::StringArray ring_lines (const sorvel_dsp& dsp)
    {
        juce::StringArray lines;
        // No quote characters are given, so a quotation mark in a log line cannot hide a line
        // break. Empty lines stay as entries, which keeps the others at their height; an empty log
        // gives no lines.
        lines.addTokens (dsp.debug_text, "\n", "");
        return lines;
    }

    //==============================================================================
    // White-on-black text in a frame drawn at a fractional scale, against its atlas.
    struct glyph_check
    {
        int inside = 0;  // pixels whose centre samples at least a quarter texel inside a texel
        int wrong = 0;   // of those, pixels that do not show exactly that texel
        int ink = 0;     // of those, inked texels
        int grey = 0;    // pixels of the glyphs, anywhere, neither white nor black
    };

    int channel_value (juce::Colour c, int channel)
    {
        // Channel 3 falls through to red, as channel 0 does.
        return channel == 1 ? c.getGreen() : channel == 2 ? c.getBlue() : c.getRed();
    }

    // Snapping may blend two texels within 0.25 / dpi texel of their edge; further
    // inside, a crisp glyph shows the texel itself, nothing of its neighbours.
    void check_glyphs (glyph_check& result, const juce::Image& frame, const font_metrics& metrics,
                       const juce::Image& atlas, int channel, const char* text, float x, float y,
                       float halign, float valign)
    {
        // Glyph positions come as fractions of the frame, so the same layout call fits a frame at
        // any rendering scale once it is multiplied by the frame's size in pixels.
        const double w = frame.getWidth(), h = frame.getHeight();
        font_layout::mono (metrics, text, x, y, halign, valign, [&] (const glyph_quad& q)
        {
            // The ranges take in partly covered pixels at the borders; the test on sx and sy then
            // drops those whose centre lies outside the glyph or practically on its edge, where a
            // neighbour may own the pixel.
            for (int py = (int) (q.pos[1] * h); py <= (int) ((q.pos[1] + q.pos[3]) * h) && py < frame.getHeight(); ++py)
                for (int px = (int) (q.pos[0] * w); px <= (int) ((q.pos[0] + q.pos[2]) * w) && px < frame.getWidth(); ++px)
                {
                    const double sx = ((px + 0.5) / w - q.pos[0]) / q.pos[2];
                    const double sy = ((py + 0.5) / h - q.pos[1]) / q.pos[3];
                    if (sx < 0.001 || sx > 0.999 || sy < 0.001 || sy > 0.999)
                        continue;

                    // Grey is counted before the quarter-texel test, so blended pixels near texel
                    // edges are included. That suits nearest filtering, where there should be
                    // none.
                    const auto c = gl_test::pixel (frame, px, py);
                    if (c.r != c.g || c.g != c.b || (c.r > 1 && c.r < 254))
                        ++result.grey;

                    const double u = (q.texpos[0] + sx * q.texpos[2]) * atlas.getWidth();
                    const double v = (q.texpos[1] + sy * q.texpos[3]) * atlas.getHeight();
                    // At scale 1.25 the blend reaches 0.25 / 1.25 = 0.2 texel in from an edge, so
                    // keeping centres between 0.25 and 0.75 leaves it out with some margin.
                    const double fu = u - std::floor (u), fv = v - std::floor (v);
                    if (fu < 0.25 || fu > 0.75 || fv < 0.25 || fv > 0.75)
                        continue;

                    ++result.inside;
                    const int texel = channel_value (atlas.getPixelAt ((int) u, (int) v), channel);
                    // Ink is counted so that callers can tell a match on real strokes from a match
                    // on empty cells.
                    result.ink += texel > 127 ? 1 : 0;
                    if (std::abs (c.r - texel) > 2 || std::abs (c.g - texel) > 2 || std::abs (c.b - texel) > 2)
                        ++result.wrong;
                }
        });
    }

    // The debug atlas with each cell's glyph in red, the next code's in green and
    // the one after in blue: a channel shows which one a font reads.
    juce::Image channel_atlas (const juce::Image& glyphs)
    {
        juce::Image atlas (juce::Image::RGB, 128, 256, true);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 128; ++x)
            {
                // Pixel (8, 64) belongs to code 4 * 16 + 1 = 65, so its red comes from 'A', its
                // green from 'B' and its blue from 'C'. The shift wraps, so after code 255 comes
                // 0.
                const int code = (y / 16) * 16 + x / 8;
                auto ink = [&] (int shift) {
                    const int c = (code + shift) % 256;
                    return (juce::uint8) glyphs.getPixelAt ((c % 16) * 8 + x % 8, (c / 16) * 16 + y % 16).getRed();
                };
                atlas.setPixelAt (x, y, juce::Colour (ink (0), ink (1), ink (2)));
            }
        return atlas;
    }
}

//==============================================================================
TEST_F (winbase, first_start_stores_the_default_scale)
{
    // -1 is the value while no scale is stored. It must be checked before the window exists,
    // because building the window is what replaces it.
    ASSERT_EQ (processor.ui_scale, -1.0);
    auto w = make_window (processor, 200, 174, false);

    EXPECT_EQ (processor.ui_scale, 1.0);
    auto* settings = processor.props.getUserSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->containsKey ("UIScale"));
    EXPECT_EQ (settings->getDoubleValue ("UIScale"), 1.0);
    EXPECT_EQ (w->ui_scale(), 1.0f);
}

TEST_F (winbase, window_size_from_base_size_and_scale)
{
    struct row
    {
        double u;
        int base_width, base_height;
        bool banner, through_set_size;
        int width, height, strip;
    };
    const row rows[] = {
        { 1.0, 505, 300, true, true, 505, 321, 21 },
        { 1.5, 505, 300, true, true, 757, 481, 31 },
        { 1.0, 200, 174, false, false, 200, 174, 0 },
        { 1.5, 200, 174, false, false, 300, 261, 0 },
        { 2.0, 505, 300, true, false, 1010, 642, 42 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.u) + " " + juce::String (r.base_width) + "x" + juce::String (r.base_height));
        processor.ui_scale = r.u;
        // The two ways of giving a size must end in the same numbers, but only the set_size way
        // needs a tick first.
        auto w = r.through_set_size ? make_meter_like (processor)
                                    : make_window (processor, r.base_width, r.base_height, r.banner);
        if (r.through_set_size)
        {
            // set_size only marks the change; the next tick applies it.
            EXPECT_EQ (w->getWidth(), 0);
            EXPECT_TRUE (w->resize_pending);
            w->update();
        }

        EXPECT_EQ (w->getWidth(), r.width);
        EXPECT_EQ (w->getHeight(), r.height);
        EXPECT_FLOAT_EQ (w->banner_fraction.load(), (float) ((double) r.strip / r.height));
    }
}

// NaN, infinities, zero and negative scales all give the size of scale 1. A positive finite scale
// is used, but the result is held between 1 and 32768 pixels a side.
TEST_F (winbase, a_broken_stored_scale_never_gives_a_broken_size)
{
    struct row
    {
        double u;
        int width, height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const row rows[] = {
        { nan, 505, 321 }, { inf, 505, 321 }, { -inf, 505, 321 }, { 0.0, 505, 321 }, { -2.5, 505, 321 },
        // Usable but extreme scales are kept within drawable sizes.
        { 1e-6, 1, 1 }, { 1e30, 32768, 32768 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.u);
        processor.ui_scale = r.u;
        auto w = make_meter_like (processor);
        w->update();

        EXPECT_EQ (w->getWidth(), r.width);
        EXPECT_EQ (w->getHeight(), r.height);
        EXPECT_TRUE (std::isfinite (w->banner_fraction.load()));
        EXPECT_GE (w->banner_fraction.load(), 0.0f);
        EXPECT_LE (w->banner_fraction.load(), 1.0f);
        EXPECT_TRUE (std::isfinite (w->ui_scale()) && w->ui_scale() > 0.0f);
        // The broken value is not written back.
        EXPECT_TRUE (std::isnan (processor.ui_scale) ? std::isnan (r.u) : processor.ui_scale == r.u);
    }
}

TEST_F (winbase, set_size_with_the_stored_size_puts_the_window_back_at_once)
{
    auto w = make_meter_like (processor);
    w->update();
    // This changes the component alone; the base size the window keeps is still 505 x 300, so the
    // next call asks for what is already stored.
    w->setSize (600, 400);

    w->set_size (505, 300);

    EXPECT_EQ (w->getWidth(), 505);
    EXPECT_EQ (w->getHeight(), 321);
    // A size change would wait for a tick. Here nothing changed in the stored size, so the window
    // is put right inside the call and no tick is owed.
    EXPECT_FALSE (w->resize_pending);
}

// The rendering scale becomes known on the render thread during the first frame, which just marks
// a resize as pending. The tick on the message thread then passes sizes and scale to the fonts, so
// the checks before and after update() see different values.
TEST_F (winbase, first_frame_takes_the_rendering_scale_and_the_next_tick_sizes_the_fonts)
{
    struct row
    {
        double u;
        int base_width, base_height;
        bool banner;
        int width, height;        // window, and the font that does not scale with the interface
        int ui_width, ui_height;  // the font that does
        float banner_fraction;
    };
    // The scaling font gets the window size divided by the scale, cut to whole numbers: 757 / 1.5
    // = 504.67 gives 504, and 481 / 1.5 = 320.67 gives 320, not the 505 x 321 of scale 1.
    const row rows[] = {
        { 1.5, 200, 174, false, 300, 261, 200, 174, 0.0f },
        { 1.5, 505, 300, true, 757, 481, 504, 320, 31.0f / 481.0f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.base_width) + "x" + juce::String (r.base_height));
        processor.ui_scale = r.u;
        // Declared before the window so that it outlives it: the font registry holds a plain
        // pointer.
        cool_font ui_font;
        give_atlas (ui_font);
        auto w = make_window (processor, r.base_width, r.base_height, r.banner);
        w->on_created = [&ui_font] (test_window& win) { win.add_font (&ui_font); };
        // -10 stands for a rendering scale that no frame has set yet; the scaling font starts with
        // the same value.
        EXPECT_EQ (w->dpi.load(), -10.0f);

        ASSERT_TRUE (w->show_and_draw());
        EXPECT_EQ (w->dpi.load(), 1.0f);
        EXPECT_EQ (w->effective_scale, 1.0f);
        EXPECT_TRUE (w->resize_pending);
        EXPECT_TRUE (w->frame_buffers_ready);
        // Registered at creation: the starting sizes.
        EXPECT_EQ (ui_font.width.load(), 368);
        EXPECT_EQ (ui_font.height.load(), 334);
        EXPECT_EQ (ui_font.dpi.load(), -10.0f);
        // The font that does not scale was given the window's pixels when it was registered, so it
        // needs no tick to be right.
        EXPECT_EQ (w->debug_font.width.load(), r.width);
        EXPECT_EQ (w->debug_font.height.load(), r.height);
        EXPECT_EQ (w->debug_font.dpi.load(), 0.0f);

        w->update();
        EXPECT_FALSE (w->resize_pending);
        EXPECT_EQ (ui_font.width.load(), r.ui_width);
        EXPECT_EQ (ui_font.height.load(), r.ui_height);
        // The font's value is the rendering scale times the interface scale: 1 * 1.5 here.
        EXPECT_FLOAT_EQ (ui_font.dpi.load(), (float) r.u);
        EXPECT_FLOAT_EQ (ui_font.banner_fraction.load(), r.banner_fraction);
        EXPECT_EQ (w->debug_font.width.load(), r.width);
        EXPECT_EQ (w->debug_font.height.load(), r.height);
        EXPECT_EQ (w->debug_font.dpi.load(), 0.0f);
        EXPECT_FLOAT_EQ (w->debug_font.banner_fraction.load(), r.banner_fraction);

        w->close();
    }
}

TEST_F (winbase, scale_options_follow_the_display_and_pick_the_nearest_stored_scale)
{
    processor.ui_scale = 1.6;
    test_window w (processor, 505, 300, true, true, 0.25f);
    // This window is not built by make_window, so its timer has to be stopped by hand.
    w.stopTimer();
    ASSERT_TRUE (w.show_and_draw());

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Works out the list from the actual display: a scale is offered when the whole window, strip
    // included, is strictly smaller than the user area. At 2 that means more than 1010 x 642.
    std::vector<float> expected;
    for (float s : { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f })
        if (s * 505.0f < (float) area.getWidth() && s * 321.0f < (float) area.getHeight())
            expected.push_back (s);
    // The first three options must fit, since the stored 1.6 is expected to pick the third: it is
    // 0.1 away from 1.5 and 0.15 away from 1.75.
    ASSERT_GE (expected.size(), 3u);
    EXPECT_EQ (w.ui_scales, expected);
    EXPECT_EQ (w.ui_scale_index, 2u);
    EXPECT_EQ (w.effective_scale, 1.5f);

    w.update();
    EXPECT_EQ (w.getWidth(), 757);
    EXPECT_EQ (w.getHeight(), 481);
    // Picking the nearest option for display leaves the user's stored value alone until an option
    // is chosen.
    EXPECT_EQ (processor.ui_scale, 1.6);

    // Choosing an option stores it and resizes at the next tick.
    w.set_ui_scale (0);
    EXPECT_EQ (processor.ui_scale, 1.0);
    w.update();
    EXPECT_EQ (w.getWidth(), 505);
    EXPECT_EQ (w.getHeight(), 321);
    w.close();
}

//==============================================================================
TEST_F (winbase, strip_shows_the_red_notice_in_the_bottom_rows)
{
    struct row
    {
        double u;
        float position;
        int ticks; // updates after the position is set
    };
    const row rows[] = {
        { 1.0, 0.0f, 0 },
        { 1.0, 0.5f, 0 },     // left edge shows image column 213
        { 1.0, 0.0f, 1 },     // one tick: 0.213 pixels to the left, between texels
        { 1.0, 0.9998f, 1 },  // the phase wraps to 0.0003
        { 1.0, 0.52946f, 0 }, // pixel 200 samples 0.45 texel left of column 0: the repeat wrap
        { 1.5, 0.0f, 0 },     // magnified to 31 rows, 639 columns per period
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.u) + " " + juce::String (r.position) + " " + juce::String (r.ticks));
        processor.ui_scale = r.u;
        auto w = make_meter_like (processor);
        // Applies the size set by make_meter_like; the window would otherwise be shown with no
        // width.
        w->update();
        ASSERT_TRUE (w->show_and_draw());

        // Set after the first frame. With the timer stopped the phase then moves only through the
        // updates made here, 0.0005 each.
        w->banner_position = r.position;
        for (int i = 0; i < r.ticks; ++i)
            w->update();
        // The expected pixels use the phase as the window holds it, so float rounding in the ticks
        // does not count as a drawing error.
        const float position = w->banner_position;
        EXPECT_NEAR (position, std::fmod (r.position + 0.0005f * (float) r.ticks, 1.0f), 1e-6);

        const auto frame = w->grab_frame();
        ASSERT_TRUE (frame.isValid());
        const int strip = (int) std::floor (21.0 * r.u);
        ASSERT_EQ (frame.getHeight(), w->getHeight());
        ASSERT_EQ (frame.getWidth(), w->getWidth());

        // The row just above the strip must still show the clear colour, which catches a strip
        // drawn one row too high.
        EXPECT_TRUE (is_clear (gl_test::pixel (frame, 100, frame.getHeight() - strip - 1)));
        EXPECT_TRUE (is_clear (gl_test::pixel (frame, 400, frame.getHeight() - strip - 1)));
        const int mismatch = strip_mismatch (frame, strip, r.u, position);
        // -1 would pass the upper bound below, so it is caught first.
        EXPECT_GE (mismatch, 0) << "a strip pixel is not grey";
        EXPECT_LE (mismatch, 3);
        w->close();
    }
}

TEST_F (winbase, rendering_scale_two_reaches_the_strip_and_the_fonts)
{
    // The display scale is the desktop's global scale on X11.
    juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
    // A failed ASSERT returns from the test at once; the guard resets the scale then too, or later
    // tests would run at 2. It is declared before the window, so the window goes first.
    const juce::ScopeGuard restore { [] { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); } };

    cool_font ui_font;
    give_atlas (ui_font);
    auto w = make_meter_like (processor);
    w->update();
    w->on_created = [&ui_font] (test_window& win) { win.add_font (&ui_font); };
    ASSERT_TRUE (w->show_and_draw());

    EXPECT_EQ (w->dpi.load(), 2.0f);
    EXPECT_EQ (w->effective_scale, 2.0f);
    EXPECT_TRUE (w->resize_pending);
    w->update();
    EXPECT_EQ (ui_font.dpi.load(), 2.0f);
    // Font sizes stay in logical pixels, 505 x 321, and the scale travels separately as dpi. The
    // grabbed frame below is in physical pixels, twice that.
    EXPECT_EQ (ui_font.width.load(), 505);
    EXPECT_EQ (ui_font.height.load(), 321);
    EXPECT_EQ (w->debug_font.width.load(), 505);
    EXPECT_EQ (w->debug_font.dpi.load(), 0.0f);

    w->banner_position = 0.25f;
    const auto frame = w->grab_frame();
    ASSERT_TRUE (frame.isValid());
    ASSERT_EQ (frame.getWidth(), 1010);
    ASSERT_EQ (frame.getHeight(), 642);
    EXPECT_TRUE (is_clear (gl_test::pixel (frame, 300, 642 - 43)));
    // One image column covers two physical columns here, and the shader's contrast doubles with
    // the rendering scale, hence both values of 2.
    const int mismatch = strip_mismatch (frame, 42, 2.0, 0.25, 2.0);
    EXPECT_GE (mismatch, 0);
    EXPECT_LE (mismatch, 4);
    w->close();
}

TEST_F (winbase, text_stays_crisp_at_a_fractional_scale_and_reads_its_channel)
{
    // A desktop at 125 %: the display scale is the desktop's global scale on X11.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.25f);
    const juce::ScopeGuard restore { [] { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); } };

    processor.debug ("Crisp at 125 %: {[(@#$&)]} 0123456789", false);
    processor.debug ("the quick brown fox JUMPS over the lazy dog", false);

    // A font that scales with the interface gets dpi 1.25: linear filtering, texel snapping.
    cool_font channels;
    // Makes the font use the fixed-width layout, the one check_glyphs lays the text out with.
    channels.monospace = true;
    channels.atlas_image = channel_atlas (cool_debug_font().atlas_image);
    const char* const text = "AgW#";
    auto w = make_meter_like (processor);
    w->update();
    w->on_created = [&channels] (test_window& win) { win.add_font (&channels); };
    // Runs in every frame and draws the same text once per channel, at heights 0.1, 0.25, 0.4 and
    // 0.55, so the four results do not overlap.
    w->on_render = [&channels, text] (test_window&) {
        for (int channel = 0; channel < 4; ++channel)
            channels.draw_string (1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                  text, channel, 0.3f, 0.1f + 0.15f * (float) channel, 0.0f, 0.0f);
    };
    ASSERT_TRUE (w->show_and_draw());
    ASSERT_EQ (w->dpi.load(), 1.25f);
    w->update();
    ASSERT_EQ (channels.dpi.load(), 1.25f);
    // Makes sure the case under test is the one with linear filtering; with nearest filtering the
    // comparison would pass without any snapping.
    ASSERT_TRUE (font_layout::choose_filter (channels.dpi, channels.smooth, channels.text_size).linear);

    const auto frame = w->grab_frame();
    ASSERT_TRUE (frame.isValid());
    ASSERT_NEAR (frame.getWidth(), 505 * 1.25, 1.0);

    // The overlay's font keeps dpi 0: nearest texels, not a grey pixel.
    glyph_check overlay;
    const auto log = processor.debug_text.toStdString();
    // The overlay's text is anchored at its bottom left, 0.01 across and 0.99 down, the same
    // anchor overlay_layout works with.
    check_glyphs (overlay, frame, w->debug_font.metrics(), w->debug_font.atlas_image, 0, log.c_str(),
                  0.01f, 0.99f, 0.0f, 1.0f);
    // No wrong pixels would also be true of a frame without text, so enough inked samples must
    // have been compared.
    EXPECT_GT (overlay.ink, 200);
    EXPECT_EQ (overlay.wrong, 0) << "of " << overlay.inside;
    EXPECT_EQ (overlay.grey, 0);

    // Channel 1 reads green, 2 blue, and 3, like 0, red.
    for (int channel = 0; channel < 4; ++channel)
    {
        SCOPED_TRACE (channel);
        glyph_check drawn;
        check_glyphs (drawn, frame, channels.metrics(), channels.atlas_image, channel, text,
                      0.3f, 0.1f + 0.15f * (float) channel, 0.0f, 0.0f);
        // Grey is not checked for this font: linear filtering may blend close to a texel's edge,
        // and that is allowed.
        EXPECT_GT (drawn.ink, 20);
        EXPECT_EQ (drawn.wrong, 0) << "of " << drawn.inside << ", ink " << drawn.ink;
    }
    w->close();
}

TEST_F (winbase, strip_period_is_426_columns_and_shows_text)
{
    auto w = make_meter_like (processor);
    w->update();
    ASSERT_TRUE (w->show_and_draw());
    w->banner_position = 0.0f;
    const auto frame = w->grab_frame();
    ASSERT_TRUE (frame.isValid());

    int lit = 0;
    // The window is 505 wide and the period 426, so the first 79 columns must come back at the
    // right end. At scale 1 and phase 0 the samples fall on texel centres, so they can be compared
    // exactly.
    for (int y = 300; y < 321; ++y)
        for (int x = 0; x < 505 - 426; ++x)
        {
            EXPECT_EQ (gl_test::pixel (frame, x, y).r, gl_test::pixel (frame, x + 426, y).r);
            lit += gl_test::pixel (frame, x, y).r > 128 ? 1 : 0;
        }
    EXPECT_GT (lit, 0) << "the notice has text near its start";
}

TEST_F (winbase, window_without_strip_has_none_and_keeps_its_phase)
{
    auto w = make_window (processor, 200, 174, false);
    ASSERT_TRUE (w->show_and_draw());
    // Ticks move the phase only where there is a strip, so three of them leave it at 0.
    for (int i = 0; i < 3; ++i)
        w->update();
    EXPECT_EQ (w->banner_position, 0.0f);
    EXPECT_TRUE (w->textures.empty());
    EXPECT_TRUE (w->shaders.empty());

    const auto frame = w->grab_frame();
    ASSERT_TRUE (frame.isValid());
    // The bottom 24 rows are looked at, more than the 21 a strip would take at scale 1. ASSERT
    // stops at the first bad pixel instead of reporting thousands.
    for (int y = 150; y < 174; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_TRUE (is_clear (gl_test::pixel (frame, x, y))) << x << "," << y;
}

//==============================================================================
TEST_F (winbase, debug_overlay_draws_the_log_bottom_left_newest_last)
{
    struct row
    {
        bool meter;
        std::vector<const char*> logged;
    };
    const row rows[] = {
        { true, {} },
        { true, { "first line", "second" } },
        { false, { "only" } },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.meter ? "meter" : "settings") + " " + juce::String ((int) r.logged.size()));
        // Every row gets a processor of its own, so its log holds that row's lines and nothing
        // from the row before. It is declared before the window that uses it.
        PexalAudioProcessor p;
        for (auto* line : r.logged)
            p.debug (line, false);

        auto w = r.meter ? make_meter_like (p) : make_window (p, 200, 174, false);
        w->update();
        ASSERT_TRUE (w->show_and_draw());
        // The first frame left a resize pending; this tick hands the font its final size and strip
        // share before the frame to compare is grabbed.
        w->update();
        const auto frame = w->grab_frame();
        ASSERT_TRUE (frame.isValid());

        overlay_layout layout { ring_lines (p), (float) w->getWidth(), (float) w->getHeight(), w->banner_fraction.load() };
        if (r.logged.empty())
            EXPECT_TRUE (p.debug_text.isEmpty());
        else
            EXPECT_EQ (layout.lines.size(), sorvel_dsp::debug_line_count);

        const int strip = r.meter ? 21 : 0;
        int white = 0, wrong = 0;
        // Looks at the 80 rows above the strip, room for five lines of 16 pixels, and at the first
        // 120 columns. -1 from the layout means the clear colour must show there.
        for (int y = frame.getHeight() - strip - 80; y < frame.getHeight() - strip; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const auto c = gl_test::pixel (frame, x, y);
                const int expected = layout.expected (w->debug_font.atlas_image, x, y);
                const bool ok = expected < 0 ? is_clear (c) : (c.r == expected && c.g == expected && c.b == expected);
                wrong += ok ? 0 : 1;
                white += expected == 255 ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0);
        // White pixels must be expected exactly when something was logged; otherwise the
        // comparison could pass without testing text.
        EXPECT_EQ (white > 0, ! r.logged.empty());
        w->close();
    }
}

//==============================================================================
namespace
{
    // The shader-error box's message and its one button.
    void expect_shader_error_texts (juce::AlertWindow& box)
    {
        // The title is cut off the front of the description to get at the message, which then has
        // to end with the request and hold the compiler's log before it.
        const juce::String title = box.getName();
        // The description is "title. message".
        const auto message = box.getDescription().fromFirstOccurrenceOf (title + ". ", false, false);
        const auto request = juce::String ("\n\nPlease mail me this info along with your graphics card and os details at ")
                           + support_address + ". THANKS!";
        EXPECT_TRUE (message.endsWith (request)) << message;
        // The compiler's log comes first.
        EXPECT_TRUE (message.dropLastCharacters (request.length()).containsIgnoreCase ("error")) << message;

        ASSERT_EQ (box.getNumButtons(), 1);
        juce::StringArray buttons;
        for (auto* child : box.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.add (button->getButtonText());
        EXPECT_EQ (buttons, juce::StringArray ("OK!"));
    }

    // A hang cannot be failed from the hung thread: unless disarmed in time,
    // this ends the test run with a message.
    class hang_watchdog
    {
    public:
        hang_watchdog (const char* what, int timeout_ms)
            : thread ([this, what, timeout_ms] {
                  std::unique_lock<std::mutex> lock (mutex);
                  // The predicate covers spurious wake-ups and a disarm that came before the wait
                  // began: in both cases the flag decides, not the notification.
                  if (! done.wait_for (lock, std::chrono::milliseconds (timeout_ms), [this] { return disarmed; }))
                  {
                      std::fprintf (stderr, "HUNG: %s\n", what);
                      // Ends the process without running destructors or exit handlers, which could
                      // themselves wait for the hung thread.
                      std::_Exit (1);
                  }
              })
        {
        }

        ~hang_watchdog()
        {
            {
                // The flag changes under the lock, so the waiting thread cannot miss it between
                // its check and its sleep. The join keeps the members alive until the thread is
                // done with them.
                const std::lock_guard<std::mutex> lock (mutex);
                disarmed = true;
            }
            done.notify_one();
            thread.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable done;
        bool disarmed = false;
        // Has to stay the last member: members are constructed in order, and the thread uses the
        // mutex, the condition variable and the flag as soon as it starts.
        std::thread thread;
    };
}

TEST_F (winbase, failed_shader_raises_the_box_and_frames_go_on)
{
    std::shared_ptr<juce::OpenGLShaderProgram> vertex_fails, both_fail;
    auto w = make_meter_like (processor);
    w->update();
    w->on_created = [&] (test_window& win) {
        vertex_fails = win.add_shader (broken_shader, plain_fragment_shader);
        both_fail = win.add_shader (broken_shader, broken_shader);
    };
    ASSERT_TRUE (w->show_and_draw());
    // Three boxes, not two: one for the program with a broken vertex shader and one for each stage
    // of the program where both are broken.
    ASSERT_TRUE (gl_test::pump_until ([] { return gl_test::alert_windows().size() == 3; }, 10000));

    // The order in which the boxes are listed is not relied on, and the vertex title must appear
    // twice, so a plain set would not do.
    std::multiset<juce::String> titles;
    for (auto* box : gl_test::alert_windows())
    {
        titles.insert (box->getName());
        expect_shader_error_texts (*box);
    }
    EXPECT_EQ (titles, (std::multiset<juce::String> { "Vertex shader error", "Vertex shader error", "Fragment shader error" }));

    // Registered and returned all the same, beside the strip's program.
    ASSERT_EQ (w->shaders.size(), 3u);
    EXPECT_EQ (w->shaders[0], vertex_fails);
    EXPECT_EQ (w->shaders[1], both_fail);
    EXPECT_EQ (w->shaders[2], w->banner_shader);

    // Read before the grab, so the higher count afterwards shows that a new frame was drawn while
    // the boxes were open.
    const int frames = w->grabber.frame_count();
    const auto frame = w->grab_frame();
    ASSERT_TRUE (frame.isValid());
    EXPECT_GT (w->grabber.frame_count(), frames);
    EXPECT_LE (strip_mismatch (frame, 21, 1.0, w->banner_position), 3);
    w->close();
}

TEST_F (winbase, shader_failing_while_the_window_closes_neither_hangs_nor_loses_its_box)
{
    std::atomic<bool> creating { false }, closing { false };
    auto w = make_meter_like (processor);
    w->update();
    w->on_created = [&] (test_window& win) {
        // Tells the test that the render thread is inside the hook. It is then held there, so the
        // shader fails at a chosen moment.
        creating = true;
        // Fail only once the message thread is busy closing the window.
        while (! closing)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // The flag is set just before close() is called, so the pause gives the message thread
        // time to get into it.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        win.add_shader (broken_shader, plain_fragment_shader);
    };
    // show_and_draw would wait for a frame that cannot come while the hook holds the render
    // thread.
    w->show();
    ASSERT_TRUE (gl_test::pump_until ([&] { return creating.load(); }, 10000));

    {
        // close() has to wait for the render thread. If the failing shader waited for the message
        // thread in turn, neither would go on; the watchdog turns that into a failed run after 20
        // seconds.
        const hang_watchdog watchdog ("closing a window while its shader failed", 20000);
        closing = true;
        w->close();
    }
    EXPECT_EQ (w->closes.size(), 1u);

    // The box comes all the same, once the message thread is free.
    ASSERT_TRUE (gl_test::pump_until ([] { return gl_test::alert_windows().size() == 1; }, 10000));
    auto* box = gl_test::alert_windows().front();
    EXPECT_EQ (box->getName(), "Vertex shader error");
    expect_shader_error_texts (*box);
}

//==============================================================================
TEST_F (winbase, context_created_twice_registers_twice_and_frees_everything_once)
{
    juce::OpenGLTexture own_texture;
    std::shared_ptr<juce::OpenGLShaderProgram> own_shader;
    cool_font own_font;
    give_atlas (own_font);

    auto w = make_meter_like (processor);
    w->update();
    w->on_created = [&] (test_window& win) {
        own_shader = win.add_shader (plain_vertex_shader, plain_fragment_shader);
        win.add_texture (&own_texture, sorvel_gui::banner_image, sorvel_gui::banner_image_size,
                         GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        win.add_font (&own_font);
    };
    ASSERT_TRUE (w->show_and_draw());
    // A copy, to check later that the second context added new programs behind these instead of
    // replacing them.
    const auto first_shaders = w->shaders;

    // Hiding the window ends its context, and the report is there once the call returns. Showing
    // it again makes a second context, which runs the hook anew.
    w->setVisible (false);
    ASSERT_EQ (w->closes.size(), 1u);
    w->setVisible (true);
    ASSERT_TRUE (gl_test::pump_until ([&] { return w->created == 2; }, 10000));
    // A frame on the new context, asked for: with the timer stopped, nothing
    // else promises one (under ThreadSanitizer the framework's own repaint
    // after showing has at times not come).
    ASSERT_TRUE (w->grab_frame().isValid());

    // Textures and fonts are the same objects each time, so their pointers repeat, whereas shaders
    // are made new per context. own_shader by now holds the second one, hence index 2.
    EXPECT_EQ (w->textures, (std::vector<juce::OpenGLTexture*> { &own_texture, &w->banner_texture, &own_texture, &w->banner_texture }));
    EXPECT_EQ (w->fonts, (std::vector<cool_font*> { &own_font, &w->debug_font, &own_font, &w->debug_font }));
    ASSERT_EQ (w->shaders.size(), 4u);
    EXPECT_EQ (w->shaders[0], first_shaders[0]);
    EXPECT_EQ (w->shaders[1], first_shaders[1]);
    EXPECT_EQ (w->shaders[2], own_shader);
    EXPECT_EQ (w->shaders[3], w->banner_shader);
    EXPECT_NE (w->vertex_buffer, 0u);

    w->close();
    ASSERT_EQ (w->closes.size(), 2u);
    for (const auto& report : w->closes)
    {
        // Own texture, strip texture, two fonts' textures and programs, own and strip programs, buffer.
        EXPECT_EQ (report.live_objects, 9);
        EXPECT_TRUE (report.all_freed);
        EXPECT_EQ (report.error, (GLenum) GL_NO_ERROR);
    }
}

TEST_F (winbase, remove_font_listed_twice_deletes_both_entries_and_releases_it)
{
    cool_font own_font;
    give_atlas (own_font);
    auto w = make_window (processor, 200, 174, false);
    w->on_created = [&] (test_window& win) {
        win.add_font (&own_font);
        win.add_font (&own_font);
    };
    ASSERT_TRUE (w->show_and_draw());
    ASSERT_EQ (w->fonts.size(), 3u);

    bool program_freed = false;
    // Passing true makes the call wait until the work is done, so the captured locals stay valid
    // and program_freed can be read right after it.
    w->context.executeOnGLThread ([&] (juce::OpenGLContext&) {
        // A program in use is only marked for deletion and would still count as a program, so it
        // is taken out of use first.
        glUseProgram (0);
        // The name is needed for the check after removal, when the font no longer holds a live
        // program.
        const GLuint program = own_font.shader->getProgramID();
        w->remove_font (&own_font);
        program_freed = ! glIsProgram (program);
    }, true);

    EXPECT_EQ (w->fonts, (std::vector<cool_font*> { &w->debug_font }));
    EXPECT_EQ (own_font.atlas_texture.getTextureID(), 0u);
    EXPECT_TRUE (program_freed);
    w->close();
}

TEST_F (winbase, fonts_registered_while_ticks_resize_the_window_all_take_its_size)
{
    // The render thread registers fonts while the message thread ticks with a
    // size change pending every time, as during a morph: both reach the font
    // registry and the window's size at once.
    std::vector<std::unique_ptr<cool_font>> extra;
    for (int i = 0; i < 6; ++i)
    {
        extra.push_back (std::make_unique<cool_font>());
        // Such a font takes the window's pixel size as it is, so the final sizes can be compared
        // directly.
        extra.back()->scale_with_ui = false;
        give_atlas (*extra.back());
    }
    std::atomic<bool> registering { false };
    auto w = make_meter_like (processor);
    w->update();
    w->on_created = [&] (test_window& win) {
        registering = true;
        for (auto& font : extra)
        {
            win.add_font (font.get());
            // Spreads the six registrations over at least 30 ms, so that several ticks fall
            // between them.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    };
    w->show();

    int ticks = 0;
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (w->created == 0 && juce::Time::getMillisecondCounter() < end)
    {
        if (registering)
        {
            // Alternates between 505 and 506 so that each tick has a real change to apply; a
            // repeated size would leave nothing pending.
            w->set_size (505 + ticks % 2, 300);
            w->update();
            ++ticks;
        }
        gl_test::pump_for (1);
    }
    ASSERT_EQ (w->created, 1);
    // Shows that ticks really ran during the registration; without them the checks below would say
    // nothing about the two threads meeting.
    EXPECT_GT (ticks, 5);

    // A last change after registration is over: a font lost from the registry, or one the tick
    // skips, would keep an older size.
    w->set_size (600, 300);
    w->update();
    ASSERT_EQ (w->fonts.size(), extra.size() + 1);
    for (auto* font : w->fonts)
    {
        EXPECT_EQ (font->width.load(), 600);
        EXPECT_EQ (font->height.load(), 321);
    }
    w->close();
}

TEST_F (winbase, non_scaling_font_gets_the_window_pixels_at_creation)
{
    // Constructed with its base size, the window is 505 x 321 when its context starts.
    auto w = make_window (processor, 505, 300, true);
    ASSERT_TRUE (w->show_and_draw());
    // No tick has run since the window was built, so these values can only come from the font's
    // registration.
    EXPECT_EQ (w->debug_font.width.load(), 505);
    EXPECT_EQ (w->debug_font.height.load(), 321);
    EXPECT_EQ (w->debug_font.dpi.load(), 0.0f);
    EXPECT_FLOAT_EQ (w->debug_font.banner_fraction.load(), 21.0f / 321.0f);
    w->close();
}

TEST_F (winbase, set_frame_buffer_size_updates_every_record_of_that_buffer)
{
    auto w = make_window (processor, 200, 174, false);
    juce::OpenGLFrameBuffer twice, other, unknown;
    // The same buffer is registered twice with different sizes and flags, to show that a size
    // change reaches both records and not the one between them.
    w->add_frame_buffer (&twice, 10, 20, true, true, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    w->add_frame_buffer (&other, 30, 40, false, false, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT);
    w->add_frame_buffer (&twice, 50, 60, false, true, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

    // A buffer that was never registered changes nothing and marks nothing dirty.
    w->set_frame_buffer_size (&unknown, 1, 2);
    EXPECT_FALSE (w->frame_buffers_dirty);
    for (const auto& record : w->frame_buffers)
        EXPECT_FALSE (record.dirty);

    w->set_frame_buffer_size (&twice, 64, 32);
    EXPECT_TRUE (w->frame_buffers_dirty);
    ASSERT_EQ (w->frame_buffers.size(), 3u);
    for (int i : { 0, 2 })
    {
        EXPECT_EQ (w->frame_buffers[(size_t) i].width, 64);
        EXPECT_EQ (w->frame_buffers[(size_t) i].height, 32);
        EXPECT_TRUE (w->frame_buffers[(size_t) i].dirty);
    }
    EXPECT_EQ (w->frame_buffers[1].width, 30);
    EXPECT_EQ (w->frame_buffers[1].height, 40);
    EXPECT_FALSE (w->frame_buffers[1].dirty);
    // The two records differed in this flag when registered and still do: set_frame_buffer_size
    // changes the size, not how it scales.
    EXPECT_FALSE (w->frame_buffers[0].scale_width == w->frame_buffers[2].scale_width);
}

TEST_F (winbase, registered_frame_buffers_are_made_at_the_first_frame_at_the_scale)
{
    processor.ui_scale = 1.0;
    auto w = make_window (processor, 200, 174, false);
    juce::OpenGLFrameBuffer scaled, fixed;
    w->add_frame_buffer (&scaled, 40, 30, true, true, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    w->add_frame_buffer (&fixed, 16, 8, false, false, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT);
    ASSERT_TRUE (w->show_and_draw());

    EXPECT_TRUE (w->frame_buffers_ready);
    EXPECT_EQ (scaled.getWidth(), 40);
    EXPECT_EQ (scaled.getHeight(), 30);
    EXPECT_EQ (fixed.getWidth(), 16);
    EXPECT_EQ (fixed.getHeight(), 8);

    // A new size is made at the next frame.
    w->set_frame_buffer_size (&fixed, 24, 12);
    // Grabbed for the frame it brings about, not for the image: the render thread makes the new
    // size while drawing.
    w->grab_frame();
    EXPECT_FALSE (w->frame_buffers_dirty);
    EXPECT_EQ (fixed.getWidth(), 24);
    EXPECT_EQ (fixed.getHeight(), 12);
    EXPECT_FALSE (w->frame_buffers[1].dirty);

    // Freed with their context, they are made anew on the next one.
    w->setVisible (false);
    EXPECT_FALSE (scaled.isValid() || fixed.isValid());
    w->setVisible (true);
    ASSERT_TRUE (gl_test::pump_until ([&] { return w->created == 2; }, 10000));
    ASSERT_TRUE (w->grab_frame().isValid());
    EXPECT_TRUE (scaled.isValid());
    EXPECT_TRUE (fixed.isValid());
    EXPECT_EQ (scaled.getWidth(), 40);
    EXPECT_EQ (fixed.getWidth(), 24);
    // The buffers are declared after the window and so destroyed before it; closing here frees
    // them while they still exist.
    w->close();
}

TEST_F (winbase, texture_whose_data_does_not_decode_is_skipped)
{
    // No format's signature: the framework's decoders all decline it.
    const unsigned char not_an_image[] = { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' };
    juce::OpenGLTexture texture;
    auto w = make_window (processor, 200, 174, false);
    w->on_created = [&] (test_window& win) {
        win.add_texture (&texture, not_an_image, (int) sizeof (not_an_image),
                         GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    };
    ASSERT_TRUE (w->show_and_draw());

    EXPECT_EQ (texture.getTextureID(), 0u);
    // This window has no strip, so a single entry could only be the texture that failed to decode.
    EXPECT_TRUE (w->textures.empty());
    EXPECT_TRUE (w->grab_frame().isValid());
    w->close();
}

TEST_F (winbase, listener_bookkeeping)
{
    const auto id = processor.pots[0].id;
    auto* parameter = processor.state.getParameter (id);
    ASSERT_NE (parameter, nullptr);
    auto w = make_window (processor, 200, 174, false);

    w->add_listener (id);
    w->add_listener (id);
    EXPECT_EQ (w->listened_params, (std::vector<juce::String> { id, id }));
    // The id is listed twice, yet the change arrives once. The values set in this test differ from
    // step to step, so there is a change to hear each time.
    parameter->setValueNotifyingHost (0.25f);
    EXPECT_EQ (w->parameter_calls, 1);

    // One call removes both entries and stops the notifications.
    w->remove_listener (id);
    EXPECT_TRUE (w->listened_params.empty());
    parameter->setValueNotifyingHost (0.75f);
    EXPECT_EQ (w->parameter_calls, 1);

    w->add_listener (id);
    w->close();
    parameter->setValueNotifyingHost (0.5f);
    EXPECT_EQ (w->parameter_calls, 1);
    // Closing stops the notifications too, but leaves the id in the list, unlike remove_listener.
    EXPECT_EQ (w->listened_params.size(), 1u);
}

//==============================================================================
TEST_F (winbase, screen_shows_what_the_frame_drew)
{
    processor.debug ("Pexal debug overlay", false);
    processor.debug ("second line, newest", false);
    auto w = make_meter_like (processor);
    w->update();
    ASSERT_TRUE (w->show_and_draw());
    w->update();
    w->banner_position = 0.1f;
    const auto frame = w->grab_frame();
    ASSERT_TRUE (frame.isValid());
    // Gives the window system time to put the frame on the screen before the screenshot is taken.
    gl_test::pump_for (300);

    const auto shot = gl_test::screenshot (w->getScreenBounds());
    ASSERT_TRUE (shot.isValid());
    ASSERT_EQ (shot.getWidth(), frame.getWidth());
    ASSERT_EQ (shot.getHeight(), frame.getHeight());
    juce::PNGImageFormat png;
    // FileOutputStream adds to the end of a file that exists, so an image from an earlier run has
    // to go first.
    juce::File ("/tmp/pexal_winbase.png").deleteFile();
    juce::FileOutputStream out (juce::File ("/tmp/pexal_winbase.png"));
    png.writeImageToStream (shot, out);

    int differing = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto a = gl_test::pixel (frame, x, y);
            const auto b = gl_test::pixel (shot, x, y);
            // Up to two levels per channel are let through; a larger difference in one channel is
            // enough to count the pixel.
            differing += (std::abs (a.r - b.r) > 2 || std::abs (a.g - b.g) > 2 || std::abs (a.b - b.b) > 2) ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
    w->close();
}
