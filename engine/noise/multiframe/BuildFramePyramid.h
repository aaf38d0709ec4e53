#pragma once
// The grey pyramid of a frame in a slot: found again by the frame's content
// fingerprint, or built into a free entry of the slot. Called concurrently
// by the frame workers of a run, each on a different frame.

class Image;
class MultiFrameContext;
struct FramePyramid;
struct FrameSlot;

FramePyramid* BuildFramePyramid(FrameSlot& slot, const Image& image, MultiFrameContext* context = nullptr);
