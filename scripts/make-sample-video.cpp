// Draws the sample content's videos with simple moving shapes and encodes them with the system's
// libtheora (through tests/common/TheoraFiles.h, the encoder helper the tests use). Built and run by
// scripts/make-sample-video.py, which names the output folder.
#include "tests/common/TheoraFiles.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

using TheoraFiles::Frame;
using TheoraFiles::VideoSpec;

// Ends each shape's parameter loop on a whole number of turns. The bar turns by kPi times t over a
// clip; a bar is symmetric, so turning it by half a circle looks the same as turning it once.
constexpr double kPi = 3.14159265358979323846;

struct Yuv
{
    uint8_t y, u, v;
};

// Takes r, g and b from 0 to 1 and gives studio-range YUV. White (1, 1, 1) gives y = 16 + 65.481 +
// 128.553 + 24.966 = 235 and u = v = 128. Black gives y 16 and u = v = 128. So grey shades move
// only y. The lambda rounds each value and clamps it to 0..255, so colours that are out of range
// do not wrap.
Yuv fromRgb(double r, double g, double b)
{
    const double y = 16 + 65.481 * r + 128.553 * g + 24.966 * b;
    const double u = 128 - 37.797 * r - 74.203 * g + 112.0 * b;
    const double v = 128 + 112.0 * r - 93.786 * g - 18.214 * b;
    auto byte = [](double x) { return uint8_t(std::lround(std::fmin(std::fmax(x, 0.0), 255.0))); };
    return {byte(y), byte(u), byte(v)};
}

// A frame painted pixel by pixel; chroma is taken at the top-left sample of each 2 x 2 block.
template <class Paint> Frame paint(const VideoSpec& spec, Paint colourAt)
{
    // Every luma sample is written below. The u and v planes get only the even-row, even-column
    // samples, so the frame's own fill decides nothing that is visible here.
    Frame frame = TheoraFiles::FlatFrame(spec, 16);
    const uint32_t cw = TheoraFiles::ChromaWidth(spec);
    for (uint32_t y = 0; y < spec.height; ++y)
        for (uint32_t x = 0; x < spec.width; ++x)
        {
            const Yuv c = colourAt(double(x), double(y));
            frame.y[size_t(y) * spec.width + x] = c.y;
            // One chroma sample for each 2 x 2 block: pixel (10, 6) writes chroma index 3 * cw +
            // 5. Pixels (11, 6), (10, 7) and (11, 7) leave it as it is.
            if (x % 2 == 0 && y % 2 == 0)
            {
                frame.u[size_t(y / 2) * cw + x / 2] = c.u;
                frame.v[size_t(y / 2) * cw + x / 2] = c.v;
            }
        }
    return frame;
}

// Coverage of a pixel by a disc or band: 1 up to radius - 0.5, 0 from radius + 0.5, linear
// between. With radius 12, distance 11.5 gives 1, 12 gives 0.5 and 12.5 gives 0.
double inside(double distance, double radius)
{
    // One pixel of soft edge.
    return std::fmin(std::fmax(radius - distance + 0.5, 0.0), 1.0);
}

bool write(const std::string& path, const TheoraFiles::Bytes& bytes)
{
    // Fails when the folder is missing, because fopen creates no directories; main gives no other
    // notice.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed before ok is tested, so a short write still closes it. Success needs
    // every byte written and a clean close.
    return std::fclose(file) == 0 && ok;
}

// 128 x 96, 3 seconds at 12 frames a second, seamless when looped: a ball circling over a
// gradient and a bar turning once.
TheoraFiles::Bytes shapes()
{
    VideoSpec spec;
    spec.width = 128;
    spec.height = 96;
    spec.fpsNumerator = 12;
    spec.quality = 32;
    const int count = 36;
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i)
    {
        // t runs over 0 .. 35/36 and never reaches 1, so the frame after the last would equal the
        // first; that is what makes the loop seamless.
        const double t = double(i) / count;
        // The ball circles (64, 48) on an ellipse of 36 by 28 pixels. At t = 0 it is at (100, 48).
        const double bx = 64 + 36 * std::cos(2 * kPi * t);
        const double by = 48 + 28 * std::sin(2 * kPi * t);
        const double angle = kPi * t;
        frames.push_back(paint(spec,
                               [&](double x, double y)
                               {
                                   double r = 0.10 + 0.15 * y / 96;
                                   double g = 0.15 + 0.20 * x / 128;
                                   double b = 0.35;
                                   // The bar through the centre.
                                   const double along =
                                       (x - 64) * std::cos(angle) + (y - 48) * std::sin(angle);
                                   const double across =
                                       -(x - 64) * std::sin(angle) + (y - 48) * std::cos(angle);
                                   // along and across are the pixel's coordinates turned by angle
                                   // about the centre, so this band is a bar 80 pixels long and 8
                                   // wide.
                                   if (std::fabs(along) < 40 && std::fabs(across) < 4)
                                   {
                                       r = 0.95;
                                       g = 0.85;
                                       b = 0.30;
                                   }
                                   // The ball is blended over the background and the bar by its
                                   // coverage, so it passes in front of the bar with a soft edge.
                                   const double ball = inside(std::hypot(x - bx, y - by), 12);
                                   r = r * (1 - ball) + 0.90 * ball;
                                   g = g * (1 - ball) + 0.25 * ball;
                                   b = b * (1 - ball) + 0.20 * ball;
                                   return fromRgb(r, g, b);
                               }));
    }
    return TheoraFiles::Encode(spec, frames);
}

