#pragma once

#include <JuceHeader.h>

#include "sorvel.h"
#include "sorvel_dsp.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class sorvel_look_n_feel;

// Base of every window that draws with OpenGL: owns the context, the unit quad,
// the debug font and the notice strip, keeps the interface scale, sizes the
// window from its base content size and registers the GL objects the window
// makes so that they can all be freed when the context closes.
//
// A derived window is a juce::Component that also derives from this class:
//  - constructor: add_listener for each parameter it follows, then init;
//  - newOpenGLContextCreated: add_shader / add_texture / add_font, draw_init
//    last (it releases the context on the render thread);
//  - renderOpenGL: draw_begin, bind vertex_buffer and upload quad, draw, draw_end;
//  - openGLContextClosing: draw_close;
//  - timerCallback: its own work, then update;
//  - destructor: close first.
class sorvel_gui : public juce::OpenGLRenderer,
                   public juce::AudioProcessorValueTreeState::Listener,
                   public juce::Timer
{
public:
    struct frame_buffer_plus
    {
        juce::OpenGLFrameBuffer* buffer = nullptr;
        int width = 0;
        int height = 0;
        bool scale_width = true;
        bool scale_height = true;
        int min_filter = juce::gl::GL_LINEAR;
        int mag_filter = juce::gl::GL_LINEAR;
        int wrap_s = juce::gl::GL_CLAMP_TO_EDGE;
        int wrap_t = juce::gl::GL_CLAMP_TO_EDGE;
        bool dirty = false;
    };

    sorvel_gui (juce::Component& component, sorvel_dsp& dsp, int width, int height,
                float default_scale, float scale_step, bool show_banner, bool scale_options);
    ~sorvel_gui() override;

    // Window lifecycle (message thread).
    void init (sorvel_look_n_feel* look_n_feel);
    void close();
    void update();
    void set_size (int width, int height);
    void set_ui_scale (int index);
    void add_listener (juce::String id);
    void remove_listener (juce::String id);

    void debug (juce::String text, bool timestamp);
    void debug (const char* text, bool timestamp) { debug (juce::String::fromUTF8 (text), timestamp); }
    void debug (int value, bool timestamp);
    void debug (float value, bool timestamp);
    void debug (double value, bool timestamp);
    void debug (bool value, bool timestamp);

    // Frame operations (render thread, context current).
    void draw_init();
    void draw_begin();
    void draw_end();
    // The component's size for a frame: the copy taken on the message thread,
    // which resizes the component while frames are drawn.
    juce::Point<int> component_size() const;

    // GL object registry.
    std::shared_ptr<juce::OpenGLShaderProgram> add_shader (juce::String vertex_shader, juce::String fragment_shader);
    void add_texture (juce::OpenGLTexture* texture, const void* data, int size,
                      int min_filter, int mag_filter, int wrap_s, int wrap_t);
    void add_font (cool_font* font);
    void add_frame_buffer (juce::OpenGLFrameBuffer* buffer, int width, int height,
                           bool scale_width, bool scale_height,
                           int min_filter, int mag_filter, int wrap_s, int wrap_t);
    void set_frame_buffer_size (juce::OpenGLFrameBuffer* buffer, int width, int height);
    void remove_texture (juce::OpenGLTexture* texture);
    void remove_frame_buffer (juce::OpenGLFrameBuffer* buffer);
    void remove_shader (std::shared_ptr<juce::OpenGLShaderProgram> shader);
    void remove_font (cool_font* font);
    void draw_close();

    // The interface scale u: the chosen entry of ui_scales.
    float ui_scale() const;

    // Window size for the current base size and u (never below 1 x 1).
    juce::Rectangle<int> window_size() const;
    // The same for one side of another base size.
    int window_width_for (int base_width) const;
    int window_height_for (int base_height) const;
    // Strip height divided by window_height.
    float strip_fraction (int window_height) const;
    // Strip height in pixels at the interface scale (0 without a strip).
    int strip_pixels() const;
    // The smallest base size whose window_size is at least this many pixels:
    // a size the framework reports, turned back into a size at scale 1.
    juce::Point<int> base_size_for (int window_width, int window_height) const;

    // The window size rule for one side at interface scale u: floor (u x base),
    // kept drawable (1 to 32768 pixels). Computed in single precision, so that
    // whatever sizes a window ahead of time gets exactly the window's pixels.
    static int scaled_pixels (float u, float base);
    // The smallest base size n >= 1 whose side, scaled_pixels (u, n + offset),
    // reaches `pixels`; and the largest (at least 1) whose side stays within it.
    static int smallest_base_reaching (float u, float offset, int pixels);
    static int largest_base_within (float u, float offset, int pixels);
    // The smallest size n in 1..32768 for which `holds` is true, where it is
    // false below some size and true from there on; 32768 when it never holds.
    template <typename predicate>
    static int smallest_size_where (predicate holds)
    {
        int low = 1, high = 32768;
        while (low < high)
        {
            const int middle = low + (high - low) / 2;
            if (holds (middle))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    int width = 256;
    int height = 256;
    bool show_banner = true;
    bool scale_options = true;
    cool_debug_font debug_font;
    juce::OpenGLContext context;
    GLuint vertex_buffer = 0;
    float quad[8] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f };
    // Read by add_font at context creation outside the frame lock, hence atomic.
    std::atomic<float> dpi { -10.0f };
    size_t ui_scale_index = 0;
    float last_scale = -10.0f;
    float effective_scale = -10.0f;
    float default_scale = 1.0f;
    std::vector<float> ui_scales;
    float scale_step = 0.25f;
    // Also set by the render thread, when the rendering scale changes.
    std::atomic<bool> resize_pending { false };
    std::atomic<float> banner_fraction { 0.0f };
    bool frame_buffers_ready = false;
    bool frame_buffers_dirty = false;
    sorvel_look_n_feel* look_n_feel = nullptr;
    std::vector<juce::String> listened_params;
    std::vector<juce::OpenGLTexture*> textures;
    std::vector<frame_buffer_plus> frame_buffers;
    std::vector<std::shared_ptr<juce::OpenGLShaderProgram>> shaders;
    // add_font fills it on the render thread outside the message-thread lock
    // while update walks it on the message thread: guarded by registry_mutex.
    std::vector<cool_font*> fonts;
    sorvel_dsp* dsp = nullptr;
    juce::Component* component = nullptr;
    // Moved by every tick, read by the frames.
    std::atomic<float> banner_position { 0.0f };
    juce::OpenGLTexture banner_texture;
    std::shared_ptr<juce::OpenGLShaderProgram> banner_shader;

    // The notice-strip PNG followed by two zero bytes; the size leaves them out.
    static const unsigned char banner_image[];
    static const int banner_image_size;

private:
    // Copies the component's size for add_font and the frames, which run on the
    // render thread and so must not read the component while the message thread
    // resizes it.
    struct size_watch : juce::ComponentListener
    {
        explicit size_watch (sorvel_gui& owner_) : owner (owner_) {}
        void componentMovedOrResized (juce::Component& c, bool was_moved, bool was_resized) override;
        sorvel_gui& owner;
    };

    // The strip's height at scale 1 in base units (0 without a strip).
    float strip_base() const;
    void rebuild_scale_options();
    void create_frame_buffers();
    void apply_size();
    void take_component_size();
    // A copy of fonts, to walk without holding the lock.
    std::vector<cool_font*> registered_fonts() const;

    // Guards fonts, component_width and component_height. Held only for a copy
    // or a walk that writes font fields, never around a framework call.
    mutable std::mutex registry_mutex;
    int component_width = 0;
    int component_height = 0;
    size_watch watch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (sorvel_gui)
};
