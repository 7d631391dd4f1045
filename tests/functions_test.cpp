/*
 * Checks a damped smoothing step that moves a value towards a target and carries its velocity from
 * call to call. Most tests keep value and velocity together in a small struct and step it one or
 * more times. Others call the function directly to choose the starting state of a single step.
 * They cover the pace, the treatment of zero, negative and NaN parameters, the speed limit, and
 * the rule that stops a step at the target.
 */
#include "functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // About a thirtieth of a second, in the same unit as the smoothing times.
    constexpr float step = 0.03333f;

    // Both fields feed the next step, so one object stands for one moving value and must not be
    // shared between runs. Tests also fill it with braces in the order value, velocity, which a
    // reordering would silently swap.
    struct smoothed
    {
        float value = 0.0f;
        float velocity = 0.0f;

        float move (float target, float smooth_time, float max_speed = -1.0f, float delta_time = step)
        {
            value = functions::smoothdamp (value, target, &velocity, smooth_time, max_speed, delta_time);
            return value;
        }
    };
}

TEST (smoothdamp, needle_rises_at_the_documented_pace)
{
    smoothed needle;
    needle.move (1.0f, 0.15f);
    // omega = 2 / 0.15 = 13.33 and x = omega * step = 0.444, so e = 1 / 1.56 = 0.641. The value is
    // 1 - 1.444 * 0.641 = 0.074 and the velocity 13.33 * 0.444 * 0.641 = 3.80.
    EXPECT_NEAR (needle.value, 0.074f, 0.0005f);
    EXPECT_NEAR (needle.velocity, 3.80f, 0.005f);

    // Starts at 1 because one step is already done; the value is read after eight, about 0.27 s.
    for (int i = 1; i < 8; ++i)
        needle.move (1.0f, 0.15f);
    EXPECT_NEAR (needle.value, 0.87f, 0.005f);

    smoothed lamp;
    lamp.move (1.0f, 0.027f);
    lamp.move (1.0f, 0.027f);
    EXPECT_LT (lamp.value, 0.99f);
    lamp.move (1.0f, 0.027f);
    EXPECT_GT (lamp.value, 0.99f);
}

TEST (smoothdamp, smoothing_time_has_a_floor)
{
    smoothed floor_time;
    floor_time.move (1.0f, 0.0001f);
    EXPECT_NEAR (floor_time.value, 1.0f, 0.00001f);

    // Each of these must match the run at 0.0001 exactly. NaN compares false with everything, so
    // the floor has to be chosen in a way that also catches it.
    for (float s : { 0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (s);
        smoothed m;
        m.move (1.0f, s);
        EXPECT_EQ (m.value, floor_time.value);
        EXPECT_EQ (m.velocity, floor_time.velocity);
    }
}

TEST (smoothdamp, non_positive_or_nan_max_speed_is_no_limit)
{
    smoothed unlimited;
    unlimited.move (1.0f, 0.15f, -1.0f);

    for (float m : { 0.0f, -0.5f, -100.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (m);
        smoothed s;
        s.move (1.0f, 0.15f, m);
        EXPECT_EQ (s.value, unlimited.value);
        EXPECT_EQ (s.velocity, unlimited.velocity);
    }
}

TEST (smoothdamp, speed_limit_moves_the_goal)
{
    // 2 units/s over 0.15 s: the change is capped at 0.3.
    smoothed limited;
    // The goal becomes 0.3 instead of 1, and the first step covers the same 0.074 share of it: 0.3
    // * 0.074 = 0.022.
    limited.move (1.0f, 0.15f, 2.0f);
    EXPECT_NEAR (limited.value, 0.022f, 0.0005f);

    // A step that would cross the capped goal stops on it, not on the target.
    smoothed fast { 0.0f, 100.0f };
    fast.move (1.0f, 0.15f, 2.0f);
    // Unchecked, the step would land near 2.16, beyond both the capped goal and the real target.
    EXPECT_EQ (fast.value, 0.3f);
    EXPECT_EQ (fast.velocity, 0.0f);
}

TEST (smoothdamp, overshoot_guard_is_asymmetric)
{
    struct guard_case
    {
        const char* name;
        float current, target, velocity, smooth_time, delta_time;
        bool snaps;        // result is exactly the target with the velocity cleared
        bool above_target; // otherwise: where the result lies
    };

    // With smooth_time 2 and step 0.5 the first two cases land exactly on the
    // target: (change + temp) is 0.
    const guard_case cases[] = {
        { "resting at the target stays", 0.5f, 0.5f, 0.0f, 0.15f, step, true, false },
        { "negative velocity at the target snaps", 0.5f, 0.5f, -2.0f, 0.15f, step, true, false },
        { "positive velocity at the target moves past", 0.5f, 0.5f, 2.0f, 0.15f, step, false, true },
        { "rising past the target snaps", 0.0f, 1.0f, 100.0f, 0.15f, step, true, false },
        { "falling past the target snaps", 1.0f, 0.0f, -100.0f, 0.15f, step, true, false },
        { "rising exactly onto the target keeps its velocity", 0.0f, 1.0f, 3.0f, 2.0f, 0.5f, false, false },
        { "falling exactly onto the target snaps", 1.0f, 0.0f, -3.0f, 2.0f, 0.5f, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy, because the function writes the new velocity through the pointer and the case is
        // const.
        float velocity = c.velocity;
        const float result = functions::smoothdamp (c.current, c.target, &velocity, c.smooth_time, -1.0f, c.delta_time);

        if (c.snaps)
        {
            EXPECT_EQ (result, c.target);
            EXPECT_EQ (velocity, 0.0f);
            continue;
        }

        // An exact landing gives the same value as a snap, so only the velocity tells them apart.
        EXPECT_NE (velocity, 0.0f);
        if (c.above_target)
            EXPECT_GT (result, c.target);
        else
            EXPECT_EQ (result, c.target);
    }
}

TEST (smoothdamp, positive_velocity_at_target_decays_by_the_usual_rule)
{
    // omega = 2 / 0.5 = 4, x = 2: e = 1 / (3 + 1.92 + 1.88) = 1 / 6.8.
    float velocity = 1.0f;
    const float result = functions::smoothdamp (0.0f, 0.0f, &velocity, 0.5f, -1.0f, 0.5f);
    const float e = 1.0f / 6.8f;
    // The value drifts up to about 0.074 and the velocity turns to about -0.147, so the next step
    // starts above the target and heads back.
    EXPECT_NEAR (result, 0.5f * e, 1e-6f);                 // (0 + temp) e, temp = (0 + 1) 0.5
    EXPECT_NEAR (velocity, (1.0f - 4.0f * 0.5f) * e, 1e-6f); // (v - omega temp) e
}

TEST (smoothdamp, falling_never_ends_below_the_target)
{
    for (float smooth_time : { 0.0f, 0.027f, 0.15f, 0.3f, 0.5f })
    {
        SCOPED_TRACE (smooth_time);
        smoothed m { 1.0f, 0.0f };

        for (int i = 0; i < 200; ++i)
        {
            m.move (0.25f, smooth_time);
            // No tolerance is needed: on the way down, a result at or below the target is replaced
            // by the target itself.
            ASSERT_GE (m.value, 0.25f);
        }

        // 200 steps are about 6.7 s, over 13 times the longest smoothing time here.
        EXPECT_NEAR (m.value, 0.25f, 1e-4f);
    }
}
