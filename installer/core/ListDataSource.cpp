/*
 * Keeps an ordered list of strings that callers fill and a list view reads by row. addItem takes
 * text as it is, while the unique variants trim it and compare it with what is already held.
 */
#include "core/ListDataSource.h"

#include <algorithm>

namespace Installer {

void ListDataSource::addItem(const std::string& item)
{
    items.push_back(item);
}

void ListDataSource::addUniqueItem(const std::string& item)
{
    const char* blanks = " \t";
    const std::size_t first = item.find_first_not_of(blanks);
    if (first == std::string::npos)
        return;
    // A non-blank character was found, so this search succeeds too: for " \tFoo " first is 2, last
    // is 4 and the length is 3.
    const std::size_t last = item.find_last_not_of(blanks);
    const std::string trimmed = item.substr(first, last - first + 1);
    if (!itemAlreadyExists(trimmed))
        items.push_back(trimmed);
}

void ListDataSource::addUniqueItems(const std::optional<std::vector<std::string>>& newItems)
{
    if (!newItems)
        return;
    for (const std::string& item : *newItems)
        addUniqueItem(item);
}

void ListDataSource::removeItem(std::size_t index)
{
    if (index < items.size())
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
}

void ListDataSource::clear()
{
    items.clear();
}

bool ListDataSource::itemAlreadyExists(const std::string& item) const
{
    // The comparison is exact, so "Foo" and "foo" are different items.
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::optional<std::string> ListDataSource::objectValueForRow(std::size_t row) const
{
    if (row >= items.size())
        return std::nullopt;
    return items[row];
}

} // namespace Installer
