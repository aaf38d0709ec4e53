#pragma once

// The product's addresses on the web. Every page link carries
// WebLinkSuffix(), so that the site can tell visits from the program apart.
inline constexpr const char* ProductWebAddress = "https://www.dovrin.app";
inline constexpr const char* ForumWebAddress = "https://forum.dovrin.app";
inline constexpr const char* SupportEmailAddress = "support@dovrin.app";

inline const char* WebLinkSuffix() { return "?from=dovrin-desktop"; }
