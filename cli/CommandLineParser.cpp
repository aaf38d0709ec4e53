/*
 * Turns argv into a filled CommandLineOptions and a list of messages. ParseCommandLine drives the
 * work: ParseArguments sorts arguments into list files, switches, profile, preset and inputs, with
 * HandleSwitch matching switches row by row; then come the checks of the chosen mode, the input
 * expansion and the log file. Fields keep their unspecified values until a setting is accepted,
 * which is how repeats and conflicts are noticed. Problems are collected as messages instead of
 * ending the parse, so one run can report several of them.
 */
#include "CommandLineParser.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sys/stat.h>

#include "ConsoleOutput.h"
#include "InputExpansion.h"
#include "PreferenceDefaults.h"
#include "RegistryReader.h"
#include "TextSubstitution.h"

namespace Dovrin {

namespace {

char Lower(char c)
{
    // tolower is undefined for negative values other than EOF, so bytes above 127 must go through
    // unsigned char first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// The whole name must be equal, and only in the form that was typed: "-h" and "--help" match,
// "-help" and "--h" do not.
bool MatchPlainSwitch(const SwitchName& s, const char* shortName, const char* longName)
{
    return EqualNoCase(s.name, s.isShort ? shortName : longName);
}

// True for folders and other file kinds as well, since only the success of stat counts.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool ValidPriorities(const std::string& value)
{
    if (value.size() != 6)
        return false;
    for (const char c : value) {
        if (c < '0' || c > '3')
            return false;
    }
    return true;
}

// Reads an integer switch value within [low, high]; the two messages name
// the switch. True when the value was accepted.
bool ReadRangedValue(const std::string& value, int low, int high, const char* notInteger,
                     const char* outOfRange, int& result, std::vector<std::string>& errors)
{
    int number = 0;
    // result is written only after both checks pass, so a refused value leaves the option as it
    // was.
    if (!ReadLeadingInt(value, number)) {
        AddMessage(errors, notInteger);
        return false;
    }
    if (number < low || number > high) {
        AddMessage(errors, outOfRange);
        return false;
    }
    result = number;
    return true;
}

// The field has three states: 0 not given, 1 on, 2 off. A second occurrence is reported even when
// it repeats the same choice, and the first one stands.
void SetOnce(int& field, bool on, const char* repeated, std::vector<std::string>& errors)
{
    if (field != 0)
        AddMessage(errors, repeated);
    else
        field = on ? 1 : 2;
}

// Looks the switch up in the switch table; false when no row matches.
bool HandleSwitch(const SwitchName& s, CommandLineOptions& o, std::vector<std::string>& errors)
{
    static const char* const oneProfilingWay = "Only one way of profiling may be specified";
    bool on = false;
    std::string value;

    // Shared by the switches that choose a profiling way. ParseArguments makes the same test for a
    // profile file, so "-ap" together with an existing .dnp file is reported too.
    auto setProfileMethod = [&](int method) {
        if (o.profileMethod != UnspecifiedProfileMethod)
            AddMessage(errors, oneProfilingWay);
        else
            o.profileMethod = method;
    };

    if (MatchPlainSwitch(s, "h", "help")) {
        o.helpRequested = true;
    } else if (MatchBoolSwitch(s, "r", "recursive", on)) {
        SetOnce(o.recursive, on, "--recursive switch may occur at most once", errors);
    } else if (MatchPlainSwitch(s, "ap", "auto-profile")) {
        setProfileMethod(ProfileMethodAutoProfile);
    } else if (MatchPlainSwitch(s, "mp", "match-profile")) {
        setProfileMethod(ProfileMethodAutoMatch);
    } else if (MatchPlainSwitch(s, "pfi", "profile-folder-input")) {
        // This row and the profile-folder row share one flag, so the two exclude each other as
        // well as their own repeats.
        if (!o.matchingFolderUnspecified) {
            AddMessage(errors, "Ambiguous folder for matching profiles");
        } else {
            o.matchFromImageFolder = true;
            o.matchingFolderUnspecified = false;
        }
    } else if (MatchValueSwitch(s, "pf", "profile-folder", value)) {
        if (!o.matchingFolderUnspecified) {
            AddMessage(errors, "Ambiguous folder for matching profiles");
        } else {
            o.matchingFolder = value;
            o.matchFromImageFolder = false;
            o.matchingFolderUnspecified = false;
        }
    } else if (MatchValueSwitch(s, "mpp", "match-priorities", value)) {
        if (!o.prioritiesUnspecified) {
            AddMessage(errors, "--match-priorities may occur only once");
        } else if (!ValidPriorities(value)) {
            AddMessage(errors, "Invalid matching priorities: sequence of 6 digits from 0 to 3 is expected");
        } else {
            // ValidPriorities has assured six digits from 0 to 3, so subtracting '0' gives the
            // number: "310012" sets device 3, ISO 1, compression 0, resolution 0, sharpness 1 and
            // exposure 2.
            o.devicePriority = value[0] - '0';
            o.isoPriority = value[1] - '0';
            o.compressionPriority = value[2] - '0';
            o.resolutionPriority = value[3] - '0';
            o.sharpnessPriority = value[4] - '0';
            o.exposurePriority = value[5] - '0';
            o.prioritiesUnspecified = false;
        }
    } else if (MatchBoolSwitch(s, "aft", "auto-fine-tune", on)) {
        SetOnce(o.autoFineTune, on, "--auto-fine-tune may occur only once", errors);
    } else if (MatchPlainSwitch(s, "sp", "smart-profile")) {
        // The short name sp is used twice. Here the name must be just "sp"; "-sp=folder" fails
        // this match and reaches the save-to row below, which needs the '='.
        setProfileMethod(ProfileMethodSmart);
    } else if (MatchValueSwitch(s, "smp", "smart-preference", value)) {
        if (!o.smartKindUnspecified) {
            AddMessage(errors, "Ambiguous Smart Profile preference");
        } else if (EqualNoCase(value, "Auto") || EqualNoCase(value, "AP") || EqualNoCase(value, "AM")) {
            // The test above admits only three words, so the final 2 can only mean AM. Because
            // Auto is stored as 0, the same as the initial value, a separate flag records that the
            // user chose it.
            o.smartKind = EqualNoCase(value, "Auto") ? 0 : EqualNoCase(value, "AP") ? 1 : 2;
            o.smartKindUnspecified = false;
        } else {
            AddMessage(errors, SubstituteStringArg("Unsupported Smart Profile preference: %1. Auto, AP or AM expected", value));
        }
    } else if (MatchPlainSwitch(s, "apt", "auto-profile-target")) {
        if (o.targetMode)
            AddMessage(errors, "--auto-profile-target may occur only once");
        o.targetMode = true;
    } else if (MatchPlainSwitch(s, "spi", "save-to-input-folder")) {
        // profileDestination serves as its own "already given" mark, shared with the save-to row:
        // 0 is unset, 1 the input folder, 2 a named folder.
        if (o.profileDestination != 0)
            AddMessage(errors, "Destination folder for profiles must be specified only once");
        else
            o.profileDestination = 1;
    } else if (MatchValueSwitch(s, "sp", "save-to", value)) {
        if (o.profileDestination != 0) {
            AddMessage(errors, "Destination folder for profiles must be specified only once");
        } else {
            o.profileDestination = 2;
            o.profileFolder = value;
        }
    } else if (MatchValueSwitch(s, "f", "output-format", value)) {
        // The unspecified format is 5, not 0. An unsupported name leaves it at 5, so a later valid
        // format switch is still accepted.
        if (o.outputFormat != UnspecifiedOutputFormat) {
            AddMessage(errors, "Ambiguous output format");
        } else if (EqualNoCase(value, "jpeg") || EqualNoCase(value, "jpg")) {
            o.outputFormat = 2;
        } else if (EqualNoCase(value, "tiff") || EqualNoCase(value, "tif")) {
            o.outputFormat = 3;
        } else if (EqualNoCase(value, "png")) {
            o.outputFormat = 4;
        } else {
            AddMessage(errors, SubstituteStringArg("Unsupported output format: %1", value));
        }
    } else if (MatchValueSwitch(s, "q", "output-quality", value)) {
        // The flag is cleared only by an accepted value: "-q=10 -q=90" reports the range error for
        // 10 and then stores 90, without a complaint about repetition.
        if (!o.qualityUnspecified)
            AddMessage(errors, "Output JPEG quality may be specified only once");
        else if (ReadRangedValue(value, 50, 100, "Output JPEG quality must be an integer number in range [50, 100]",
                                 "Output JPEG quality must be in range [50, 100]", o.jpegQuality, errors))
            o.qualityUnspecified = false;
    } else if (MatchValueSwitch(s, "c", "output-compression", value)) {
        if (!o.compressionUnspecified)
            AddMessage(errors, "Output PNG compression level may be specified only once");
        else if (ReadRangedValue(value, 0, 9, "Output PNG compression level must be an integer number in range [0, 9]",
                                 "Output PNG compression level must be in range [0, 9]", o.pngCompression, errors))
            o.compressionUnspecified = false;
    } else if (MatchValueSwitch(s, "b", "output-bitdepth", value)) {
        // The stored codes do not follow the order of the depths: 8 gives 0, 16 gives 1, 32 gives
        // 3, and 2 stands for the depth of the input.
        if (o.bitDepth != UnspecifiedBitDepth)
            AddMessage(errors, "Output bitdepth may be specified only once");
        else if (value == "8")
            o.bitDepth = 0;
        else if (value == "16")
            o.bitDepth = 1;
        else if (value == "32")
            o.bitDepth = 3;
        else if (EqualNoCase(value, "match") || EqualNoCase(value, "m"))
            o.bitDepth = 2;
        else
            AddMessage(errors, SubstituteStringArg("Unsupported bitdepth: %1", value));
    } else if (MatchValueSwitch(s, "s", "output-suffix", value)) {
        if (!o.suffixUnspecified) {
            AddMessage(errors, "Output filename suffix may be specified only once");
        } else {
            o.suffix = value;
            o.suffixUnspecified = false;
        }
    } else if (MatchPlainSwitch(s, "oi", "output-to-input-folder")) {
        if (!o.outputFolderUnspecified) {
            AddMessage(errors, "Output folder must be specified only once");
        } else {
            // Type 0 is also the initial value, so only the flag shows that the input folder was
            // asked for and makes a later output folder a conflict.
            o.outputFolderType = 0;
            o.outputFolderUnspecified = false;
        }
    } else if (MatchValueSwitch(s, "o", "output-folder", value)) {
        if (!o.outputFolderUnspecified) {
            AddMessage(errors, "Output folder must be specified only once");
        } else {
            o.outputFolderType = 1;
            o.outputFolder = value;
            o.outputFolderUnspecified = false;
        }
    } else if (MatchBoolSwitch(s, "e", "preserve-meta", on)) {
        SetOnce(o.preserveMetadata, on, "--preserve-meta may occur only once", errors);
    } else if (MatchBoolSwitch(s, "ow", "overwrite", on)) {
        SetOnce(o.overwrite, on, "--overwrite may occur only once", errors);
    } else if (MatchBoolSwitch(s, "pt", "preserve-timestamp", on)) {
        SetOnce(o.preserveTimestamp, on, "--preserve-timestamp may occur only once", errors);
    } else if (MatchValueSwitch(s, "l", "logfile", value)) {
        // Only the path is noted here. The file is opened at the end of ParseCommandLine, when the
        // inputs it must not overwrite are known.
        if (o.logRequested) {
            AddMessage(errors, "Log file may be specified only once");
        } else {
            o.logRequested = true;
            o.logPath = value;
        }
    } else {
        return false;
    }
    return true;
}

// Compares device and inode instead of the path text, so relative paths, symbolic links and hard
// links to one file are recognised as the same. A path that cannot be examined counts as
// different.
bool SameFile(const struct stat& a, const std::string& path)
{
    struct stat b;
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opening the log empties it, so a log path that names one of the run's own
// input files (images, list files, profile, preset) is refused.
bool LogNamesAnInput(const CommandLineOptions& o)
{
    struct stat log;
    // A log that does not exist yet, or is not a regular file, has no contents to lose.
    if (stat(o.logPath.c_str(), &log) != 0 || !S_ISREG(log.st_mode))
        return false;
    // Both the expanded images and the arguments as typed are compared, so an input is covered
    // even if the expansion did not turn it into an image.
    std::vector<const std::string*> inputs;
    for (const std::string& p : o.images)
        inputs.push_back(&p);
    for (const std::string& p : o.inputArguments)
        inputs.push_back(&p);
    for (const std::string& p : o.listFiles)
        inputs.push_back(&p);
    if (!o.profilePath.empty())
        inputs.push_back(&o.profilePath);
    if (!o.presetPath.empty())
        inputs.push_back(&o.presetPath);
    for (const std::string* p : inputs) {
        if (SameFile(log, *p))
            return true;
    }
    return false;
}

} // namespace

// A value stays part of the name: "-q=85" gives the short name "q=85", which MatchValueSwitch
// takes apart later. "--" alone is too short for the long form and becomes a short switch named
// "-".
SwitchName SplitSwitch(const std::string& argument)
{
    SwitchName s;
    if (argument.empty() || argument[0] != '-')
        return s;
    s.isSwitch = true;
    if (argument.size() > 2 && argument[1] == '-') {
        s.isShort = false;
        s.name = argument.substr(2);
    } else {
        s.isShort = true;
        s.name = argument.substr(1);
    }
    return s;
}

// On is the bare name in both forms, or "-r+". Off is "-r-" in the short form and "--no-recursive"
// in the long one. value is left alone when nothing matches.
bool MatchBoolSwitch(const SwitchName& s, const char* shortName, const char* longName, bool& value)
{
    const std::string name = s.isShort ? shortName : longName;
    if (EqualNoCase(s.name, name)) {
        value = true;
        return true;
    }
    if (s.isShort) {
        if (EqualNoCase(s.name, name + "+")) {
            value = true;
            return true;
        }
        if (EqualNoCase(s.name, name + "-")) {
            value = false;
            return true;
        }
    } else if (EqualNoCase(s.name, "no-" + name)) {
        value = false;
        return true;
    }
    return false;
}

bool MatchValueSwitch(const SwitchName& s, const char* shortName, const char* longName, std::string& value)
{
    const std::string name = s.isShort ? shortName : longName;
    // The 2 covers '=' and at least one character of value, so "-q=" does not match. The length
    // test comes first and keeps the index of '=' within the string. Requiring '=' right after the
    // name keeps "-pfi" from being taken for "-pf".
    if (s.name.size() < name.size() + 2 || !EqualNoCase(s.name.substr(0, name.size()), name) ||
        s.name[name.size()] != '=')
        return false;
    value = s.name.substr(name.size() + 1);
    return true;
}

bool HasSuffixNoCase(const std::string& text, const std::string& suffix)
{
    // The size test must come first, or the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

void AddMessage(std::vector<std::string>& list, const std::string& text)
{
    list.push_back(text);
}

void RemoveDuplicateMessages(std::vector<std::string>& list)
{
    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (std::string& text : list) {
        // insert copies the text into the set before it is moved out of the list. The first
        // occurrence is kept, so the messages stay in the order they were reported.
        if (seen.insert(text).second)
            kept.push_back(std::move(text));
    }
    list.swap(kept);
}

// Accepts leading spaces, one sign and then digits, and stops at the first other character: "
// +85x" gives 85. On failure value is not changed.
bool ReadLeadingInt(const std::string& text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    std::int64_t number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        number = number * 10 + (text[i] - '0');
        // Checking after each digit keeps the 64-bit number from overflowing however long the text
        // is. The limit is one above the largest int so that -2147483648 can still be read; the
        // same number without the minus is refused below.
        if (number > 2147483648LL)
            return false;
        ++i;
    }
    if (negative)
        number = -number;
    if (number > 2147483647LL)
        return false;
    value = static_cast<int>(number);
    return true;
}

void ReadListFile(CommandLineOptions& options, const std::string& fileName, std::vector<std::string>& errors)
{
    struct stat info;
    std::FILE* file = nullptr;
    // Folders are ruled out first because on some systems fopen succeeds on a folder in read mode.
    if (stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        AddMessage(errors, "Could not open list file \"" + fileName + "\"");
        return;
    }
    options.listFiles.push_back(fileName);
    std::string line;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            // Empty lines are skipped. Other lines become inputs directly, so a line starting with
            // '-' or '@' is not treated as a switch or another list file.
            if (!line.empty())
                options.inputArguments.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // The last line may end without a newline and would otherwise be lost.
    if (!line.empty())
        options.inputArguments.push_back(line);
    std::fclose(file);
}

void ParseArguments(int argc, const char* const* argv, CommandLineOptions& o, std::vector<std::string>& errors)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument.empty())
            continue;
        if (argument[0] == '@') {
            ReadListFile(o, argument.substr(1), errors);
            continue;
        }
        const SwitchName s = SplitSwitch(argument);
        if (s.isSwitch) {
            if (!HandleSwitch(s, o, errors))
                AddMessage(errors, SubstituteStringArg("Unknown switch: %1", argument));
            continue;
        }
        // An argument that names nothing on disk, such as a wildcard pattern, is kept as an input
        // for ExpandInputs. The profile and preset suffixes are therefore looked at only for paths
        // that exist.
        if (!Exists(argument)) {
            o.inputArguments.push_back(argument);
        } else if (HasSuffixNoCase(argument, ".dnp")) {
            if (o.profileMethod != UnspecifiedProfileMethod) {
                AddMessage(errors, "Only one way of profiling may be specified");
            } else {
                o.profileMethod = ProfileMethodFile;
                o.profilePath = argument;
            }
        } else if (HasSuffixNoCase(argument, ".dfp")) {
            if (o.presetMethod != UnspecifiedPresetMethod) {
                AddMessage(errors, "Filter preset may be specified only once");
            } else {
                o.presetMethod = 1;
                o.presetPath = argument;
            }
        } else {
            o.inputArguments.push_back(argument);
        }
    }
    // Done after the loop, because SetOnce needs the 0 to tell whether the switch was given.
    if (o.recursive == 0)
        o.recursive = 1;
}

