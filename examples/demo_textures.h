#pragma once

// Textures painted in memory, so that the demo needs no image files.

class klTexture;

#include <functional>

/// An RGB colour, each channel in 0..1.
struct DemoColor {
    float r, g, b;
};

/// A `size` x `size` checkerboard of `tiles` x `tiles` squares in two colours (`tiles` even, so
/// that the texture tiles seamlessly). Owned by the texture manager.
klTexture* makeCheckerTexture(int size, int tiles, DemoColor light, DemoColor dark);

/// A `size` x `size` image whose colour runs from `left` at u = 0 to `right` at u = 0.5 and back,
/// crossed by `bands` bright bands along v. Owned by the texture manager.
klTexture* makeBandedGradientTexture(int size, DemoColor left, DemoColor right, int bands);

/// A `size` x `size` grey image whose level at (u, v) is `level(u, v)`, clamped to 0..1 (a height
/// map, for instance). Owned by the texture manager.
klTexture* makeGreyTexture(int size, const std::function<float(float, float)>& level);

/// A `size` x `size` height image (grey, 0 low, 1 high) of `tiles` x `tiles` raised tiles with
/// bevelled edges, each with a round boss in its middle. Owned by the texture manager.
klTexture* makeTileHeightTexture(int size, int tiles);

/// A `size` x `size` slide for a projector: a disc of colours running round its centre, the
/// hue following the angle, on black (which adds nothing where it is projected).
klTexture* makeColorWheelSlide(int size);
