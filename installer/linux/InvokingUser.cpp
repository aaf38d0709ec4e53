/*
 * Works out on whose behalf the program runs: the first of two environment values that parses as a
 * user id wins, and the real user is the fallback.
 */
#include "linux/InvokingUser.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace Installer {

namespace {

std::optional<uid_t> ParseUserID(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    // strtoull() itself would accept leading blanks and a sign, so texts such as " 5" or "-1" are
    // turned away here.
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9')
            return std::nullopt;
    // strtoull() sets errno on overflow but does not clear it, so an old error would reject a good
    // id.
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    // (uid_t)-1 means "no user" to the system calls.
    if (errno != 0 || value >= static_cast<unsigned long long>(static_cast<uid_t>(-1)))
        return std::nullopt;
    return static_cast<uid_t>(value);
}

} // namespace

uid_t InvokingUserFrom(const char* sudoUid, const char* pkexecUid, uid_t realUser)
{
    if (const auto user = ParseUserID(sudoUid))
        return *user;
    if (const auto user = ParseUserID(pkexecUid))
        return *user;
    return realUser;
}

uid_t InvokingUser()
{
    return InvokingUserFrom(std::getenv("SUDO_UID"), std::getenv("PKEXEC_UID"), getuid());
}

} // namespace Installer
