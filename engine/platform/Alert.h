#pragma once

namespace platform {

// A blocking alert for problems the user must see (a memory request the
// system refused, an internal check that failed). The hook shows `title` and
// `text` and returns once the alert is dismissed. It returns true when a
// person dismissed it (so asking again may help, e.g. after freeing memory)
// and false when nobody could answer (no display: the text was only printed).
using AlertHook = bool (*)(const char* title, const char* text);

// Installs `hook` for the whole process (null restores the default) and
// returns the previous one. The desktop application installs its dialog.
AlertHook SetAlertHook(AlertHook hook);

// The default: writes "<title>\n<text>\n" to standard error in one write and
// returns false.
bool PrintAlertToStderr(const char* title, const char* text);

// Shows an alert through the current hook; blocks only the calling thread.
bool ShowAlert(const char* title, const char* text);

} // namespace platform
