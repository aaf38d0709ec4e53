#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/InstallerHost.h"
#include "core/SharedDictionary.h"

namespace Installer {

// The installer host of the Prerequisites program: panes and messages are
// printed as text instead of shown in windows.
class ConsoleHost : public InstallerHost {
public:
    enum class Navigation { None, Next, Previous };

    // `quietRepeats`: a message equal to the last one printed is not
    // printed again (for checking again and again while waiting).
    ConsoleHost(std::ostream& out, bool quietRepeats);

    SharedDictionary& SharedDictionaryOfSession() override { return shared; }
    void GotoNextPane() override { navigation = Navigation::Next; }
    void GotoPreviousPane() override { navigation = Navigation::Previous; }
    void ShowModalMessage(const std::string& message, const std::string& information) override;
    void SetPaneText(const std::string& text) override { paneText = text; }
    void SetPaneTextWithLink(const std::string& before, const std::string& linkText,
                             const std::string& linkAddress, const std::string& after) override;
    void SetListDataSource(const ListDataSource* source) override { list = source; }
    void ReloadListData() override;

    // Forgets the last pane's text and navigation before a pane is entered.
    void BeginPane();
    // The navigation the entered pane asked for, if any.
    Navigation RequestedNavigation() const { return navigation; }
    // Prints the entered pane: its title, text and list.
    void ShowPane(const std::string& title);

private:
    void PrintList();

    std::ostream& out;
    bool quietRepeats;
    SharedDictionary shared;
    Navigation navigation = Navigation::None;
    std::string paneText;
    const ListDataSource* list = nullptr;
    std::vector<std::string> printedList;
    std::string lastMessage;
};

} // namespace Installer
