/*
 * Collects a pane's text and list and prints them to one stream. BeginPane must run before a pane
 * is entered, because it clears what the last one left; ShowPane then prints what the pane set.
 * PrintList remembers the items it wrote for ReloadListData.
 */
#include "console/ConsoleHost.h"

#include "core/ListDataSource.h"

namespace Installer {

ConsoleHost::ConsoleHost(std::ostream& out, bool quietRepeats)
    : out(out)
    , quietRepeats(quietRepeats)
{
}

void ConsoleHost::ShowModalMessage(const std::string& message, const std::string& information)
{
    const std::string text = message + "\n" + information + "\n";
    // Both parts are compared, so the same headline with other information is still printed.
    if (quietRepeats && text == lastMessage)
        return;
    lastMessage = text;
    out << "\n" << text << std::flush;
}

void ConsoleHost::SetPaneTextWithLink(const std::string& before, const std::string& linkText,
                                      const std::string& linkAddress, const std::string& after)
{
    // On a terminal the link is its address.
    paneText = before + linkText;
    if (linkText != linkAddress)
        paneText += " <" + linkAddress + ">";
    paneText += after;
}

void ConsoleHost::ReloadListData()
{
    // An unchanged list prints nothing, so repeated reloads while waiting don't flood the
    // terminal.
    if (!list || list->itemsArray() == printedList)
        return;
    out << "\n";
    PrintList();
    out << std::flush;
}

void ConsoleHost::BeginPane()
{
    navigation = Navigation::None;
    paneText.clear();
    printedList.clear();
    lastMessage.clear();
}

void ConsoleHost::ShowPane(const std::string& title)
{
    out << "\n" << title << "\n";
    out << std::string(title.size(), '=') << "\n\n";
    if (!paneText.empty())
        out << paneText << "\n";
    if (list)
        PrintList();
    out << std::flush;
}

void ConsoleHost::PrintList()
{
    // The copy is what the next reload is compared with.
    printedList = list->itemsArray();
    for (const std::string& item : printedList)
        out << "    " << item << "\n";
}

} // namespace Installer
