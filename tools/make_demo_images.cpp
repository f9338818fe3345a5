// Draws the demo game's pictures as 24-bit BMP files, so the repository
// carries no binary images.
// usage: velm_make_demo_images OUTDIR
//   day.bmp    640x480 background: sky, sun and hills
//   night.bmp  640x480 background: night sky, stars and moon
//   chara.bmp  a standing figure in mask form (image left, grey mask right;
//              black is opaque), for the image string ":a;chara.bmp"
//   mask.bmp   640x480 grey ramp for the mask wipe: the centre turns first
//   cursor0.bmp, cursor1.bmp  the click-wait and page-wait cursors: three
//              24x24 cells side by side on a magenta key colour (top-left
//              pixel), for ":l/3,160,2;cursorN.bmp"
//   title.bmp, titlebtn.bmp  the title screen with its start and quit
//              buttons, and the buttons' lit looks
//   star.bmp   a five-pointed star in four 32x32 cells that brighten and
//              fade, on the magenta key colour, for ":l/4,150,2;star.bmp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "le_bytes.h"

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Top-down pixels; written bottom-up as BMP rows are.
struct Picture {
  int width, height;
  std::vector<Rgb> pixels;
  Picture(int w, int h, Rgb fill = {0, 0, 0}) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  Rgb& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint8_t Byte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

using velm::fixtures::Put16;
using velm::fixtures::Put32;

// Through a temporary name, so a reader never sees half a file.
bool WriteBmp(const std::string& path, Picture& p) {
  const uint32_t stride = (uint32_t(p.width) * 3 + 3) / 4 * 4;
  const uint32_t imageSize = stride * uint32_t(p.height);
  std::string out;
  out += "BM";
  Put32(out, 54 + imageSize);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, uint32_t(p.width));
  Put32(out, uint32_t(p.height));
  Put16(out, 1);
  Put16(out, 24);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    const size_t rowStart = out.size();
    for (int x = 0; x < p.width; ++x) {
      const Rgb& c = p.at(x, y);
      out += char(Byte(c.b));
      out += char(Byte(c.g));
      out += char(Byte(c.r));
    }
    out.append(stride - (out.size() - rowStart), '\0');
  }
  const std::string temporary = path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    if (!file) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// A small fixed generator: the same stars on every machine.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  double Unit() { return double(Next() % 65536) / 65535.0; }
};

double Smooth(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

Picture Day() {
  Picture p(640, 480);
  const Rgb skyTop{40, 110, 210}, skyLow{170, 215, 250}, sun{255, 240, 170};
  const Rgb hillFar{90, 160, 90}, hillNear{50, 120, 50};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      Rgb c = Mix(skyTop, skyLow, y / 300.0);
      const double d = std::hypot(x - 480.0, y - 110.0);
      c = Mix(c, sun, 1 - Smooth(38, 42, d));
      c = Mix(c, Mix(c, sun, 0.35), 1 - Smooth(42, 110, d));
      const double far = 300 + 30 * std::sin(x / 90.0) + 12 * std::sin(x / 23.0 + 1);
      const double near = 360 + 40 * std::sin(x / 140.0 + 2) + 8 * std::sin(x / 31.0);
      if (y > far) c = Mix(hillFar, Mix(hillFar, Rgb{30, 80, 40}, 0.5), (y - far) / 200.0);
      if (y > near) c = Mix(hillNear, Rgb{30, 70, 30}, (y - near) / 150.0);
      p.at(x, y) = c;
    }
  }
  return p;
}

Picture Night() {
  Picture p(640, 480);
  const Rgb top{5, 8, 30}, low{40, 30, 80}, moon{240, 240, 215};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      Rgb c = Mix(top, low, y / 480.0);
      const double d = std::hypot(x - 150.0, y - 100.0);
      c = Mix(c, moon, 1 - Smooth(30, 33, d));
      // The shadow that makes it a crescent.
      if (std::hypot(x - 165.0, y - 92.0) < 28) c = Mix(c, Mix(top, low, y / 480.0), 0.92);
      c = Mix(c, Mix(c, moon, 0.25), 1 - Smooth(33, 90, d));
      p.at(x, y) = c;
    }
  }
  Lcg rng{20261221};
  for (int i = 0; i < 220; ++i) {
    const int x = int(rng.Next() % 640), y = int(rng.Next() % 380);
    const double bright = 0.4 + 0.6 * rng.Unit();
    p.at(x, y) = Mix(p.at(x, y), Rgb{255, 255, 235}, bright);
  }
  // A town's skyline along the bottom.
  for (int x = 0; x < 640; ++x) {
    const int block = x / 40;
    const int height = 40 + int((block * 37 + 11) % 7) * 14;
    for (int y = 480 - height; y < 480; ++y) {
      Rgb c{12, 12, 24};
      const bool window = (x % 40) > 6 && (x % 40) < 34 && (x % 8) < 4 && (y % 12) < 6 && y > 480 - height + 8;
      if (window && ((x / 8 + y / 12 + block) % 3 == 0)) c = {230, 200, 110};
      p.at(x, y) = c;
    }
  }
  return p;
}

