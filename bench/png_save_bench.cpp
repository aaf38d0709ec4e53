// Speed of saving PNG files: a 12-megapixel (4000 x 3000) RGB image of
// 8-bit and of 16-bit samples, a noisy photograph-like scene, saved through
// ImageIO::Save at compression levels 1, 6 and 9 on 1 and 8 threads.
// Reported in seconds and in MB/s of raw sample bytes; "size/ref" is the
// file size over that of a single-stream file (one zlib stream written row
// by row with libpng, level and row filters as libpng chooses them), which
// SingleStreamReference also times.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/threads/ProcessorCount.h"

namespace {

// Builds one noisy scene at both sample depths, then times writing it through ImageIO::Save and
// through a plain libpng writer. Both benchmarks share one fixture, which is made on first use and
// removes its temporary files when the process exits. After its timed loop, PngSave divides the
// size of its file by that of a libpng file of the same depth and level, which is written once and
// then remembered.
constexpr int64_t kWidth = 4000;
constexpr int64_t kHeight = 3000;

float Scene(int64_t x, int64_t y, int c) {
  const float ramp = 40.0f + 150.0f * static_cast<float>(x) / kWidth;
  const float blocks = ((x / 97 + y / 131) & 1) ? 30.0f : 0.0f;
  return ramp + blocks + 10.0f * std::sin(static_cast<float>(y) * 0.01f + c);
}

struct Fixture {
  Dovrin::ImageIO image[2];  // 8-bit, 16-bit
  std::string folder;

  Fixture() {
    char name[] = "/tmp/png_save_bench.XXXXXX";
    folder = mkdtemp(name) != nullptr ? name : "/tmp";
    for (int d = 0; d < 2; ++d) {
      Dovrin::ImageIO& im = image[d];
      im.Allocate(kWidth, kHeight, d == 0 ? BitDepth8 : BitDepth16, false, false, false);
      // Xorshift never leaves zero, so the seed must not be zero. The state runs on through all
      // three planes, so each channel gets different noise while every run of the program repeats
      // the same image.
      uint32_t state = 2463534242u + d;
      for (int c = 0; c < 3; ++c) {
        for (int64_t y = 0; y < kHeight; ++y) {
          for (int64_t x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The low 16 bits give a value from 0 up to just under 1, so the noise lies between -6
            // and just under 6 levels.
            const float noise = (static_cast<float>(state & 0xFFFF) / 65536.0f - 0.5f) * 12.0f;
            const float v = std::fmin(255.0f, std::fmax(0.0f, Scene(x, y, c) + noise));
            const int64_t i = y * kWidth + x;
            if (d == 0) {
              im.plane[c][i] = static_cast<uint8_t>(v + 0.5f);
            } else {
              // 257 maps the 8-bit range onto the full 16-bit one: 255 * 257 = 65535. The added
              // half rounds to nearest, and the clamp above keeps the cast in range.
              reinterpret_cast<uint16_t*>(im.plane[c])[i] = static_cast<uint16_t>(v * 257.0f + 0.5f);
            }
          }
        }
      }
    }
  }
  ~Fixture() {
    std::remove(Path("out.png").c_str());
    std::remove(Path("reference.png").c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(folder.c_str());
  }
  std::string Path(const char* name) const { return folder + "/" + name; }
  // A sample takes d + 1 bytes, which makes 36 MB for the 8-bit image and 72 MB for the 16-bit
  // one.
  double RawMegabytes(int d) const { return kWidth * kHeight * 3.0 * (d + 1) * 1e-6; }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// A libpng error handler must not return, so this jumps back to the setjmp in WriteRows, which
// then reports false.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Expects both libpng structs to exist already. The row buffer belongs to the caller because an
// error jumps out of the libpng calls without running destructors here; the caller frees it, and
// the structs, on either outcome.
bool WriteRows(PngState& s, FILE* file, const Dovrin::ImageIO& im, int level, std::vector<uint8_t>& row) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_init_io(s.png, file);
  png_set_compression_level(s.png, level);
  const bool sixteen = im.bitDepth == BitDepth16;
  png_set_IHDR(s.png, s.info, kWidth, kHeight, sixteen ? 16 : 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(s.png, s.info);
  const int bytes = sixteen ? 2 : 1;
  row.resize(kWidth * 3 * bytes);
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int64_t i = y * kWidth + x;
        uint8_t* o = &row[(x * 3 + c) * bytes];
        if (sixteen) {
          const uint16_t v = reinterpret_cast<const uint16_t*>(im.plane[c])[i];
          // PNG stores 16-bit samples high byte first, so 0x1234 is written as 0x12, 0x34 whatever
          // the byte order of the machine.
          o[0] = static_cast<uint8_t>(v >> 8);
          o[1] = static_cast<uint8_t>(v);
        } else {
          o[0] = im.plane[c][i];
        }
      }
    }
    png_write_row(s.png, row.data());
  }
  png_write_end(s.png, nullptr);
  return true;
}