void ParseCommandLine(int argc, const char* const* argv, CommandLineOptions& o, std::vector<std::string>& errors,
                      BaseRegistryReader* reader)
{
    // Starting from fresh options and an empty list keeps an earlier call from looking like
    // repeated switches.
    o = CommandLineOptions();
    errors.clear();
    ParseArguments(argc, argv, o, errors);

    if (o.targetMode) {
        if (o.profileDestination == 0)
            AddMessage(errors, "Output folder for profiles is not specified (please use --save-to-input-folder or --save-to)");
        if (o.profileDestination == 2) {
            if (!MakeFolderPath(o.profileFolder))
                AddMessage(errors, "Could not create output folder for saving profiles");
            if (o.inputArguments.size() > 1 ||
                (o.inputArguments.size() == 1 && o.inputArguments[0].find_first_of("*?") != std::string::npos)) {
                // With no input at all neither branch applies; the missing images are reported
                // after the expansion. For one input, the root becomes the folder itself or the
                // folder that holds the file.
                AddMessage(errors, "Only single input image or folder is allowed when --save-to is specified");
            } else if (o.inputArguments.size() == 1) {
                const std::string& input = o.inputArguments[0];
                if (IsFolder(input)) {
                    o.targetInputRoot = input;
                } else if (Exists(input)) {
                    std::string name;
                    SplitFolderAndName(input, o.targetInputRoot, name);
                }
            }
        }
        // These tests rely on the unspecified values. Preference defaults are applied only in the
        // other branch, so a changed field here comes from the command line.
        if (o.profileMethod != UnspecifiedProfileMethod || o.autoFineTune != 0 ||
            o.presetMethod != UnspecifiedPresetMethod || o.outputFormat != UnspecifiedOutputFormat ||
            !o.qualityUnspecified || !o.compressionUnspecified || o.bitDepth != UnspecifiedBitDepth ||
            !o.suffixUnspecified || !o.outputFolderUnspecified || o.preserveMetadata != 0 || o.overwrite != 0 ||
            o.preserveTimestamp != 0)
            AddMessage(errors, "Only --recursive, --save-to-input-folder or --save-to switches are allowed if --auto-profile-target presents");
    } else {
        if (reader)
            ApplyPreferenceDefaults(o, errors, *reader);
        else
            ApplyPreferenceDefaults(o, errors);
        // Runs after the defaults, so the folder type is tested in its final state.
        if (o.outputFolderType == 1 && !MakeFolderPath(o.outputFolder))
            AddMessage(errors, "Could not create output folder");
    }

    // Both modes meet here. The recursion setting is already 1 or 2 by now.
    ExpandInputs(o, errors);
    if (o.images.empty())
        AddMessage(errors, "No images to process");

    // Must follow ExpandInputs, since LogNamesAnInput compares the log with the expanded images,
    // and must refuse before OpenLogFile touches the file. Earlier errors do not prevent the log
    // from being opened.
    if (o.logRequested) {
        if (LogNamesAnInput(o))
            AddMessage(errors, "Log file must not be one of the input files");
        else if (!OpenLogFile(o.logPath))
            AddMessage(errors, "Could not open log file for writing");
    }
    // Last, so that messages from every step are covered; three "-r" switches add the same text
    // twice and leave it once.
    RemoveDuplicateMessages(errors);
}

} // namespace Dovrin
