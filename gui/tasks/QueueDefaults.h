#pragma once
// The task defaults of the desktop options that queue tasks read: the
// application's options object when it exists, else its built-in values.

class DovrinOptions;

const DovrinOptions& QueueDefaults();
// Test and start-up hook: the options read while the global is null.
DovrinOptions& QueueFallbackDefaults();
