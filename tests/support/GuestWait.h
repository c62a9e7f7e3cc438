#pragma once

// The evdev tests run in an emulated machine: many times slower than the
// host, and slower still when the host is busy. A wait for something that
// must happen allows it this long; it ends as soon as it happens, so only a
// failure pays for it.
constexpr int guestWaitMs = 30000;
