#pragma once

// The benchmark's name for the line reader, which lives with the other ways
// of running a program in ChildProcess.h.
#include "support/ChildProcess.h"
