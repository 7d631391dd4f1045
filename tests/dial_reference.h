#pragma once

// What a meter dial should look like, from the dial atlas decoded on the CPU,
// and where its needle points, judged from the pixels that differ from the
// bare face. Shared by the drawing test (frames read back from GL) and the
// end-to-end test (screenshots of the running app).

#include <JuceHeader.h>

#include "BinaryData.h"

#include <algorithm>
#include <cmath>

namespace dial_reference
{
    constexpr int cell_w = 800;
    constexpr int cell_h = 475;
    // Single dial, left and right dials of the stereo pair.
    constexpr int mono_column = 2;
    constexpr int left_column = 0;
    constexpr int right_column = 1;

    struct colour
    {
        float r = 0, g = 0, b = 0;
        colour operator* (float k) const { return { r * k, g * k, b * k }; }
        colour operator+ (colour o) const { return { r + o.r, g + o.g, b + o.b }; }
        float brightness() const { return (r + g + b) / 3.0f; }
    };

    inline colour pixel (const juce::Image& img, int x, int y)
    {
        const auto c = img.getPixelAt (x, y);
        return { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() };
    }

    inline float distance (colour a, colour b)
    {
        return std::max ({ std::abs (a.r - b.r), std::abs (a.g - b.g), std::abs (a.b - b.b) });
    }

    // The atlas as the meter shader samples it: linear filtering, edges
    // clamped, the image's top row at v = 1.
    class atlas
    {
    public:
        atlas() : image (juce::ImageFileFormat::loadFrom (BinaryData::map_png, (size_t) BinaryData::map_pngSize)
                             .convertedToFormat (juce::Image::RGB)) {}

        colour at (float u, float v) const
        {
            const float x = u * (float) image.getWidth() - 0.5f;
            const float y = (1.0f - v) * (float) image.getHeight() - 0.5f;
            const int x0 = (int) std::floor (x);
            const int y0 = (int) std::floor (y);
            const float fx = x - (float) x0;
            const float fy = y - (float) y0;
            return texel (x0, y0) * ((1 - fx) * (1 - fy)) + texel (x0 + 1, y0) * (fx * (1 - fy))
                 + texel (x0, y0 + 1) * ((1 - fx) * fy) + texel (x0 + 1, y0 + 1) * (fx * fy);
        }

        float size_x() const { return (float) cell_w / (float) image.getWidth(); }
        float size_y() const { return (float) cell_h / (float) image.getHeight(); }

        juce::Image image;

    private:
        colour texel (int x, int y) const
        {
            return pixel (image, juce::jlimit (0, image.getWidth() - 1, x), juce::jlimit (0, image.getHeight() - 1, y));
        }
    };

    inline const atlas& the_atlas()
    {
        static const atlas a;
        return a;
    }

    // The bare face (no needle, no shadow) of an atlas column at cell position
    // (cx, cy), both 0..1 with y upwards, with lamp brightness `peak`.
    inline colour face (int column, float cx, float cy, float peak)
    {
        const auto& a = the_atlas();
        const float u = ((float) column + cx) * a.size_x();
        const auto dark = a.at (u, cy * a.size_y() + 1.0f - a.size_y());
        const auto lit = a.at (u, cy * a.size_y() + 1.0f - 2.0f * a.size_y());
        if (peak >= 0.999f)
            return lit;
        if (peak <= 0.001f)
            return dark;
        return dark * (1.0f - peak) + lit * peak;
    }

    // The dial area of a meter window (the window less its strip) as it lies
    // in an image: a frame read back from GL or a screenshot.
    struct view
    {
        juce::Rectangle<int> dial;

        // Where a pixel's centre lands in the unit square of the dial area, y upwards.
        juce::Point<float> quad (int x, int y) const
        {
            return { ((float) (x - dial.getX()) + 0.5f) / (float) dial.getWidth(),
                     1.0f - ((float) (y - dial.getY()) + 0.5f) / (float) dial.getHeight() };
        }

        // A needle pivot at `across` of the width, `depth` face heights under the dial.
        juce::Point<float> pivot (float across, float depth) const
        {
            return { (float) dial.getX() + across * (float) dial.getWidth(),
                     (float) dial.getBottom() + depth * (float) dial.getHeight() };
        }

        juce::Rectangle<int> part (float x0, float y0, float x1, float y1) const
        {
            const auto w = (float) dial.getWidth();
            const auto h = (float) dial.getHeight();
            return juce::Rectangle<int>::leftTopRightBottom (dial.getX() + (int) (x0 * w), dial.getY() + (int) (y0 * h),
                                                             dial.getX() + (int) (x1 * w), dial.getY() + (int) (y1 * h));
        }
    };

    struct match
    {
        float worst = 0;
        float mean = 0;
    };

    // Largest and mean difference between an image and the expected colour
    // (a function of the dial's unit-square point) over an image rectangle.
    template <typename expected_fn>
    match compare (const juce::Image& img, const view& v, juce::Rectangle<int> area, expected_fn expected)
    {
        match m;
        int n = 0;
        area = area.getIntersection (img.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const float d = distance (expected (v.quad (x, y)), pixel (img, x, y));
                m.worst = std::max (m.worst, d);
                m.mean += d;
                ++n;
            }
        m.mean /= (float) std::max (1, n);
        return m;
    }

    struct needle_reading
    {
        double angle = 0;      // radians from straight up, positive leaning right
        double weight = 0;     // how many needle pixels, counted by darkness
    };

    // Mean direction, seen from the pivot, of the pixels in `area` that are
    // much darker than the bare face (the needle, not its faint shadow).
    // `cells_across` cells of the atlas span the dial's width, the first of
    // them in `column`; `cell_left` is how many cells lie left of the one in `area`.
    inline needle_reading needle (const juce::Image& img, const view& v, juce::Rectangle<int> area,
                                  int column, float cells_across, float cell_left, juce::Point<float> pivot)
    {
        needle_reading r;
        double sum = 0;
        area = area.getIntersection (img.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto q = v.quad (x, y);
                const auto expected = face (column, q.x * cells_across - cell_left, q.y, 0.0f);
                const float darker = expected.brightness() - pixel (img, x, y).brightness();
                const double dx = (double) x + 0.5 - (double) pivot.x;
                const double dy = (double) pivot.y - ((double) y + 0.5);
                // Close to the pivot a pixel says little about the direction.
                if (darker > 80.0f && dy > 0.2 * v.dial.getHeight())
                {
                    sum += std::atan2 (dx, dy) * darker;
                    r.weight += darker;
                }
            }
        r.angle = r.weight > 0 ? sum / r.weight : 999.0;
        return r;
    }
}
