#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Installer {

// The items of a one-column list, and the list's data source.
class ListDataSource {
public:
    // Appends the text as given.
    void addItem(const std::string& item);
    // Appends the text trimmed of blanks and tabs at both ends, unless it is
    // empty then or an equal item is already there.
    void addUniqueItem(const std::string& item);
    // addUniqueItem for every element in order; nothing for a null array.
    void addUniqueItems(const std::optional<std::vector<std::string>>& items);
    // Removes the item at the index; an index past the end does nothing.
    void removeItem(std::size_t index);
    void clear();
    bool itemAlreadyExists(const std::string& item) const;
    std::size_t count() const { return items.size(); }
    std::vector<std::string> itemsArray() const { return items; }

    // The list's questions: the number of rows and the text at a row (for
    // any column); empty for a row past the end.
    std::size_t numberOfRowsInTableView() const { return count(); }
    std::optional<std::string> objectValueForRow(std::size_t row) const;

private:
    std::vector<std::string> items;
};

} // namespace Installer
