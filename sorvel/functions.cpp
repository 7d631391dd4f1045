#include "functions.h"

#include <algorithm>

namespace functions
{
    // Built with -ffp-contract=off: each step rounds to float in the written order.
    float smoothdamp (float current, float target, float* velocity,
                      float smooth_time, float max_speed, float delta_time)
    {
        // Selections in double with the operand that may be NaN second, so it loses.
        smooth_time = (float) std::max ((double) 0.0001f, (double) smooth_time);

        const float omega = 2.0f / smooth_time;
        const float x = omega * delta_time;
        // Rational approximation of exp(-x).
        const float e = 1.0f / (((x + 1.0f) + (0.48f * x) * x) + ((0.235f * x) * x) * x);

        float change = current - target;

        if (max_speed > 0.0f)
        {
            const float limit = max_speed * smooth_time;
            change = (float) std::min ((double) limit, (double) change);
            change = (float) std::max ((double) -limit, (double) change);
        }

        const float goal = current - change;
        const float v = *velocity;
        const float temp = (omega * change + v) * delta_time;
        const float out = (change + temp) * e + goal;

        // Strict on both sides: moving up, landing exactly on the goal keeps the velocity.
        const bool up = goal - current > 0.0f;
        const bool past = out > goal;

        if (up == past)
        {
            *velocity = 0.0f;
            return goal;
        }

        *velocity = (v - omega * temp) * e;
        return out;
    }
}