// The single-stream file: what a row-by-row libpng writer makes.
bool WriteSingleStream(const std::string& path, const Dovrin::ImageIO& im, int level) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  PngState s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
  s.info = png_create_info_struct(s.png);
  std::vector<uint8_t> row;
  const bool ok = WriteRows(s, file, im, level, row);
  png_destroy_write_struct(&s.png, &s.info);
  // fclose comes first in the condition so that the file is closed even after a failed write. Its
  // own result counts too, since buffered data may reach the disk only then.
  return std::fclose(file) == 0 && ok;
}

// Reference sizes, measured once per (depth, level).
int64_t ReferenceSize(int d, int level) {
  static std::map<std::pair<int, int>, int64_t> sizes;
  const auto key = std::make_pair(d, level);
  auto found = sizes.find(key);
  if (found != sizes.end()) return found->second;
  Fixture& f = Shared();
  const std::string path = f.Path("reference.png");
  const int64_t size = WriteSingleStream(path, f.image[d], level) ? FileSize(path) : -1;
  // A failure is stored as -1 like any other size, so it is not tried again for this depth and
  // level.
  sizes[key] = size;
  return size;
}

// range(0): 0 for 8-bit, 1 for 16-bit; range(1): level; range(2): threads.
void PngSave(benchmark::State& state) {
  Fixture& f = Shared();
  const int d = static_cast<int>(state.range(0));
  const int level = static_cast<int>(state.range(1));
  const int64_t saved = WorkerThreadCount.load();
  // The thread count is a global that other benchmarks in the process also see, so the old value
  // is put back after the loop.
  WorkerThreadCount = state.range(2);
  Dovrin::ImageIO& im = f.image[d];
  // For PNG output the quality field carries the compression level. The image is shared between
  // runs, so each run sets it anew.
  im.quality = static_cast<int8_t>(level);
  const std::string path = f.Path("out.png");
  for (auto _ : state) {
    if (im.Save(path.c_str(), false, true, false).code != Dovrin::SaveOk) state.SkipWithError("the save failed");
  }
  WorkerThreadCount = saved;
  // Called after the timed loop, so writing the reference file does not count towards the save
  // time.
  const int64_t reference = ReferenceSize(d, level);
  state.counters["MB/s"] =
      benchmark::Counter(f.RawMegabytes(d), benchmark::Counter::kIsIterationInvariantRate);
  // Above 1 means the saved file is larger than the single-stream one; 0 marks a reference that
  // could not be made.
  state.counters["size/ref"] = reference > 0 ? static_cast<double>(FileSize(path)) / reference : 0.0;
  state.SetLabel(d == 0 ? "8-bit RGB" : "16-bit RGB");
}

void SingleStreamReference(benchmark::State& state) {
  Fixture& f = Shared();
  const int d = static_cast<int>(state.range(0));
  const int level = static_cast<int>(state.range(1));
  const std::string path = f.Path("reference.png");
  for (auto _ : state) {
    if (!WriteSingleStream(path, f.image[d], level)) state.SkipWithError("the save failed");
  }
  state.counters["MB/s"] =
      benchmark::Counter(f.RawMegabytes(d), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(d == 0 ? "8-bit RGB" : "16-bit RGB");
}

// Twelve combinations, each timed over a single save. Wall time is used so that work done on other
// threads shows up as a shorter run.
BENCHMARK(PngSave)
    ->ArgNames({"16bit", "level", "threads"})
    ->ArgsProduct({{0, 1}, {1, 6, 9}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// No thread argument here: the libpng writer runs entirely on the calling thread.
BENCHMARK(SingleStreamReference)
    ->ArgNames({"16bit", "level"})
    ->ArgsProduct({{0, 1}, {1, 6, 9}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
