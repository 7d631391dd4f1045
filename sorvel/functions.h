#pragma once

namespace functions
{
    // One step of critically damped smoothing of `current` towards `target`.
    // `velocity` is the caller's state for this one quantity (value units per
    // second); max_speed <= 0 means no limit. Returns the new value.
    float smoothdamp (float current, float target, float* velocity,
                      float smooth_time, float max_speed, float delta_time);
}
