// Helpers of the picture reader tests: painted sources, files that other programs make
// from them, the area-averaged reference a thumbnail is measured against, and hand-made
// bytes decoded to rows of named colours.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pictures/picture_reader.h"
#include "test_support.h"

namespace orvanex::test_pictures {

namespace fs = std::filesystem;

inline constexpr int kW = 317, kH = 211;

struct Rgb {
    uint8_t r, g, b;
};

// The source pictures, each with no more colours than the files made from it may hold.
inline Rgb paint(const std::string& kind, int x, int y) {
    if (kind == "smooth")
        return {uint8_t(x * 255 / (kW - 1)), uint8_t(y * 255 / (kH - 1)),
                uint8_t((x + y) * 255 / (kW + kH - 2))};
    if (kind == "grey") {
        const auto v = uint8_t(40 + (x + y) * 180 / (kW + kH - 2));
        return {v, v, v};
    }
    // Blocks of a few colours, apart by less than the full range so that the edges the
    // reduction blurs weigh as a real photograph's would.
    int index = 0, levels = 0;
    if (kind == "two") index = (x / 106 + y / 106) % 2, levels = 2;
    if (kind == "eight") index = x / 80 + 4 * (y / 106), levels = 8;
    if (kind == "sixteen") index = x / 80 + 4 * (y / 53), levels = 16;
    return {uint8_t(60 + index * 120 / (levels - 1)), uint8_t(150 - index * 5),
            uint8_t(index % 2 ? 170 : 90)};
}

inline void writePnm(const fs::path& path, const std::string& kind, bool grey) {
    std::string text = std::string(grey ? "P5" : "P6") + "\n" + std::to_string(kW) + " " +
                       std::to_string(kH) + "\n255\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgb c = paint(kind, x, y);
            bytes.push_back(c.r);
            if (!grey) {
                bytes.push_back(c.g);
                bytes.push_back(c.b);
            }
        }
    test::writeFile(path, bytes);
}

// A painted source of srcW × srcH reduced to w × h by exact area averaging: the reference
// the thumbnail is measured against.
using Painter = std::function<Rgb(int x, int y)>;
inline std::vector<double> referenceDownscale(const Painter& paintAt, int srcW, int srcH, int w,
                                              int h) {
    std::vector<double> out(size_t(w) * h * 3, 0.0);
    const double sx = double(srcW) / w, sy = double(srcH) / h;
    for (int ty = 0; ty < h; ++ty)
        for (int tx = 0; tx < w; ++tx) {
            double sum[3] = {0, 0, 0}, area = 0;
            for (int y = int(ty * sy); y < std::min(srcH, int(std::ceil((ty + 1) * sy))); ++y) {
                const double wy =
                    std::min<double>(y + 1, (ty + 1) * sy) - std::max<double>(y, ty * sy);
                for (int x = int(tx * sx); x < std::min(srcW, int(std::ceil((tx + 1) * sx))); ++x) {
                    const double wx =
                        std::min<double>(x + 1, (tx + 1) * sx) - std::max<double>(x, tx * sx);
                    const Rgb c = paintAt(x, y);
                    sum[0] += wx * wy * c.r;
                    sum[1] += wx * wy * c.g;
                    sum[2] += wx * wy * c.b;
                    area += wx * wy;
                }
            }
            for (int ch = 0; ch < 3; ++ch) out[(size_t(ty) * w + tx) * 3 + ch] = sum[ch] / area;
        }
    return out;
}

// One of the kW × kH sources of paint() reduced to w × h.
inline std::vector<double> referenceDownscale(const std::string& kind, int w, int h) {
    return referenceDownscale([&kind](int x, int y) { return paint(kind, x, y); }, kW, kH, w, h);
}

inline double psnr(const ThumbnailImage& image, const std::vector<double>& reference) {
    double squares = 0;
    const size_t n = reference.size();
    for (size_t i = 0; i < n; ++i) {
        const double d = image.pixels()[i] - reference[i];
        squares += d * d;
    }
    const double mse = squares / double(n);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

inline std::string imageMagick() {
    // The real program, not a wrapper of the same name that may come first on PATH.
    return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

struct ToolFixture {
    const char* name;  // also the file name, its extension choosing the reader
    const char* source;
    std::vector<std::string> command;  // "{}" stands for the source file
    PictureFormat format;
    int depth;
    int16_t variant;
};

class ToolMadeFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        for (const char* kind : {"smooth", "two", "eight", "sixteen", "grey"}) {
            writePnm(dir_->path() / (std::string(kind) + ".ppm"), kind, false);
        }
        writePnm(dir_->path() / "grey.pgm", "grey", true);
    }
    static void TearDownTestSuite() { delete dir_; }

    // Runs the tool and keeps what it wrote on its standard output (or into "out").
    static fs::path make(const ToolFixture& f) {
        const fs::path source = dir_->path() / f.source;
        const fs::path target = dir_->path() / f.name;
        std::vector<std::string> args;
        bool toFile = false;
        for (const std::string& a : f.command) {
            if (a == "{}") {
                args.push_back(source.string());
            } else if (a.rfind("OUT:", 0) == 0) {
                args.push_back(a.substr(4) + target.string());
                toFile = true;
            } else {
                args.push_back(a == "convert" ? imageMagick() : a);
            }
        }
        const test::ProgramRun run = test::runProgram(args, dir_->path());
        EXPECT_EQ(run.status, 0) << f.name << ": " << run.err;
        if (!toFile) test::writeFile(target, std::vector<uint8_t>(run.out.begin(), run.out.end()));
        return target;
    }

    static inline test::TempDir* dir_ = nullptr;
};

struct Decoded {
    int16_t error;
    std::vector<std::string> rows;  // per pixel: '.' black, 'R', 'G', 'B', 'W', '?' other
};

inline Decoded decodeBytes(const char* name, const std::vector<uint8_t>& bytes) {
    auto reader = createReader(name);
    reader->useBytes(bytes);
    const auto image = reader->readPicture(0);  // no bound: the pixels as they are
    Decoded d{reader->error(), {}};
    if (!image || d.error != kPictureOk) return d;
    const ThumbnailHeader h = image->header();
    for (int y = 0; y < h.thumbHeight; ++y) {
        std::string row;
        for (int x = 0; x < h.thumbWidth; ++x) {
            const uint8_t* p = image->pixels() + 3 * (y * h.thumbWidth + x);
            const std::map<std::array<int, 3>, char> names = {{{0, 0, 0}, '.'},
                                                              {{255, 0, 0}, 'R'},
                                                              {{0, 255, 0}, 'G'},
                                                              {{0, 0, 255}, 'B'},
                                                              {{255, 255, 255}, 'W'}};
            const auto it = names.find({p[0], p[1], p[2]});
            row += it == names.end() ? '?' : it->second;
        }
        d.rows.push_back(row);
    }
    return d;
}

using Rows = std::vector<std::string>;

}  // namespace orvanex::test_pictures