// 64 x 64, 2 seconds: a disc whose colour turns, and its alpha video, a disc that swells and shrinks.
void orb(TheoraFiles::Bytes& colour, TheoraFiles::Bytes& alpha)
{
    VideoSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.fpsNumerator = 12;
    spec.quality = 32;
    const int count = 24;
    std::vector<Frame> colours;
    std::vector<Frame> masks;
    for (int i = 0; i < count; ++i)
    {
        const double t = double(i) / count;
        // The alpha disc's radius swings between 14 and 30 pixels over the clip. 31.5 is the
        // middle of pixels 0..63.
        const double radius = 22 + 8 * std::sin(2 * kPi * t);
        colours.push_back(paint(spec,
                                [&](double x, double y)
                                {
                                    // The light is brightest at (26, 26), above and left of
                                    // centre, like a highlight. The farthest pixel, (63, 63), is
                                    // about 52 away, so light stays above 0 everywhere.
                                    const double light = 1.0 - std::hypot(x - 26, y - 26) / 60;
                                    return fromRgb(light * (0.5 + 0.5 * std::cos(2 * kPi * t)), light * 0.6,
                                                   light * (0.5 + 0.5 * std::sin(2 * kPi * t)));
                                }));
        masks.push_back(paint(spec,
                              [&](double x, double y)
                              {
                                  const double a = inside(std::hypot(x - 31.5, y - 31.5), radius);
                                  // The mask carries alpha only in luma: 16 outside the disc, 16 +
                                  // 224 = 240 fully inside, with neutral chroma 128.
                                  return Yuv{uint8_t(16 + std::lround(224 * a)), 128, 128};
                              }));
    }
    colour = TheoraFiles::Encode(spec, colours);
    alpha = TheoraFiles::Encode(spec, masks);
}

// 160 x 128, 2 seconds, played once as a splash screen; its bottom 8 rows are not shown.
TheoraFiles::Bytes splash()
{
    VideoSpec spec;
    spec.width = 160;
    spec.height = 128;
    spec.fpsNumerator = 12;
    spec.quality = 32;
    const int count = 24;
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i)
    {
        // Dividing by count - 1 makes the last frame reach t = 1. The clip plays once, so it ends
        // on spread 0 rather than looping.
        const double t = double(i) / (count - 1);
        const double spread = 60 * (1 - t);
        frames.push_back(
            paint(spec,
                  [&](double x, double y)
                  {
                      double r = 0.05, g = 0.05, b = 0.10;
                      // With the first frame's spread of 60 the discs start at (20, 60), (140, 60)
                      // and (80, 0). They close on (80, 60), the middle of the 160 x 120 rows that
                      // are shown.
                      const double centres[3][2] = {{80 - spread, 60}, {80 + spread, 60}, {80, 60 - spread}};
                      const double tints[3][3] = {{0.9, 0.3, 0.2}, {0.2, 0.8, 0.3}, {0.3, 0.4, 0.95}};
                      for (int k = 0; k < 3; ++k)
                      {
                          const double a = inside(std::hypot(x - centres[k][0], y - centres[k][1]), 18);
                          r += tints[k][0] * a;
                          g += tints[k][1] * a;
                          b += tints[k][2] * a;
                      }
                      // Where discs overlap their tints add up, so each channel is capped at 1
                      // before conversion.
                      return fromRgb(std::fmin(r, 1.0), std::fmin(g, 1.0), std::fmin(b, 1.0));
                  }));
    }
    return TheoraFiles::Encode(spec, frames);
}