// Coverage of the figure at one point: head, neck, body and arms.
bool InFigure(double x, double y) {
  auto inEllipse = [](double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
  };
  if (inEllipse(x, y, 120, 80, 48, 56)) return true;                      // head
  if (inEllipse(x, y, 120, 54, 56, 40) && y < 80) return true;            // hair
  if (x > 104 && x < 136 && y > 125 && y < 160) return true;              // neck
  const double half = 50 + (y - 150) * 0.28;                              // body widens downwards
  if (y >= 150 && y < 400 && std::fabs(x - 120) < half) return true;
  return false;
}

Rgb FigureColour(double x, double y) {
  const Rgb skin{250, 215, 190}, hair{90, 50, 40}, dress{200, 70, 110}, collar{250, 250, 250};
  if (y < 80 && std::hypot((x - 120) / 56, (y - 54) / 40) <= 1 && y < 62 + std::fabs(x - 120) * 0.3) return hair;
  if (y < 137) {
    // Eyes and mouth.
    if (std::hypot(x - 102, y - 86) < 5 || std::hypot(x - 138, y - 86) < 5) return {40, 30, 60};
    if (y > 108 && y < 112 && std::fabs(x - 120) < 10) return {190, 80, 90};
    return skin;
  }
  if (y < 160) return y > 150 && std::fabs(x - 120) < 40 ? collar : skin;
  const Rgb shade = Mix(dress, Rgb{120, 30, 70}, (y - 160) / 300.0);
  return std::fmod(y, 40) < 3 ? Mix(shade, collar, 0.3) : shade;
}

// The image half and, beside it, the mask: black where the figure is, white
// around it, grey at the edges (4x4 samples per pixel).
Picture Chara() {
  const int w = 240, h = 400;
  Picture p(2 * w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int inside = 0;
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double fx = x + (sx + 0.5) / 4, fy = y + (sy + 0.5) / 4;
          if (!InFigure(fx, fy)) continue;
          ++inside;
          const Rgb c = FigureColour(fx, fy);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      p.at(x, y) = inside ? Rgb{sum.r / inside, sum.g / inside, sum.b / inside} : Rgb{0, 0, 0};
      const double grey = 255.0 * (16 - inside) / 16;
      p.at(w + x, y) = {grey, grey, grey};
    }
  }
  return p;
}

Picture Mask() {
  Picture p(640, 480);
  const double corner = std::hypot(320.0, 240.0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // A ripple on the ramp, so the wipe's edge is not a plain circle.
      const double angle = std::atan2(y - 240.0, x - 320.0);
      const double v = std::hypot(x - 320.0, y - 240.0) / corner * 235 + 10 * std::sin(angle * 8) + 10;
      p.at(x, y) = {v, v, v};
    }
  }
  return p;
}

// Three cells of a small mark that bobs (click wait: a triangle pointing
// down; page wait: a diamond), drawn on the key colour.
Picture Cursor(bool page) {
  const int cell = 24;
  const Rgb key{255, 0, 255}, fill = page ? Rgb{255, 200, 80} : Rgb{255, 255, 255}, edge{40, 40, 80};
  Picture p(3 * cell, cell, key);
  for (int c = 0; c < 3; ++c) {
    const double cx = c * cell + 12.0, cy = 10.0 + 2.0 * c;
    for (int y = 0; y < cell; ++y) {
      for (int x = c * cell; x < (c + 1) * cell; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        // Inside with a one-pixel rim; no blending, so the key stays exact.
        auto inside = [&](double grow) {
          if (page) return std::fabs(dx) + std::fabs(dy) <= 7 + grow;
          return dy >= -5 - grow && dy <= 6 + grow && std::fabs(dx) <= (6 - dy) * 0.7 + grow;
        };
        if (inside(0)) {
          p.at(x, y) = fill;
        } else if (inside(1.2)) {
          p.at(x, y) = edge;
        }
      }
    }
  }
  return p;
}
// A star whose points reach 13 pixels out in the brightest cell; no
// blending, so the key colour stays exact.
Picture Star() {
  const int cell = 32;
  const Rgb key{255, 0, 255};
  Picture p(4 * cell, cell, key);
  for (int c = 0; c < 4; ++c) {
    const double outer = 9.0 + c, inner = outer * 0.45;
    const Rgb fill = Mix(Rgb{200, 170, 60}, Rgb{255, 250, 200}, c / 3.0);
    for (int y = 0; y < cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
        const double r = std::hypot(dx, dy);
        // The star's edge: between the inner and outer radius, by angle.
        const double a = std::atan2(dx, -dy) * 5 / (2 * M_PI);
        const double t = std::fabs(a - std::floor(a) - 0.5) * 2;
        if (r <= inner + (outer - inner) * t) p.at(c * cell + x, y) = fill;
      }
    }
  }
  return p;
}

