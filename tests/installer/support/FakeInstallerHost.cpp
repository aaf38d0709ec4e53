/*
 * Messages accumulate in call order, while the pane fields hold only the latest text.
 */
#include "FakeInstallerHost.h"

namespace Installer {

void FakeInstallerHost::ShowModalMessage(const std::string& message, const std::string& information)
{
    messages.emplace_back(message, information);
}

void FakeInstallerHost::SetPaneText(const std::string& text)
{
    paneText = text;
    // Plain text has no link, so one left by an earlier call must not linger.
    linkText.clear();
    linkAddress.clear();
}

void FakeInstallerHost::SetPaneTextWithLink(const std::string& before, const std::string& link,
                                            const std::string& address, const std::string& after)
{
    paneText = before + link + after;
    linkText = link;
    linkAddress = address;
}

} // namespace Installer
