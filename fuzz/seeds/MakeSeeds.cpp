// Writes the seed corpus of every fuzz target: valid inputs made by the
// engine's own writers (and one hand-assembled EXIF block), one folder per
// target under the folder given as the only argument. Each seed is read
// back through the reader its target feeds, so a seed that no longer loads
// fails here instead of quietly fuzzing from nothing.
#include "../CommandLineBytes.h"
#include "IniSettingsFile.h"
#include "core/exif/ExifSummary.h"
#include "core/image/Image.h"
#include "core/imagefiles/ImageIO.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/filter/FilterEngine.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/SampleImageCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz seeds: %s\n", what.c_str());
    ++failures;
}

void Put(const std::string& folder, const std::string& target, const std::string& name, const uint8_t* data,
         size_t size) {
    const std::string dir = folder + "/" + target;
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size) Fail("cannot write " + path);
    if (f != nullptr && std::fclose(f) != 0) Fail("cannot close " + path);
}

void Put(const std::string& folder, const std::string& target, const std::string& name, const MemFile& stream) {
    Put(folder, target, name, stream.Data(), size_t(stream.Size()));
}

Bytes ReadWhole(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(f);
    }
    return bytes;
}

// Little-endian TIFF assembly for the EXIF block.
void Add16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Add32(Bytes& b, uint32_t v) {
    Add16(b, v & 0xFFFF);
    Add16(b, v >> 16);
}
void Entry(Bytes& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Add16(b, tag);
    Add16(b, type);
    Add32(b, count);
    Add32(b, value);
}

// An EXIF block as a camera stores it: IFD0 with Make, Model and the EXIF
// pointer, and an EXIF sub-directory with ISO, exposure time and f-number.
Bytes ExifBlock(const char* make, const char* model) {
    const uint32_t ifd0 = 8;
    const uint32_t ifd0Entries = 3;
    const uint32_t exifIfd = ifd0 + 2 + 12 * ifd0Entries + 4;
    const uint32_t exifEntries = 3;
    const uint32_t data = exifIfd + 2 + 12 * exifEntries + 4;
    const uint32_t makeLength = uint32_t(std::strlen(make)) + 1;
    const uint32_t modelLength = uint32_t(std::strlen(model)) + 1;
    Bytes b = {'I', 'I', 42, 0};
    Add32(b, ifd0);
    Add16(b, ifd0Entries);
    Entry(b, 271, 2, makeLength, data);
    Entry(b, 272, 2, modelLength, data + makeLength);
    Entry(b, 34665, 4, 1, exifIfd);
    Add32(b, 0);
    Add16(b, exifEntries);
    const uint32_t rationals = data + makeLength + modelLength;
    Entry(b, 33434, 5, 1, rationals);      // ExposureTime
    Entry(b, 33437, 5, 1, rationals + 8);  // FNumber
    Entry(b, 34855, 3, 1, 400);            // ISOSpeedRatings
    Add32(b, 0);
    b.insert(b.end(), make, make + makeLength);
    b.insert(b.end(), model, model + modelLength);
    Add32(b, 1);
    Add32(b, 125);
    Add32(b, 28);
    Add32(b, 10);
    return b;
}

void PresetSeeds(const std::string& folder) {
    for (int space = 0; space < 3; ++space) {
        MemFile stream(&DefaultStandardAllocator);
        WriteFilterPreset(FilterPreset::Default(space), &stream);
        stream.Seek(0, false);
        FilterPreset back;
        if (ReadFilterPreset(back, &stream) != 0) Fail("preset seed does not load");
        Put(folder, "preset_reader", "default-" + std::to_string(space) + ".dfp", stream);
    }
}

