/*
 * Stands in for the installer's host in tests: each request becomes a counter, a stored string or
 * a kept pointer that the test reads back directly. Asking for another pane only raises a count;
 * no pane changes.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/InstallerHost.h"
#include "core/SharedDictionary.h"

namespace Installer {

// Records everything the section and its panes ask of their host.
class FakeInstallerHost : public InstallerHost {
public:
    SharedDictionary shared;
    int nextPaneRequests = 0;
    int previousPaneRequests = 0;
    std::vector<std::pair<std::string, std::string>> messages;
    std::string paneText;
    std::string linkText;
    std::string linkAddress;
    // Borrowed, not owned: the source must outlive every use of this pointer. Null until one is
    // set.
    const ListDataSource* list = nullptr;
    int listReloads = 0;

    // Returns a reference, so what the caller writes shows up in `shared`.
    SharedDictionary& SharedDictionaryOfSession() override { return shared; }
    void GotoNextPane() override { ++nextPaneRequests; }
    void GotoPreviousPane() override { ++previousPaneRequests; }
    void ShowModalMessage(const std::string& message, const std::string& information) override;
    void SetPaneText(const std::string& text) override;
    void SetPaneTextWithLink(const std::string& before, const std::string& link,
                             const std::string& address, const std::string& after) override;
    void SetListDataSource(const ListDataSource* source) override { list = source; }
    void ReloadListData() override { ++listReloads; }
};

} // namespace Installer
