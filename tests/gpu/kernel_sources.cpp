// The kernel sources declare every entry point of the kernel table exactly
// once, in its set's folder, with the table's argument kinds; so a body
// written later cannot drift from what the launchers pass.

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/GPUKernelInfo.h"

namespace {

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\n");
    const std::size_t last = text.find_last_not_of(" \t\n");
    // For empty or blank text both searches give npos, so the length is computed only when a first
    // character was found.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The argument kinds of one declaration's parameter text.
std::string Kinds(const std::string& parameters)
{
    // One letter per parameter, in the alphabet of TableKinds. "DV_REF(a, b), int n" gives "RI":
    // the comma inside the parentheses is at depth 1 and does not split.
    std::string kinds;
    int depth = 0;
    std::string current;
    auto flush = [&] {
        const std::string p = Trim(current);
        current.clear();
        // Adds no letter for an empty list or for the noise-curve macro, whose areas the table
        // does not count.
        if (p.empty() || p == "DV_NOISE_CURVE_PARAMS")
            return;
        // Anything that matches no prefix becomes '?', a letter no table row has, so an unexpected
        // type fails the comparison instead of vanishing.
        if (p.rfind("DV_REF(", 0) == 0)
            kinds += 'R';
        else if (p.rfind("DV_HANDLE(", 0) == 0)
            kinds += 'H';
        else if (p.rfind("int ", 0) == 0)
            kinds += 'I';
        else if (p.rfind("float ", 0) == 0)
            kinds += 'F';
        else
            kinds += '?';
    };
    for (char c : parameters) {
        if (c == '(')
            ++depth;
        if (c == ')')
            --depth;
        if (c == ',' && depth == 0)
            flush();
        else
            current += c;
    }
    // The last parameter has no comma after it.
    flush();
    return kinds;
}

// Entry point -> kinds of every DV_KERNEL in the folder's .inc files
// (a name declared twice is listed twice, as "#2").
std::multimap<std::string, std::string> Declarations(const std::string& folder)
{
    std::multimap<std::string, std::string> found;
    DIR* dir = opendir(folder.c_str());
    // A missing folder gives an empty map, which then fails the count check in ExpectMatch.
    if (dir == nullptr)
        return found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length is tested first because size() - 4 would wrap around for shorter names such
        // as ".".
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".inc") != 0)
            continue;
        std::ifstream file(folder + "/" + name);
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        // The keyword and its space are 10 characters, which is the offset used below to find the
        // name.
        for (std::size_t at = source.find("DV_KERNEL "); at != std::string::npos;
             at = source.find("DV_KERNEL ", at + 1)) {
            const std::size_t open = source.find('(', at);
            // Starts on the opening parenthesis, so the depth is 1 after the first step and
            // returns to 0 at its partner, passing over the nested ones of macros such as DV_REF.
            std::size_t close = open;
            for (int depth = 0; close < source.size(); ++close) {
                depth += source[close] == '(' ? 1 : source[close] == ')' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            const std::string entryPoint = Trim(source.substr(at + 10, open - at - 10));
            // The last spaced word before the noise-curve macro stays with
            // its parameter: split "int n DV_NOISE_CURVE_PARAMS".
            std::string parameters = source.substr(open + 1, close - open - 1);
            // Erases from the macro to the end of the text, so the macro has to come last in a
            // declaration.
            const std::size_t macro = parameters.find(" DV_NOISE_CURVE_PARAMS");
            if (macro != std::string::npos)
                parameters.erase(macro);
            found.emplace(entryPoint, Kinds(parameters));
        }
    }
    closedir(dir);
    return found;
}

std::string TableKinds(const GPUKernelInfo& info)
{
    // Indexed by the enumerator's value, so the letters must keep the order of GPUKernelArgKind.
    static const char letters[] = "RHIF";
    std::string kinds;
    for (int a = 0; a < info.argCount; ++a)
        kinds += letters[int(info.kinds[a])];
    return kinds;
}

void ExpectMatch(const GPUKernelInfo* table, int count, const std::string& folder)
{
    const std::multimap<std::string, std::string> declared =
        Declarations(std::string(DOVRIN_SOURCE_DIR) + "/engine/gpu/kernels/" + folder);
    // Catches entry points the table does not know; the loop below catches missing and repeated
    // ones.
    EXPECT_EQ(int(declared.size()), count) << folder;
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(table[k].name);
        EXPECT_EQ(declared.count(table[k].name), 1u);
        auto it = declared.find(table[k].name);
        // A missing name has already failed the count above; the test avoids reading past the end.
        if (it != declared.end()) {
            EXPECT_EQ(it->second, TableKinds(table[k]));
        }
    }
}

TEST(KernelSources, FilterKernelsAreDeclaredAsTheTableSays)
{
    ExpectMatch(GPUFilterKernelTable, GPUFilterKernelCount, "filter");
}

TEST(KernelSources, TemporalKernelsAreDeclaredAsTheTableSays)
{
    ExpectMatch(GPUTemporalKernelTable, GPUTemporalKernelCount, "temporal");
}

TEST(KernelSources, TheTableCountsWords)
{
    // A range is two kernel arguments, everything else one.
    EXPECT_EQ(GPUFilterKernelTable[15].wordCount, 23);
    EXPECT_EQ(GPUFilterKernelTable[0].wordCount, 3);
    EXPECT_EQ(GPUFilterKernelTable[55].wordCount, 11);
    EXPECT_EQ(GPUTemporalKernelTable[7].wordCount, 15);
    EXPECT_EQ(GPUTemporalKernelTable[12].wordCount, 16);
    EXPECT_EQ(GPUTemporalKernelTable[16].wordCount, 5);
    // Launch tests index the table by number and pass info.number on, so a row's position and its
    // number must agree.
    for (int k = 0; k < GPUFilterKernelCount; ++k)
        EXPECT_EQ(GPUFilterKernelTable[k].number, k);
    for (int k = 0; k < GPUTemporalKernelCount; ++k)
        EXPECT_EQ(GPUTemporalKernelTable[k].number, k);
}

}  // namespace