Picture ClickCursor() { return Cursor(false); }
Picture PageCursor() { return Cursor(true); }


// The title screen's buttons: start (a triangle) and quit (a cross) on
// rounded plates, at kTitleButtons; the plain looks are part of
// title.bmp, the lit ones fill titlebtn.bmp one under the other.
constexpr int kTitleButtonW = 200, kTitleButtonH = 60;
constexpr int kTitleButtons[2][2] = {{40, 320}, {400, 320}};

void DrawTitleButton(Picture& p, int left, int top, int which, bool lit) {
  const Rgb plate = lit ? Rgb{255, 210, 110} : Rgb{70, 80, 140};
  const Rgb edge = lit ? Rgb{255, 250, 220} : Rgb{150, 160, 220};
  const Rgb mark = lit ? Rgb{90, 40, 10} : Rgb{230, 230, 250};
  for (int y = 0; y < kTitleButtonH; ++y) {
    for (int x = 0; x < kTitleButtonW; ++x) {
      const double dx = std::max({12.0 - x, x - (kTitleButtonW - 13.0), 0.0});
      const double dy = std::max({12.0 - y, y - (kTitleButtonH - 13.0), 0.0});
      const double d = std::hypot(dx, dy);
      if (d > 12) continue;
      Rgb c = d > 9 ? edge : plate;
      const double cx = x - kTitleButtonW / 2.0, cy = y - kTitleButtonH / 2.0;
      const bool onMark = which == 0 ? (cx > -14 && cx < 16 && std::abs(cy) < (16 - cx) * 0.55 && std::abs(cy) < 17)
                                     : (std::abs(std::abs(cx) - std::abs(cy)) < 4 && std::abs(cx) < 16);
      if (onMark) c = mark;
      p.at(left + x, top + y) = c;
    }
  }
}

Picture Title() {
  Picture p(640, 480);
  const Rgb top{20, 20, 60}, low{90, 60, 120};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) p.at(x, y) = Mix(top, low, y / 480.0);
  }
  Lcg lcg{7};
  for (int i = 0; i < 120; ++i) {
    const int x = int(lcg.Next() % 640), y = int(lcg.Next() % 280);
    p.at(x, y) = Mix(p.at(x, y), Rgb{255, 255, 230}, 0.4 + 0.6 * lcg.Unit());
  }
  for (int b = 0; b < 2; ++b) DrawTitleButton(p, kTitleButtons[b][0], kTitleButtons[b][1], b, false);
  return p;
}

Picture TitleButtons() {
  Picture p(kTitleButtonW, 2 * kTitleButtonH);
  // The lit looks cover the plain ones: the corners show the title behind.
  const Picture title = Title();
  for (int b = 0; b < 2; ++b) {
    for (int y = 0; y < kTitleButtonH; ++y) {
      for (int x = 0; x < kTitleButtonW; ++x) {
        p.at(x, b * kTitleButtonH + y) =
            title.pixels[size_t(kTitleButtons[b][1] + y) * 640 + size_t(kTitleButtons[b][0] + x)];
      }
    }
  }
  for (int b = 0; b < 2; ++b) {
    Picture lit(640, 480);
    for (int y = 0; y < kTitleButtonH; ++y) {
      for (int x = 0; x < kTitleButtonW; ++x) lit.at(x, y) = p.at(x, b * kTitleButtonH + y);
    }
    DrawTitleButton(lit, 0, 0, b, true);
    for (int y = 0; y < kTitleButtonH; ++y) {
      for (int x = 0; x < kTitleButtonW; ++x) p.at(x, b * kTitleButtonH + y) = lit.at(x, y);
    }
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velm_make_demo_images OUTDIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  struct Item {
    const char* name;
    Picture (*draw)();
  };
  for (const Item& item : {Item{"day.bmp", Day}, Item{"night.bmp", Night}, Item{"chara.bmp", Chara},
                           Item{"mask.bmp", Mask}, Item{"cursor0.bmp", ClickCursor},
                           Item{"cursor1.bmp", PageCursor}, Item{"star.bmp", Star}, Item{"title.bmp", Title},
                           Item{"titlebtn.bmp", TitleButtons}}) {
    Picture p = item.draw();
    const std::string path = dir + "/" + item.name;
    if (!WriteBmp(path, p)) {
      std::fprintf(stderr, "velm_make_demo_images: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