void ProfileSeeds(const std::string& folder) {
    // The default profile, and one with a coded sample image and EXIF data
    // so that the sample decoder and the EXIF block are fuzzed too.
    for (int full = 0; full < 2; ++full) {
        NoiseProfile profile;
        if (full == 1) {
            const int32_t w = 24, h = 16;
            std::vector<uint8_t> plane(size_t(w * h));
            std::vector<uint8_t> coded[NoiseProfile::ChannelCount];
            const uint8_t* codedPlanes[NoiseProfile::ChannelCount];
            int32_t sizes[NoiseProfile::ChannelCount];
            for (int c = 0; c < NoiseProfile::ChannelCount; ++c) {
                for (int32_t i = 0; i < w * h; ++i) plane[size_t(i)] = uint8_t(i % w * 9 + i / w * 5 + c * 40);
                coded[c].resize(plane.size() * 2 + 64);
                sizes[c] = int32_t(SampleImageCodec::Encode(plane.data(), int64_t(plane.size()), coded[c].data(),
                                                            int64_t(coded[c].size())));
                codedPlanes[c] = coded[c].data();
            }
            profile.SetSample(codedPlanes, sizes, w, h);
            const Bytes exif = ExifBlock("Canon", "Canon EOS 5D");
            profile.exif.Assign(exif.data(), exif.size());
            std::strcpy(profile.deviceName, "Canon EOS 5D");
            profile.UpdateChecksum();
        }
        MemFile stream(&DefaultStandardAllocator);
        profile.WriteTo(stream, true);
        stream.Seek(0, false);
        NoiseProfile back;
        bool rebuild = false;
        if (back.ReadFrom(stream, rebuild) != 0) Fail("profile seed does not load");
        if (full == 1) {
            Image sample;
            if (!back.DecodeSampleImage(sample)) Fail("profile seed's sample does not decode");
        }
        Put(folder, "profile_reader", full ? "with-sample.dnp" : "default.dnp", stream);
    }
    // A profile measured from a noisy area, so that mutations reach the
    // band filter with statistics it uses.
    Image area;
    area.Allocate(64, 64, BitDepth8, false, false, false);
    uint32_t state = 99;
    for (int c = 0; c < 3; ++c)
        for (int64_t i = 0; i < 64 * 64; ++i) {
            state = state * 1664525u + 1013904223u;
            area.plane[c][i] = uint8_t(100 + c * 30 + int(state >> 28) - 8);
        }
    NoiseProfile measured;
    FilterEngine engine;
    engine.SetProfile(&measured);
    if (engine.BuildProfile(area, 1) == 0) Fail("the measured profile seed was not built");
    MemFile stream(&DefaultStandardAllocator);
    measured.WriteTo(stream, true);
    Put(folder, "profile_reader", "measured.dnp", stream);
}

void CacheSeeds(const std::string& folder) {
    ProfileMatcher matcher;
    MemFile stream(&DefaultStandardAllocator);
    matcher.WriteTo(stream);
    // The target appends the checksum trailer itself.
    if (stream.Size() < 4) {
        Fail("cache seed too short");
        return;
    }
    stream.Seek(0, false);
    ProfileMatcher back;
    if (!back.ReadFrom(stream)) Fail("cache seed does not load");
    Put(folder, "match_cache_reader", "empty.cache", stream.Data(), size_t(stream.Size() - 4));
}

void ExifAndTiffSeeds(const std::string& folder) {
    const char* const cameras[][2] = {{"Canon", "Canon EOS 5D"}, {"NIKON CORPORATION", "NIKON D70"},
                                      {"CASIO COMPUTER CO.,LTD.", "EX-Z750"}, {"PENTAX Corporation", "PENTAX K10D"}};
    for (const auto& camera : cameras) {
        const Bytes block = ExifBlock(camera[0], camera[1]);
        Dovrin::ExifSummary summary;
        summary.Clear();
        Dovrin::ParseExifBlob(summary, block.data(), block.size());
        if (summary.iso != 400) Fail(std::string("EXIF seed not understood: ") + camera[0]);
        const std::string name = std::string(camera[0]).substr(0, 5) + ".exif";
        Put(folder, "exif_blob", name, block.data(), block.size());
        Put(folder, "tiff_fuzz", name, block.data(), block.size());
    }
    // Small image files of the engine's own TIFF writer: 8-bit grey, 16-bit
    // RGB, float RGB.
    const ImageBitDepth depths[] = {BitDepth8, BitDepth16, BitDepthFloat};
    for (int k = 0; k < 3; ++k) {
        Dovrin::ImageIO image;
        const bool grey = k == 0;
        if (!image.Allocate(9, 5, depths[k], grey, false, false)) {
            Fail("cannot allocate a seed image");
            continue;
        }
        for (int p = 0; p < (grey ? 1 : 3); ++p)
            for (int64_t i = 0; i < image.PlaneBytes(); ++i) image.plane[p][i] = uint8_t(i * 37 + p);
        if (depths[k] == BitDepthFloat)
            for (int p = 0; p < 3; ++p)
                for (int64_t i = 0; i < 45; ++i) reinterpret_cast<float*>(image.plane[p])[i] = float(i * 5 + p);
        const std::string path = folder + "/image-" + std::to_string(k) + ".tif";
        if (image.Save(path.c_str(), false, true, false).code != 0) {
            Fail("cannot save a seed image");
            continue;
        }
        const Bytes file = ReadWhole(path);
        std::remove(path.c_str());
        Put(folder, "tiff_fuzz", "image-" + std::to_string(k) + ".tif", file.data(), file.size());
    }
}

