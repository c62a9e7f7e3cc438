#pragma once

// The guide's steps, in order; the raw value is also the index of the step's dot.
enum class OnboardingStep { signIn = 0, permission = 1, done = 2 };
