#pragma once

#include <sys/types.h>

namespace Installer {

// The user on whose behalf the check runs: the one who called sudo or pkexec
// (SUDO_UID, then PKEXEC_UID) when set, else the real user. A package's
// maintainer script runs as root, yet the applications to quit are the
// user's.
uid_t InvokingUser();

// The same decision from given values (null: unset); a value that is not a
// plain user id is ignored.
uid_t InvokingUserFrom(const char* sudoUid, const char* pkexecUid, uid_t realUser);

} // namespace Installer
