#pragma once
// The window module: the Qt window in a shared library beside the program, which the program
// loads only when a person must see something. Both sides build from this header; the module
// takes the core from the program that loads it.
#include "run/CorvaneRun.h"
#include "run/RunView.h"

inline constexpr const char* kWindowModuleName = "libCorvaneWindow.so";

// Starts the toolkit and builds the window over the run as it stands, hidden; nothing when the
// toolkit cannot start.
using OpenWindowEntry = RunView* (*)(CorvaneRun& run);
inline constexpr const char* kOpenWindowEntry = "corvaneOpenWindow";

// Shows the window and runs the message loop until the run ends it.
using RunWindowEntry = void (*)(RunView& window);
inline constexpr const char* kRunWindowEntry = "corvaneRunWindow";