// The credits' clips, 128 x 96 at 12 frames a second, played one after another by the credits'
// playlist. A candle flame that flickers in the dark, 2 seconds.
TheoraFiles::Bytes candle()
{
    VideoSpec spec;
    spec.width = 128;
    spec.height = 96;
    spec.fpsNumerator = 12;
    spec.quality = 32;
    const int count = 24;
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i)
    {
        const double t = double(i) / count;
        // Every sine has a whole number of cycles (3, 7, 5 and, for the glow, 4) over t from 0 to
        // 1. So the flicker joins up at the clip's end.
        const double sway = 3 * std::sin(2 * kPi * t * 3) + 1.5 * std::sin(2 * kPi * t * 7);
        const double tall = 20 + 3 * std::sin(2 * kPi * t * 5);
        frames.push_back(paint(
            spec,
            [&](double x, double y)
            {
                // The glow around the flame, the candle below it.
                const double glow =
                    std::fmax(0.0, 1.0 - std::hypot(x - 64, y - 40) / (60 + 4 * std::sin(2 * kPi * t * 4)));
                double r = 0.05 + 0.45 * glow * glow, g = 0.04 + 0.30 * glow * glow,
                       b = 0.06 + 0.08 * glow * glow;
                // The candle: a column 17 pixels wide from row 53 down. The flame starts at row 52
                // just above it.
                if (std::fabs(x - 64) < 9 && y > 52)
                {
                    r = 0.90;
                    g = 0.86;
                    b = 0.74;
                }
                // The flame: a drop shape, pointed at its top, leaning with the sway.
                const double along = (52 - y) / tall;
                if (along > 0 && along < 1)
                {
                    const double centre = 64 + sway * along;
                    // The half width is 0 at both ends. It is widest near along 0.315, where the
                    // sine is 1 and half is 7 * 0.9055, about 6.3, then it narrows to the point.
                    const double half = 7 * std::sin(kPi * std::pow(along, 0.6)) * (1 - 0.3 * along);
                    const double a = inside(std::fabs(x - centre), half);
                    r = r * (1 - a) + 1.00 * a;
                    // Green falls toward the tip, so the flame is yellow at its base and orange at
                    // its point.
                    g = g * (1 - a) + (0.65 + 0.30 * (1 - along)) * a;
                    b = b * (1 - a) + 0.20 * (1 - along) * a;
                }
                return fromRgb(std::fmin(r, 1.0), std::fmin(g, 1.0), std::fmin(b, 1.0));
            }));
    }
    return TheoraFiles::Encode(spec, frames);
}

// The moon passing the attic's round window, 3 seconds.
TheoraFiles::Bytes moon()
{
    VideoSpec spec;
    spec.width = 128;
    spec.height = 96;
    spec.fpsNumerator = 12;
    spec.quality = 32;
    const int count = 36;
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i)
    {
        // Ends at t = 1: the moon goes from (30, 56) to (98, 56), rising to (64, 38) halfway
        // across.
        const double t = double(i) / (count - 1);
        const double mx = 30 + 68 * t;
        const double my = 56 - 18 * std::sin(kPi * t);
        frames.push_back(paint(spec,
                               [&](double x, double y)
                               {
                                   // The early return runs before the sky and moon are painted, so
                                   // the ring and the 4-pixel cross bars always cover the moon.
                                   // Outside 44 the wall gets the darker wood.
                                   const double d = std::hypot(x - 64, y - 48);
                                   // The wooden frame of the window and its cross bars.
                                   if (d > 44 || (d > 40 && d <= 44) || std::fabs(x - 64) < 2 ||
                                       std::fabs(y - 48) < 2)
                                       return d > 44 ? fromRgb(0.22, 0.15, 0.10) : fromRgb(0.35, 0.24, 0.16);
                                   // The sky is lighter blue at the top, with b going from 0.32 at
                                   // the top to 0.22 at the bottom.
                                   double r = 0.06, g = 0.08, b = 0.22 + 0.10 * (96 - y) / 96;
                                   // A few fixed stars.
                                   const double stars[4][2] = {{40, 30}, {86, 24}, {74, 70}, {50, 66}};
                                   for (const auto& star : stars)
                                       if (std::hypot(x - star[0], y - star[1]) < 1.2)
                                           r = g = b = 0.9;
                                   const double a = inside(std::hypot(x - mx, y - my), 11);
                                   r = r * (1 - a) + 0.96 * a;
                                   g = g * (1 - a) + 0.94 * a;
                                   b = b * (1 - a) + 0.80 * a;
                                   return fromRgb(r, g, b);
                               }));
    }
    return TheoraFiles::Encode(spec, frames);
}

} // namespace

int main(int argc, char** argv)
{
    // Usage errors exit with 2; failed writes exit with 1.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s SAMPLE_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    TheoraFiles::Bytes colour;
    TheoraFiles::Bytes alpha;
    // orb fills both streams at once, so it runs before the chain of writes.
    orb(colour, alpha);
    // && stops at the first failed write, and the files after it are not written. The splash goes
    // to the folder's root; the other files go under input/video.
    const bool ok =
        write(root + "/input/video/shapes.ogv", shapes()) && write(root + "/input/video/orb.ogv", colour) &&
        write(root + "/input/video/orb_alpha.ogv", alpha) && write(root + "/splash.ogv", splash()) &&
        write(root + "/input/video/credits_candle.ogv", candle()) &&
        write(root + "/input/video/credits_moon.ogv", moon());
    return ok ? 0 : 1;
}
