#pragma once
// Running means along rows, columns or digital straight lines at an angle.
// Prepared once per plane size and angle, then applied with a radius r: each
// output is the mean of 2r + 1 consecutive samples along the direction.

#include <cstdint>
#include <vector>

// Where a plane cut from a larger one lies in it, as the parities the
// slanted lines depend on: whether the plane's first column (row) is an odd
// number of samples from the larger plane's first, and whether its last
// column (row) is an odd number from the larger plane's last. A digital line
// of slope 1/2 repeats every two samples from the sample it starts at (the
// first column or row, or the last for the mirrored angles), so a plane that
// starts its lines with these parities follows the lines of the larger
// plane, wherever it was cut from. All zero: the plane is a whole one.
struct LinePhase {
  uint8_t firstColumn = 0;
  uint8_t lastColumn = 0;
  uint8_t firstRow = 0;
  uint8_t lastRow = 0;
};

class LineMeanFilter {
 public:
  struct Line {
    int64_t start;  // plane index of the line's step 0 (may be negative)
    int64_t first;  // index of the first step used
    int64_t count;  // samples on the line
  };

  // Prepares the filter for a width x height plane. Rows when the angle is
  // within 0.01 of 0, columns when within 0.01 of pi/2, otherwise digital
  // lines; angles above pi/2 run mirrored. The lines follow those of the
  // larger plane the phase places this one in.
  void Setup(int64_t width, int64_t height, float angle, LinePhase phase = LinePhase{});

  // dst = mean along the direction; src and dst are distinct planes of the
  // prepared size. Rows and columns use mirrored ends; lines truncate the
  // window at their ends and divide by the samples it holds. Radius 0 copies.
  // Lines keep per-radius tables in the filter: one filter is applied by one
  // thread at a time.
  void Apply(const float* src, float* dst, int64_t radius) const;

  int64_t stepCount = 0;
  // Step and line tables are sized to the plane: a fixed table would
  // overflow on planes longer than it.
  std::vector<int64_t> steps;
  int64_t lineCount = 0;
  int64_t width = 0;
  int64_t height = 0;
  float angle = 0;
  // The parity of the sample the lines start from (0 or 1), counted in the
  // larger plane: the one field of the LinePhase that the angle's form uses.
  int64_t startPhase = 0;
  uint8_t horizontal = 0;
  uint8_t vertical = 0;
  std::vector<Line> lines;

 private:
  // Offsets across the main axis per step, and the form of the lines
  // (steep: the row advances by one per step; mirrored: angle above pi/2).
  std::vector<int64_t> offsets;
  bool steepForm = false;
  bool mirroredForm = false;
  // Set by the first Setup; the tables then belong to width, height, angle.
  bool prepared = false;

  // For one radius and each row y of the steep sweep: the columns whose
  // window lies wholly on the plane, [xa[y], xb[y]), and the number of
  // samples each truncated window holds, columns 0 .. xa[y] - 1 then
  // xb[y] .. w - 1, from counts + first[y]. Built on the first sweep with
  // that radius; the last two radii are kept.
  struct SweepTable {
    int64_t radius = -1;
    std::vector<int64_t> xa, xb, first;
    std::vector<float> counts;
  };
  mutable SweepTable sweepTables[2];
  mutable int nextSweepTable = 0;
  const SweepTable& TableFor(int64_t w, int64_t h, int64_t r) const;


 private:
  // sums: w + off[h - 1] + 16 floats of scratch.
  void SweepSteep(const float* src, float* dst, int64_t w, int64_t h, int64_t r, float* sums) const;
  void ApplyRows(const float* src, float* dst, int64_t radius) const;
  void ApplyColumns(const float* src, float* dst, int64_t radius) const;
  void ApplyLines(const float* src, float* dst, int64_t radius) const;
};
