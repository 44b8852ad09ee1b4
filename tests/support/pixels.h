// Reading pixels of a drawing surface's image in tests.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <algorithm>

namespace lumbrith::pixels {

// Colours without their alpha, as pixels are compared.
constexpr QRgb WHITE = 0xFFFFFF, BLACK = 0x000000, MAGENTA = 0xFF00FF, BLUE = 0x0000FF, RED = 0xFF0000;

inline QRgb at(const QImage& im, int x, int y) { return im.pixel(x, y) & 0xFFFFFF; }

inline int count_colour(const QImage& im, QRect r, QRgb colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (at(im, x, y) == colour) ++n;
    return n;
}

inline int count_ink(const QImage& im, QRect r) { return r.width() * r.height() - count_colour(im, r, WHITE); }

// Longest runs of ink and of white along a row or column of pixels.
struct Runs {
    int ink = 0, white = 0, longest_ink = 0, longest_white = 0;
};

inline Runs runs(const QImage& im, QPoint from, QPoint step, int n) {
    Runs r;
    int ink_run = 0, white_run = 0;
    for (int k = 0; k < n; ++k) {
        const QPoint p = from + k * step;
        if (at(im, p.x(), p.y()) == WHITE) {
            ++r.white;
            ink_run = 0;
            r.longest_white = std::max(r.longest_white, ++white_run);
        } else {
            ++r.ink;
            white_run = 0;
            r.longest_ink = std::max(r.longest_ink, ++ink_run);
        }
    }
    return r;
}

}  // namespace lumbrith::pixels
