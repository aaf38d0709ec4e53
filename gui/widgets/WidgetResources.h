#pragma once

// Registers the built-in images of the widget kit (the message-box icon).
// The widgets live in a static library, whose resource blocks the linker
// drops unless something refers to them; every user of those images calls
// this first. Registering twice changes nothing.
void InitWidgetResources();
