#pragma once

#include <string>

#include "core/SharedDictionary.h"

namespace Installer {

class ListDataSource;

// Direction in which a pane is entered or left.
enum class PaneDirection { Forward = 0, Backward = 1 };

// What the section and its panes ask of the program that shows them: the
// session's shared dictionary, moving between panes, a modal message, the
// current pane's text and its list.
class InstallerHost {
public:
    virtual ~InstallerHost() = default;

    virtual SharedDictionary& SharedDictionaryOfSession() = 0;

    virtual void GotoNextPane() = 0;
    virtual void GotoPreviousPane() = 0;

    // A modal message with one "OK" button; returns when it is closed.
    virtual void ShowModalMessage(const std::string& message, const std::string& information) = 0;

    // Plain text of the current pane.
    virtual void SetPaneText(const std::string& text) = 0;
    // Text of the current pane with one clickable link between two parts.
    virtual void SetPaneTextWithLink(const std::string& before, const std::string& linkText,
                                     const std::string& linkAddress, const std::string& after) = 0;

    // The current pane's list shows the items of `source` (null: no list).
    virtual void SetListDataSource(const ListDataSource* source) = 0;
    // The list reads its data source again.
    virtual void ReloadListData() = 0;
};

} // namespace Installer
