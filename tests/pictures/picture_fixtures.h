// Pictures painted by the tests, the files independent tools make of them, and the
// measure of a thumbnail against the painted picture reduced by exact area averaging.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pictures/picture_reader.h"
#include "test_support.h"

namespace orvanex::pictest {

namespace fs = std::filesystem;

constexpr int kW = 317, kH = 211;

struct Rgb {
    uint8_t r, g, b;
};

// The source pictures, each with no more colours than the files made from it may hold.
inline Rgb paint(const std::string& kind, int x, int y) {
    if (kind == "smooth")
        return {uint8_t(x * 255 / (kW - 1)), uint8_t(y * 255 / (kH - 1)),
                uint8_t((x + y) * 255 / (kW + kH - 2))};
    if (kind == "bw") {  // for the bilevel formats: black and white squares
        const auto v = uint8_t((x / 106 + y / 106) % 2 ? 255 : 0);
        return {v, v, v};
    }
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

// A binary PPM, or a PGM of the red channel when `grey`; samples of two bytes when
// `wide` (a maximum of 65535, each 8-bit value v written as v × 256 + 128, so that no
// tool can store it in 8 bits without loss).
inline void writePnm(const fs::path& path, const std::string& kind, bool grey, bool wide = false) {
    std::string text = std::string(grey ? "P5" : "P6") + "\n" + std::to_string(kW) + " " +
                       std::to_string(kH) + (wide ? "\n65535\n" : "\n255\n");
    std::vector<uint8_t> bytes(text.begin(), text.end());
    auto put = [&](uint8_t v) {
        bytes.push_back(v);
        if (wide) bytes.push_back(0x80);
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgb c = paint(kind, x, y);
            put(c.r);
            if (!grey) {
                put(c.g);
                put(c.b);
            }
        }
    test::writeFile(path, bytes);
}

// A plain PBM of a black-and-white kind (1 is black).
inline void writePbm(const fs::path& path, const std::string& kind) {
    std::string text = "P1\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n";
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) text += paint(kind, x, y).r ? "0 " : "1 ";
        text += "\n";
    }
    test::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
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
    int resolution = -1;  // both directions, in dots per inch; -1: not checked
};

// A suite over one folder of painted sources (every kind as PPM; grey also as PGM of
// 8 and 16 bits, "grey.pgm" and "grey.wide.pgm"; "bw" as PBM) and the files the tools make of them.
// `Suite` gives each suite a folder of its own.
template <typename Suite>
class ToolMadeFolder : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        for (const char* kind : {"smooth", "two", "eight", "sixteen", "grey", "bw"}) {
            writePnm(dir_->path() / (std::string(kind) + ".ppm"), kind, false);
        }
        writePnm(dir_->path() / "grey.pgm", "grey", true);
        writePnm(dir_->path() / "grey.wide.pgm", "grey", true, true);
        writePbm(dir_->path() / "bw.pbm", "bw");
    }
    static void TearDownTestSuite() { delete dir_; }

    // Runs the tool and keeps what it wrote on its standard output (or into "out").
    static fs::path make(const ToolFixture& f) { return make(f.name, f.source, f.command); }
    static fs::path make(const std::string& name, const std::string& sourceName,
                         const std::vector<std::string>& command) {
        const fs::path source = dir_->path() / sourceName;
        const fs::path target = dir_->path() / name;
        std::vector<std::string> args;
        bool toFile = false;
        for (const std::string& a : command) {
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
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        if (!toFile) test::writeFile(target, std::vector<uint8_t>(run.out.begin(), run.out.end()));
        return target;
    }

    static inline test::TempDir* dir_ = nullptr;
};

// The kind of picture a source file holds: its name up to the first ".".
inline std::string sourceKind(const std::string& source) {
    return source.substr(0, source.find('.'));
}

// The file gives the fixture's format, its picture's size and depth, and a thumbnail close
// to the source reduced by area, at the default size and at a larger one that leaves
// work to the second stage.
inline void expectFaithfulReading(const fs::path& file, const ToolFixture& f) {
    EXPECT_EQ(formatFromExtension(file.filename().string()), f.format);
    for (const int32_t maximum : {48, 128}) {
        auto reader = createReader(file);
        ASSERT_TRUE(reader);
        const auto image = reader->readPicture(maximum);
        ASSERT_TRUE(image);
        ASSERT_EQ(reader->error(), kPictureOk);
        EXPECT_EQ(reader->width(), kW);
        EXPECT_EQ(reader->height(), kH);
        EXPECT_EQ(reader->depth(), f.depth);
        EXPECT_EQ(reader->variant(), f.variant);
        if (f.resolution >= 0) {
            EXPECT_EQ(reader->horizontalResolution(), f.resolution);
            EXPECT_EQ(reader->verticalResolution(), f.resolution);
        }
        const ThumbnailHeader h = image->header();
        EXPECT_EQ(h.width, kW);
        EXPECT_EQ(h.thumbWidth, maximum);
        const double quality =
            psnr(*image, referenceDownscale(sourceKind(f.source), h.thumbWidth, h.thumbHeight));
        EXPECT_GE(quality, 30.0) << "at " << maximum;
    }
}

// Hand-made bytes read whole, each pixel named.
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
    const std::map<std::array<int, 3>, char> names = {{{0, 0, 0}, '.'},
                                                      {{255, 0, 0}, 'R'},
                                                      {{0, 255, 0}, 'G'},
                                                      {{0, 0, 255}, 'B'},
                                                      {{255, 255, 255}, 'W'}};
    for (int y = 0; y < h.thumbHeight; ++y) {
        std::string row;
        for (int x = 0; x < h.thumbWidth; ++x) {
            const uint8_t* p = image->pixels() + 3 * (y * h.thumbWidth + x);
            const auto it = names.find({p[0], p[1], p[2]});
            row += it == names.end() ? '?' : it->second;
        }
        d.rows.push_back(row);
    }
    return d;
}

using Rows = std::vector<std::string>;

}  // namespace orvanex::pictest
