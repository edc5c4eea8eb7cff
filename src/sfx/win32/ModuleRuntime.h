#pragma once
// The module's own start-up and shut-down of C++ objects with static storage: it starts without
// the C runtime's start-up code (see ModuleRuntime.cpp).

// Runs the constructors of objects with static storage, in the order the C runtime would.
void RunStaticConstructors();

// Runs what was registered with atexit (the destructors of those objects), last first.
void RunExitHandlers();
