#pragma once
// The frame-list work mode of the filter worker: checks a list of 2I + 1
// frames (I = the engine's frame-list radius), prepares the destination
// and runs the multi-frame driver on the middle frame, or on each of the
// two fields of frames stored as two half-height fields.

class FilterEngine;
class Image;

// frames: 2I + 1 frames, frame I the one to filter. True when the frame was
// filtered, or copied because it is too small to filter; false for a
// rejected list (the message is logged and the destination holds a copy of
// frame I when there is one), when cancelled or when a pass failed.
bool RunFrameListMode(FilterEngine& engine, Image* const* frames, Image& destination);
