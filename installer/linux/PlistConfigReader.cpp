/*
 * Reads an XML property list into an InstallerConfiguration. Read() loads a regular file of
 * limited size and passes its text to ReadText(), where expat's callbacks build a tree of nodes;
 * the first dictionary below the root is then walked as pairs of key and value. The callbacks
 * share one ParseState through expat's user data, and one that refuses something records the
 * reason and stops the parser, which makes XML_Parse() fail. On failure both methods set the
 * error, return false and leave the caller's configuration untouched.
 */
#include "linux/PlistConfigReader.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Installer {

namespace {

// Property lists nest a few levels; deeper nesting is refused rather than
// followed.
constexpr std::size_t kMaxDepth = 64;

// One element with the text directly inside it. A parent owns its children, so dropping the root
// frees the whole tree.
struct PlistNode {
    std::string element;
    std::string text;
    std::vector<std::unique_ptr<PlistNode>> children;
};

struct ParseState {
    XML_Parser parser = nullptr;
    std::unique_ptr<PlistNode> root;
    // The elements begun but not yet ended, outermost first. These are plain pointers into the
    // tree below root, and they stay valid when a children vector grows because the nodes
    // themselves do not move.
    std::vector<PlistNode*> open;
    std::string problem;

    void Stop(const std::string& why)
    {
        // Some callbacks may still arrive after the stop, so the first reason is kept. XML_FALSE
        // below makes the stop final instead of a pause.
        if (problem.empty())
            problem = why;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char**)
{
    auto* state = static_cast<ParseState*>(data);
    // The stack holds the new element's ancestors, so an element at level 64 is accepted and one
    // at level 65 is refused.
    if (state->open.size() >= kMaxDepth) {
        state->Stop("the elements nest too deeply");
        return;
    }
    auto node = std::make_unique<PlistNode>();
    node->element = name;
    // Taken before the move below, which leaves node empty.
    PlistNode* raw = node.get();
    if (state->open.empty()) {
        state->root = std::move(node);
    } else {
        state->open.back()->children.push_back(std::move(node));
    }
    state->open.push_back(raw);
}

void XMLCALL EndElement(void* data, const XML_Char*)
{
    auto* state = static_cast<ParseState*>(data);
    if (!state->open.empty())
        state->open.pop_back();
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length)
{
    auto* state = static_cast<ParseState*>(data);
    // expat may deliver one run of text in several pieces, so they are appended; assigning would
    // keep only the last.
    if (!state->open.empty() && length > 0)
        state->open.back()->text.append(text, static_cast<std::size_t>(length));
}

// A property list has no use for entities; declaring one is refused so a
// crafted file cannot make the parser expand text without bound.
void XMLCALL EntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    static_cast<ParseState*>(data)->Stop("the file declares entities");
}

// A value of the wrong element type or an unknown key is passed over and leaves the configuration
// as it was.
void TakeValue(const std::string& key, const PlistNode& value, InstallerConfiguration& configuration)
{
    if (key == kRequireToExitApplicationsKey) {
        if (value.element != "array")
            return;
        std::vector<std::string> patterns;
        for (const auto& item : value.children)
            if (item->element == "string")
                patterns.push_back(item->text);
        // An array without strings still sets the field, to an empty list, which differs from the
        // key being absent.
        configuration.requireToExitApplications = std::move(patterns);
        return;
    }
    if (value.element != "string")
        return;
    if (key == kProductIDKey)
        configuration.productID = value.text;
    else if (key == kProductDirKey)
        configuration.productDir = value.text;
    else if (key == kProductBundleNameKey)
        configuration.productBundleName = value.text;
}

} // namespace

PlistConfigReader::PlistConfigReader(std::string path)
    : path(std::move(path))
{
}

bool PlistConfigReader::Read(InstallerConfiguration& configuration, std::string& error)
{
    // Not blocking, so that a named pipe given as the file is refused below
    // instead of waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    // Testing the open descriptor instead of the path makes sure that the file examined is the one
    // read, even if the path is changed meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = path + " is not a file";
        return false;
    }
    if (static_cast<long long>(info.st_size) > kMaxFileSize) {
        close(fd);
        error = path + " is too large for a configuration";
        return false;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The message is built before close(), which may change errno.
            error = "cannot read " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        // A file that grows while it is read is still held to the limit.
        if (static_cast<long long>(text.size()) > kMaxFileSize) {
            error = path + " is too large for a configuration";
            close(fd);
            return false;
        }
    }
    close(fd);
    return ReadText(text, path, configuration, error);
}

bool PlistConfigReader::ReadText(const std::string& text, const std::string& name,
                                 InstallerConfiguration& configuration, std::string& error)
{
    // Text can also come here without passing through Read(). The limit has to fit in an int, as
    // the size is cast to one for XML_Parse().
    if (static_cast<long long>(text.size()) > kMaxFileSize) {
        error = name + " is too large for a configuration";
        return false;
    }
    // Declared before the parser so that it is destroyed after it, as the parser keeps its
    // address.
    ParseState state;
    // The encoding given here overrides one declared in the text.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser) {
        error = "cannot read " + name + ": out of memory";
        return false;
    }
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), StartElement, EndElement);
    XML_SetCharacterDataHandler(parser.get(), CharacterData);
    XML_SetEntityDeclHandler(parser.get(), EntityDeclaration);

    // XML_TRUE marks this as the last piece, so a document that breaks off early is an error.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE)
        != XML_STATUS_OK) {
        // For a stop made by a callback expat only reports that parsing was aborted, so the
        // recorded reason is preferred.
        std::string why = state.problem.empty()
            ? std::string(XML_ErrorString(XML_GetErrorCode(parser.get())))
            : state.problem;
        error = name + " is not a property list: " + why + " (line "
            + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")";
        return false;
    }

    const PlistNode* dictionary = nullptr;
    if (state.root && state.root->element == "plist") {
        for (const auto& child : state.root->children)
            if (child->element == "dict") {
                dictionary = child.get();
                break;
            }
    }
    if (!dictionary) {
        error = name + " is not a property list holding a dictionary";
        return false;
    }

    // Reset only after the text has been accepted; keys it lacks end up unset instead of keeping
    // values from an earlier read.
    configuration = InstallerConfiguration();
    const auto& entries = dictionary->children;
    // Writing k + 1 < size() avoids the wrap-around of size() - 1 for an empty dictionary, and it
    // ignores a last key that has no value.
    for (std::size_t k = 0; k + 1 < entries.size(); ++k) {
        if (entries[k]->element != "key")
            continue;
        TakeValue(entries[k]->text, *entries[k + 1], configuration);
        // Steps over the value: with a key at 0 and its value at 1, the loop goes on at 2. A
        // repeated key is taken again, so its later usable value wins.
        ++k;
    }
    return true;
}

} // namespace Installer
