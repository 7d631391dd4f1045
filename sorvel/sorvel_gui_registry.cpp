/*
 * Keeps lists of the shaders, textures, fonts and frame buffers a window makes, so that draw_close
 * can free them when the context closes. Shaders, textures and fonts are set up as they are added,
 * with the context current. Frame buffers are at first just recorded, because their pixel size may
 * depend on effective_scale; create_frame_buffers, called from draw_begin, makes them and remakes
 * them when the scale or a requested size changes. registry_mutex guards the font list, which the
 * message thread also walks.
 */
#include "sorvel_gui.h"

#include "shader_error.h"

#include <algorithm>

using namespace juce::gl;

std::shared_ptr<juce::OpenGLShaderProgram> sorvel_gui::add_shader (juce::String vertex_shader, juce::String fragment_shader)
{
    auto program = std::make_shared<juce::OpenGLShaderProgram> (context);

    if (! program->addVertexShader (vertex_shader))
        show_shader_error ("Vertex shader error", program->getLastError());

    if (! program->addFragmentShader (fragment_shader))
        show_shader_error ("Fragment shader error", program->getLastError());

    // A failed link shows nothing when drawn; the window keeps going either way.
    program->link();

    // Listed even when compiling or linking failed, so draw_close releases whatever the program
    // holds.
    shaders.push_back (program);
    return program;
}

void sorvel_gui::add_texture (juce::OpenGLTexture* texture, const void* data, int size,
                              int min_filter, int mag_filter, int wrap_s, int wrap_t)
{
    // The framework reads a null image's pixels without checking: data that does
    // not decode gives no texture, and the window draws on without it.
    const auto image = juce::ImageCache::getFromMemory (data, size);
    if (! image.isValid())
        return;

    texture->loadImage (image);

    // The parameters belong to the bound texture, and they come after loadImage because that
    // creates it.
    texture->bind();
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_s);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_t);

    textures.push_back (texture);
}

void sorvel_gui::add_font (cool_font* font)
{
    // Render thread, outside the message-thread lock: the window's size comes from
    // the copy kept under registry_mutex, and the shaders compile without the lock.
    if (font->scale_with_ui)
    {
        // Only a starting size: update gives the real one once the first frame has run.
        font->draw_init (&context, banner_fraction.load(), 368, 334, dpi.load());
    }
    else
    {
        int w = 0, h = 0;
        {
            const std::lock_guard<std::mutex> lock (registry_mutex);
            w = component_width;
            h = component_height;
        }
        font->draw_init (&context, banner_fraction.load(), std::max (1, w), std::max (1, h), 0.0f);
    }

    // Listed after draw_init, so that apply_size on the message thread cannot write to a font
    // still being set up.
    const std::lock_guard<std::mutex> lock (registry_mutex);
    fonts.push_back (font);
}

void sorvel_gui::add_frame_buffer (juce::OpenGLFrameBuffer* buffer, int width_, int height_,
                                   bool scale_width, bool scale_height,
                                   int min_filter, int mag_filter, int wrap_s, int wrap_t)
{
    frame_buffer_plus record;
    record.buffer = buffer;
    record.width = width_;
    record.height = height_;
    record.scale_width = scale_width;
    record.scale_height = scale_height;
    record.min_filter = min_filter;
    record.mag_filter = mag_filter;
    record.wrap_s = wrap_s;
    record.wrap_t = wrap_t;
    frame_buffers.push_back (record);
}

void sorvel_gui::set_frame_buffer_size (juce::OpenGLFrameBuffer* buffer, int width_, int height_)
{
    // The search goes on after a match, as a buffer may be listed more than once. An unlisted
    // buffer changes nothing.
    for (auto& record : frame_buffers)
    {
        if (record.buffer != buffer)
            continue;

        record.width = width_;
        record.height = height_;
        // Both flags are needed: frame_buffers_dirty makes the next draw_begin call
        // create_frame_buffers, and the record's own flag keeps an unscaled buffer from being
        // skipped there.
        record.dirty = true;
        frame_buffers_dirty = true;
    }
}

void sorvel_gui::create_frame_buffers()
{
    for (auto& record : frame_buffers)
    {
        if (frame_buffers_ready)
        {
            // A buffer with neither side scaled keeps its contents unless it was resized. One with
            // a scaled side is remade here even when another buffer's new size caused the call,
            // and comes back black.
            if (! record.scale_width && ! record.scale_height && ! record.dirty)
                continue;

            record.dirty = false;
            record.buffer->release();
        }

        const float scale_w = record.scale_width ? effective_scale : 1.0f;
        const float scale_h = record.scale_height ? effective_scale : 1.0f;
        // At effective_scale 1.25 a 300 x 64 buffer that scales in width alone becomes 375 x 64; a
        // size of 0 still gives one pixel.
        const int w = std::max (1, (int) ((float) record.width * scale_w));
        const int h = std::max (1, (int) ((float) record.height * scale_h));
        record.buffer->initialise (context, w, h);

        // initialise made a new texture, so the recorded filters and wrap modes have to be applied
        // again.
        glBindTexture (GL_TEXTURE_2D, record.buffer->getTextureID());
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, record.min_filter);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, record.mag_filter);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, record.wrap_s);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, record.wrap_t);

        record.buffer->clear (juce::Colours::black);
    }

    frame_buffers_ready = true;
}

void sorvel_gui::remove_texture (juce::OpenGLTexture* texture)
{
    // Unlisted first: the caller may destroy the texture afterwards, and draw_close must not reach
    // it through the list.
    textures.erase (std::remove (textures.begin(), textures.end(), texture), textures.end());
    texture->release();
}

void sorvel_gui::remove_frame_buffer (juce::OpenGLFrameBuffer* buffer)
{
    frame_buffers.erase (std::remove_if (frame_buffers.begin(), frame_buffers.end(),
                                         [buffer] (const frame_buffer_plus& record) { return record.buffer == buffer; }),
                         frame_buffers.end());
    buffer->release();
}

void sorvel_gui::remove_shader (std::shared_ptr<juce::OpenGLShaderProgram> shader)
{
    shaders.erase (std::remove_if (shaders.begin(), shaders.end(),
                                   [&shader] (const std::shared_ptr<juce::OpenGLShaderProgram>& entry) { return entry.get() == shader.get(); }),
                   shaders.end());
    if (shader != nullptr)
        shader->release();
}

void sorvel_gui::remove_font (cool_font* font)
{
    {
        const std::lock_guard<std::mutex> lock (registry_mutex);
        fonts.erase (std::remove (fonts.begin(), fonts.end(), font), fonts.end());
    }
    // Runs after the lock is given up, so apply_size need not wait for the release; the font is
    // already out of its reach.
    font->release();
}

void sorvel_gui::draw_close()
{
    // A context created twice lists objects twice; a second release of a freed
    // object does nothing, so nothing is freed twice.
    for (auto* texture : textures)
        texture->release();

    for (auto& shader : shaders)
        shader->release();

    for (auto* font : registered_fonts())
        font->release();

    for (auto& record : frame_buffers)
        record.buffer->release();

    // OpenGL ignores the name 0, so this also works if draw_init did not run.
    glDeleteBuffers (1, &vertex_buffer);

    // Released above: a context created again must make them anew.
    frame_buffers_ready = false;
}
