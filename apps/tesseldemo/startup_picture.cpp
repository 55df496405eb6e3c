// The dialog's picture: a tessellated sound wave, computed once at start.
#include <cmath>
#include <cstdint>

#include "demo.h"

namespace tessel::demo {
namespace {

constexpr int WIDTH = 70;
constexpr int HEIGHT = 110;

struct Pixels {
    uint8_t rgb[WIDTH * HEIGHT * 3];

    Pixels()
    {
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                uint8_t* p = rgb + (y * WIDTH + x) * 3;
                // Hexagon-like tiles: alternate rows of 10-pixel cells shifted by half.
                int row = y / 9;
                int column = (x + (row % 2) * 5) / 10;
                bool light = (row + column) % 2 == 0;
                p[0] = light ? 30 : 18;
                p[1] = light ? 52 : 34;
                p[2] = light ? 96 : 70;
                // Cell edges.
                if (y % 9 == 0 || (x + (row % 2) * 5) % 10 == 0) {
                    p[0] = 10;
                    p[1] = 20;
                    p[2] = 44;
                }
            }
        }
        // A decaying wave down the middle, drawn thick in amber.
        for (int y = 0; y < HEIGHT; ++y) {
            double envelope = 1.0 - y / (HEIGHT * 1.15);
            double centre = WIDTH / 2.0 + std::sin(y * 0.32) * 24.0 * envelope;
            for (int x = 0; x < WIDTH; ++x) {
                double d = std::fabs(x - centre);
                if (d < 3.0) {
                    uint8_t* p = rgb + (y * WIDTH + x) * 3;
                    double glow = 1.0 - d / 3.0;
                    p[0] = static_cast<uint8_t>(140 + 115 * glow);
                    p[1] = static_cast<uint8_t>(90 + 110 * glow);
                    p[2] = static_cast<uint8_t>(20 + 40 * glow);
                }
            }
        }
    }
};

const Pixels pixels;

}  // namespace

const platform::DialogImage startupPicture = {WIDTH, HEIGHT, pixels.rgb};

}  // namespace tessel::demo
