// Input expansion, folder creation and output file names.

#include <gtest/gtest.h>

#include <unistd.h>

#include "InputExpansion.h"
#include "support/CliTestSupport.h"

namespace {

using namespace Dovrin;
using clitest::TempFolder;
using clitest::WriteFile;

// Runs ExpandInputs on options holding just these inputs and returns the image list it leaves in
// the options. Messages go to the caller's vector. As the tests below show, recursive 1 descends
// into subfolders and 2 stays in the named folder.
std::vector<std::string> Expand(const std::vector<std::string>& inputs, int recursive,
                                std::vector<std::string>& errors)
{
    CommandLineOptions o;
    o.inputArguments = inputs;
    o.recursive = recursive;
    ExpandInputs(o, errors);
    return o.images;
}

TEST(CliPaths, FoldersGiveTheirImagesSorted)
{
    TempFolder folder;
    WriteFile(folder / "f/b.JPG", "x");
    WriteFile(folder / "f/a.png", "x");
    WriteFile(folder / "f/c.txt", "x");
    WriteFile(folder / "f/sub/0.tif", "x");
    std::vector<std::string> errors;
    // The .txt file is left out, and b.JPG is taken although its extension is in capitals.
    EXPECT_EQ(Expand({folder / "f"}, 1, errors),
              (std::vector<std::string>{folder / "f/a.png", folder / "f/b.JPG", folder / "f/sub/0.tif"}));
    // Arguments keep their order and duplicates stay: a.png comes once from the folder and once by
    // its own name.
    EXPECT_EQ(Expand({folder / "f", folder / "f/a.png"}, 2, errors),
              (std::vector<std::string>{folder / "f/a.png", folder / "f/b.JPG", folder / "f/a.png"}));
    EXPECT_TRUE(errors.empty());
}

TEST(CliPaths, WildcardsAndMissingInputs)
{
    TempFolder folder;
    WriteFile(folder / "shots/x1.jpg", "x");
    WriteFile(folder / "shots/deeper/x2.JPG", "x");
    WriteFile(folder / "shots/y.jpg", "x");
    std::vector<std::string> errors;
    std::vector<std::string> images = Expand({folder / "shots/x?.jpg"}, 1, errors);
    // A folder's own matches come before those of its subfolders. Plain string sorting would put
    // shots/deeper/x2.JPG first.
    EXPECT_EQ(images, (std::vector<std::string>{folder / "shots/x1.jpg", folder / "shots/deeper/x2.JPG"}));
    images = Expand({folder / "shots/x*"}, 2, errors);
    EXPECT_EQ(images, std::vector<std::string>{folder / "shots/x1.jpg"});
    EXPECT_TRUE(errors.empty());

    // Wildcards work in the last path part only, so sh*ts is taken as a literal folder name
    // although shots/x1.jpg exists. The missing file given twice is reported twice at this level.
    images = Expand({folder / "none/*.jpg", folder / "sh*ts/x1.jpg", folder / "gone.jpg", folder / "gone.jpg"}, 1,
                    errors);
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(errors, (std::vector<std::string>{"Directory \"" + folder / "none" + "\" does not exist",
                                                "Directory \"" + folder / "sh*ts" + "\" does not exist",
                                                "Input file \"" + folder / "gone.jpg" + "\" does not exist",
                                                "Input file \"" + folder / "gone.jpg" + "\" does not exist"}));
}

TEST(CliPaths, WildcardWithoutFolderLooksInTheCurrentFolder)
{
    TempFolder folder;
    WriteFile(folder / "here.jpg", "x");
    WriteFile(folder / "sub/there.jpg", "x");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::vector<std::string> errors;
    const std::vector<std::string> images = Expand({"*.JPG"}, 1, errors);
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked. Later tests would otherwise start in this test's folder.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(images, (std::vector<std::string>{"here.jpg", "sub/there.jpg"}));
    EXPECT_TRUE(errors.empty());
}

TEST(CliPaths, MakeFolderPath)
{
    TempFolder folder;
    WriteFile(folder / "a/file", "x");
    // An empty path stands for the current folder, so there is nothing to make; IsFolder("") below
    // agrees.
    EXPECT_TRUE(MakeFolderPath(""));
    EXPECT_TRUE(MakeFolderPath(folder / "a/b/c"));
    EXPECT_TRUE(IsFolder(folder / "a/b/c"));
    EXPECT_TRUE(MakeFolderPath(folder / "a/d/"));
    EXPECT_TRUE(IsFolder(folder / "a/d"));
    EXPECT_TRUE(MakeFolderPath(folder / "a//e"));
    EXPECT_TRUE(IsFolder(folder / "a/e"));
    EXPECT_FALSE(MakeFolderPath(folder / "a/file"));
    EXPECT_FALSE(MakeFolderPath(folder / "a/file/x"));
    // A path far deeper than the system allows fails without recursing.
    std::string deep = folder.Path();
    // 3000 times two characters adds 6000 to the path, beyond the 4096 that Linux accepts.
    for (int n = 0; n < 3000; ++n)
        deep += "/d";
    EXPECT_FALSE(MakeFolderPath(deep));
    EXPECT_TRUE(IsFolder(""));
    EXPECT_FALSE(IsFolder(folder / "a/file"));
}

TEST(CliPaths, OutputFileNames)
{
    CommandLineOptions o;
    o.suffix = "_filtered";
    o.outputFormat = 2;
    EXPECT_EQ(OutputFilePath("/photos/DSC_5365.JPG", o), "/photos/DSC_5365_filtered.jpg");
    EXPECT_EQ(OutputFilePath("plain", o), "plain_filtered.jpg");
    // Only the last dot of the file name starts the extension: x.y.tif becomes x.y_filtered.jpg,
    // and the dot in folder a.b is left alone.
    EXPECT_EQ(OutputFilePath("a.b/x.y.tif", o), "a.b/x.y_filtered.jpg");
    o.outputFormat = 3;
    o.outputFolderType = 1;
    o.outputFolder = "out";
    EXPECT_EQ(OutputFilePath("/photos/DSC_5365.JPG", o), "out/DSC_5365_filtered.tif");
    o.outputFolder = "out/";
    o.outputFormat = 4;
    EXPECT_EQ(OutputFilePath("/p/x.png", o), "out/x_filtered.png");
    // With an empty output folder the name stays relative. EnsureTrailingSlash must therefore
    // leave "" as it is, since a slash there would point to the root folder.
    o.outputFolder = "";
    EXPECT_EQ(OutputFilePath("/p/x.png", o), "x_filtered.png");
    EXPECT_EQ(EnsureTrailingSlash(""), "");
    EXPECT_EQ(EnsureTrailingSlash("a"), "a/");
    EXPECT_EQ(EnsureTrailingSlash("a/"), "a/");
}

} // namespace
