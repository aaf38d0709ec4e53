#pragma once
// Copies the image on the system clipboard into a task's source image.

namespace Dovrin {
class ImageIO;
}

// 0 on success; 10 when the clipboard holds no image (the target is then
// untouched). Images that other programs put on the clipboard premultiplied,
// grey or indexed are converted to 32-bit (A)RGB first.
int ImportClipboardImage(Dovrin::ImageIO& image);

// Dots per inch from a clipboard image's dots per metre; 0 (unknown) gives 72.
float DpiFromDotsPerMeter(int dotsPerMeter);