// Small JPEG, PNG and TIFF files of the engine's own writers, each behind
// the byte by which the image-loading target picks the kind (0 JPEG, 1 PNG,
// 2 TIFF; bit 2 asks for the reduced decode).
void ImageFileSeeds(const std::string& folder) {
    const struct {
        const char* extension;
        uint8_t kind;
        ImageBitDepth depth;
        bool grey;
    } files[] = {{"jpg", 0, BitDepth8, false}, {"jpg", 4, BitDepth8, true},  {"png", 1, BitDepth8, false},
                 {"png", 1, BitDepth16, true}, {"tif", 2, BitDepth16, false}};
    int n = 0;
    for (const auto& f : files) {
        Dovrin::ImageIO image;
        if (!image.Allocate(13, 7, f.depth, f.grey, false, false)) {
            Fail("cannot allocate a seed image");
            continue;
        }
        for (int p = 0; p < (f.grey ? 1 : 3); ++p)
            for (int64_t i = 0; i < image.PlaneBytes(); ++i) image.plane[p][i] = uint8_t(i * 29 + 7 * p);
        const std::string path = folder + "/seed-image." + f.extension;
        if (image.Save(path.c_str(), false, true, false).code != 0) {
            Fail(std::string("cannot save a seed image as ") + f.extension);
            continue;
        }
        Dovrin::ImageIO back;
        if (back.Load(path.c_str(), false, true).code != 0) Fail(std::string("seed image does not load: ") + path);
        Bytes file = ReadWhole(path);
        std::remove(path.c_str());
        file.insert(file.begin(), f.kind);
        Put(folder, "image_load", "image-" + std::to_string(n++) + "." + f.extension, file.data(), file.size());
    }
}

// Settings files as the desktop's settings store writes them: sections,
// groups, escapes, quoted and marked values, lists.
void SettingsSeeds(const std::string& folder) {
    const struct {
        const char* name;
        const char* text;
        const char* key;
    } seeds[] = {
        {"general.conf",
         "[General]\nNumThreads=4\nGPUDevices=@ByteArray(\\0\\x1\\0\\0)\nUseOnlyGPU=false\n"
         "LastDir=/home/user/Pictures\nPatterns=*.jpg, *.tif, \"a, b\"\nEmpty=@Invalid()\n",
         "NumThreads"},
        {"groups.conf",
         "\xEF\xBB\xBF; settings\r\n[General]\r\nA=\"x\ny\" ; note\r\n[Window]\r\nGeometry=@Rect(0 0 10 10)\r\n"
         "Name%U00FC\\Sub=\\x41\\101\\t\r\n",
         "Window/Geometry"},
    };
    for (const auto& seed : seeds) {
        const std::string text = seed.text;
        Dovrin::IniSettingsFile file;
        file.Parse(text);
        if (file.Find(seed.key) == nullptr) Fail(std::string("settings seed ") + seed.name + " does not load");
        Put(folder, "ini_settings", seed.name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
}

// Command lines of DovrinCL, the arguments separated by NUL as the
// command-line target splits them (each NUL ends its literal piece, so
// that no digit after it is read as part of an octal escape).
template <size_t N>
std::string Bytes0(const char (&text)[N]) {
    return std::string(text, N - 1);
}

void CommandLineSeeds(const std::string& folder) {
    const std::string lines[] = {
        Bytes0("-ap\0" "photo.jpg\0" "-o=out\0" "-f=tiff\0" "-b=16"),
        Bytes0("--match-profile\0" "--profile-folder=/profiles\0" "--match-priorities=321032\0" "-r-\0" "a.png"),
        Bytes0("-sp\0" "-smp=AP\0" "-q=90\0" "-s=_f\0" "--no-overwrite\0" "-l=run.log\0" "in"),
    };
    int n = 0;
    for (const std::string& line : lines) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
        const std::vector<std::string> errors = fuzzcheck::ErrorsOfCommandLine(bytes, line.size(), 64);
        if (!errors.empty()) Fail("command-line seed " + std::to_string(n) + ": " + errors.front());
        Put(folder, "command_line", "line-" + std::to_string(n++), bytes, line.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0755);
    PresetSeeds(folder);
    CommandLineSeeds(folder);
    ProfileSeeds(folder);
    CacheSeeds(folder);
    ExifAndTiffSeeds(folder);
    SettingsSeeds(folder);
    ImageFileSeeds(folder);
    return failures == 0 ? 0 : 1;
}
