// Glyphs, preview and the localization library's sheets.
#include "sheets.h"

#include <algorithm>
#include <cmath>

#include "objects.h"
#include "palette.h"
#include "render3d.h"

namespace art {

namespace {

// Paints the program's text, logo and animation sheets and turns them into indexed bitmaps. Text
// goes through Measure, FitSize and DrawText, which must agree on padding for layouts to hold;
// shapes are drawn pixel by pixel, and balls, hand and globe come from RenderScene. Animated
// sheets draw each frame into a picture of its own and paste it into a grid, left to right and
// then down. Pixels left unpainted are transparent, and Quantize receives the key colour for them.
// MakeLocalizedSheets gathers the localized sheets, while the glyph and preview sheets are made
// separately.
constexpr Rgb kKey{255, 0, 255};

Vec3 Rgb255(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// ---- The frame-rate glyphs ------------------------------------------------------

// 5 x 7 letters, '#' lit.
const char* const kGlyphs[40][7] = {
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},  // 0
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},  // 9
    {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"},  // A
    {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "},
    {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "},
    {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "},
    {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"},
    {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "},
    {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"},
    {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"},
    {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "},
    {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"},
    {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"},
    {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"},
    {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"},
    {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "},
    {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "},
    {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"},
    {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"},
    {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "},
    {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "},
    {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "},
    {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "},
    {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "},
    {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"},
    {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "},
    {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"},  // Z
    {"#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####"},  // any other: a box
    {"     ", "     ", "     ", "  ## ", "  ## ", "   # ", "  #  "},  // comma
    {"     ", "     ", "     ", "     ", "     ", "     ", "     "},  // space
    {"     ", "  ## ", "  ## ", "     ", "  ## ", "  ## ", "     "},  // colon
};

// ---- Text ----------------------------------------------------------------------------

struct TextStyle {
  Vec3 top{1, 1, 1}, bottom{1, 1, 1};  // fill, graded from the ink's top to its bottom
  Vec3 outline{0.04f, 0.04f, 0.05f};
  // The radius also sets the padding around the text, so a thicker outline makes the box larger.
  float outlineRadius = 1.0f;
  int shadowX = 0, shadowY = 0;
  Vec3 shadow{0, 0, 0};
  // The default lies so far to the left that no pixel comes within `shineWidth` of the band, which
  // means no shine.
  float shineX = -1e6f;  // a slanted band of light across the fill, at this column of the text box
  // Distance from the band's middle to where it has faded out, so the whole band is twice as wide.
  float shineWidth = 14.0f;
};

struct TextBox {
  int width, height;
};

TextBox Measure(const Font& font, const std::string& text, int size, const TextStyle& style) {
  const int pad = int(std::ceil(style.outlineRadius)) + 1;
  const Coverage c = font.Render(text, size, pad);
  return {c.width + std::abs(style.shadowX), c.height + std::abs(style.shadowY)};
}

// Draws text with its box's top-left at (x, y); returns the box.
TextBox DrawText(Picture& picture, const Font& font, const std::string& text, int size, int x, int y,
                 const TextStyle& style) {
  const int pad = int(std::ceil(style.outlineRadius)) + 1;
  const Coverage fill = font.Render(text, size, pad);
  const Coverage outline = style.outlineRadius > 0 ? Dilate(fill, style.outlineRadius) : fill;
  // The rows that hold visible ink, ignoring faint coverage up to 0.1. The gradient spans these
  // rows rather than the padded box, so the letters show both end colours in full.
  int inkTop = fill.height, inkBottom = 0;
  for (int j = 0; j < fill.height; ++j)
    for (int i = 0; i < fill.width; ++i)
      if (fill.At(i, j) > 0.1f) {
        inkTop = std::min(inkTop, j);
        inkBottom = std::max(inkBottom, j);
      }
  // Shadow, outline and fill are blended in this order, each over the one before. The shadow uses
  // the outline's mask, so it is as thick as the outlined letters.
  if (style.shadowX || style.shadowY)
    for (int j = 0; j < outline.height; ++j)
      for (int i = 0; i < outline.width; ++i)
        picture.Blend(x + i + style.shadowX, y + j + style.shadowY, style.shadow, outline.At(i, j));
  if (style.outlineRadius > 0)
    for (int j = 0; j < outline.height; ++j)
      for (int i = 0; i < outline.width; ++i) picture.Blend(x + i, y + j, style.outline, outline.At(i, j));
  for (int j = 0; j < fill.height; ++j) {
    // Text with no ink, or with a single row of it, takes the top colour; this also avoids
    // dividing by zero. With ink from row 8 to row 48, row 28 gets an even mix.
    const float t = inkBottom > inkTop ? Clamp01(float(j - inkTop) / float(inkBottom - inkTop)) : 0.0f;
    const Vec3 c = Mix(style.top, style.bottom, t);
    for (int i = 0; i < fill.width; ++i) {
      // The band leans: its middle moves one column to the left for every two rows down. The light
      // is strongest there, 90 % of the way to white, and falls off evenly to nothing at
      // `shineWidth`.
      const float off = std::fabs(float(i) - style.shineX + 0.5f * float(j - inkTop));
      const Vec3 lit = off < style.shineWidth ? Mix(c, Vec3{1, 1, 1}, 0.9f * (1.0f - off / style.shineWidth)) : c;
      picture.Blend(x + i, y + j, lit, fill.At(i, j));
    }
  }
  return {fill.width + std::abs(style.shadowX), fill.height + std::abs(style.shadowY)};
}

// Draws text centred on column cx with its box's top at y.
TextBox DrawCentred(Picture& picture, const Font& font, const std::string& text, int size, int cx, int y,
                    const TextStyle& style) {
  const TextBox box = Measure(font, text, size, style);
  return DrawText(picture, font, text, size, cx - box.width / 2, y, style);
}

// The largest size up to `size` at which the text fits `width`.
int FitSize(const Font& font, const std::string& text, int size, int width, const TextStyle& style) {
  while (size > 8 && Measure(font, text, size, style).width > width) --size;
  // The search stops at size 8 even if the text is still too wide, so callers can get text that
  // overruns `width`. A starting size of 8 or less comes back unchanged.
  return size;
}

// A rounded panel with a border, graded from top to bottom colour.
void DrawPanel(Picture& picture, int x, int y, int w, int h, int radius, Vec3 top, Vec3 bottom, Vec3 border,
               float borderWidth) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // Distance outside the rounded rectangle (negative inside).
      const float px = float(i) + 0.5f, py = float(j) + 0.5f;
      // qx and qy measure how far the pixel lies beyond the centres of the corner arcs, and are
      // zero in between. In the 300-wide panel with radius 12, the leftmost pixel at mid-height
      // has qx = 11.5, so d = -0.5.
      const float qx = std::max(std::fabs(px - w / 2.0f) - (w / 2.0f - radius), 0.0f);
      const float qy = std::max(std::fabs(py - h / 2.0f) - (h / 2.0f - radius), 0.0f);
      // Deep inside the panel d never falls below -radius, so `borderWidth` has to stay at or
      // below the radius for the fill to show at all.
      const float d = std::sqrt(qx * qx + qy * qy) - float(radius);
      if (d > 0) continue;
      // The lower bound of 1 keeps a panel one row high from dividing by zero.
      const Vec3 fill = Mix(top, bottom, float(j) / float(std::max(1, h - 1)));
      picture.Set(x + i, y + j, -d < borderWidth ? border : fill);
    }
}

// ---- The kaleidoscope rosette of the brand -------------------------------------------------

Vec3 Hue(float h) {
  // Any hue is wrapped into 0..1, so callers may add shifts freely. 0 is red, 1/3 green and 2/3
  // blue, all at full saturation.
  h = h - std::floor(h);
  const float r = Clamp01(std::fabs(h * 6 - 3) - 1);
  const float g = Clamp01(2 - std::fabs(h * 6 - 2));
  const float b = Clamp01(2 - std::fabs(h * 6 - 4));
  return {r, g, b};
}

// Draws a twelve-fold rosette of radius `radius` centred at (cx, cy),
// turned by `turn` (in twelfths of a circle) and bloomed by `bloom` (0..1).
void DrawRosette(Picture& picture, float cx, float cy, float radius, float turn, float bloom, float hueShift) {
  const int samples = 4;
  // The box around the circle, one pixel larger on each side, so that partly covered rim pixels
  // are tested too.
  const int x0 = int(cx - radius - 1), x1 = int(cx + radius + 1);
  const int y0 = int(cy - radius - 1), y1 = int(cy + radius + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      Vec3 sum;
      int hits = 0;
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          const float px = float(x) + (float(sx) + 0.5f) / samples - cx;
          const float py = float(y) + (float(sy) + 0.5f) / samples - cy;
          const float r = std::sqrt(px * px + py * py) / radius;
          if (r > 1.0f) continue;
          // The angle is counted in twelfths of a circle and only its fraction is kept, so the
          // twelve petals share one calculation. A turn of exactly 1 therefore looks the same as
          // no turn.
          float a = std::atan2(py, px) / (2 * kPi) * 12.0f + turn;
          a = a - std::floor(a);
          const float fold = std::fabs(a - 0.5f) * 2.0f;  // 0 at a petal's middle, 1 at its edge
          // Outer petals, inner star, centre jewel.
          const float petal = 0.55f + 0.45f * bloom - 0.35f * fold * fold;
          // Reach of the star as a share of the radius. In full bloom it runs from 0.5 at a
          // petal's middle to 0.2 at its edge, while the petal runs from 1.0 to 0.65. The star
          // stays inside the petal, which the order of the tests below relies on.
          const float star = 0.5f * (0.4f + 0.6f * bloom) * (1.0f - 0.6f * fold);
          Vec3 c;
          if (r < 0.16f) {
            c = Mix(Rgb255(255, 250, 220), Rgb255(255, 210, 80), r / 0.16f);
          } else if (r < star) {
            c = Mix(Hue(0.12f + hueShift), Hue(0.02f + hueShift), r / star) * (0.85f + 0.15f * (1 - fold));
          } else if (r < petal) {
            // Runs from 0 at the star's rim to 1 at the petal's; the lower bound keeps a very thin
            // petal from dividing by almost nothing.
            const float t = (r - star) / std::max(0.01f, petal - star);
            c = Mix(Hue(0.55f + hueShift + 0.1f * fold), Hue(0.78f + hueShift), t) * (1.0f - 0.35f * fold);
          } else if (r > 0.9f && fold < 0.3f) {
            c = Hue(0.33f + hueShift) * 0.9f;  // dots between the petals' tips
          } else {
            continue;
          }
          sum += c;
          ++hits;
        }
      // At least 8 of the 16 samples must hit, which also rules out a division by zero. The edge
      // stays hard: a pixel is painted in full or left alone.
      if (hits * 2 >= samples * samples) picture.Set(x, y, sum / float(hits));
    }
}

// ---- Sheets ----------------------------------------------------------------------------

const TextStyle kTitleStyle{Rgb255(255, 236, 90), Rgb255(255, 120, 20), Rgb255(70, 20, 5), 2.5f, 3, 3,
                            Rgb255(20, 10, 30)};
// With both shadow offsets at zero DrawText skips the shadow pass, so the empty shadow colour is
// never used.
const TextStyle kLightOnDark{Rgb255(250, 250, 255), Rgb255(215, 225, 240), Rgb255(8, 8, 12), 1.0f, 0, 0, {}};

// Composes the title from back to front: dots first, then the word, then the ball, so the letters
// cover any dots that run behind them.
LocalizedSheet Title115(const Fonts& fonts) {
  const std::string text = "Ricochet";
  const TextBox box = Measure(*fonts.bold, text, 60, kTitleStyle);
  // The word, and a ball that has just bounced off its last letter, with
  // the dotted path it came along.
  const int ballRadius = 13, extra = 2 * ballRadius + 14;
  // The word gets a margin of 2 pixels on each side, and `extra` adds 40 columns on the right for
  // the ball.
  Picture p(box.width + 4 + extra, box.height + 4);
  // The ball's centre is placed so that 3 pixels stay free to its right and above it.
  const float bx = float(box.width + 4 + extra - ballRadius - 3), by = float(ballRadius + 3);
  // The path: down from above the "o" onto the top of the "t", and off it
  // again up to the ball; dots grow towards the ball.
  const float hitX = float(box.width) - 24.0f, hitY = float(box.height) * 0.28f;
  const float startX = float(box.width) * 0.45f, startY = 4.0f;
  const int dots = 12;
  for (int k = 0; k < dots; ++k) {
    const float t = float(k) / float(dots);
    float x, y;
    // Both halves move evenly in x. In the first, y follows u squared, so the fall speeds up; in
    // the second, 2u - u squared makes the rise slow down. Dot 6 has t = 0.5 and lands exactly on
    // the bounce point.
    if (t < 0.5f) {
      const float u = t * 2.0f;
      x = startX + (hitX - startX) * u;
      y = startY + (hitY - startY) * u * u;
    } else {
      const float u = (t - 0.5f) * 2.0f;
      x = hitX + (bx - hitX) * u;
      y = hitY - (hitY - by) * (2 * u - u * u);
    }
    // t ends at 11/12, so the last dot has a radius of about 2.7 and stops short of the ball's
    // centre.
    const float r = 1.5f + 1.3f * t;
    for (int j = int(y - r - 1); j <= int(y + r + 1); ++j)
      for (int i = int(x - r - 1); i <= int(x + r + 1); ++i)
        if ((float(i) + 0.5f - x) * (float(i) + 0.5f - x) + (float(j) + 0.5f - y) * (float(j) + 0.5f - y) <= r * r)
          p.Set(i, j, Mix(Rgb255(150, 110, 50), Rgb255(255, 225, 130), t));
  }
  DrawText(p, *fonts.bold, text, 60, 2, 2, kTitleStyle);
  const Model ball = MakeBeachBallModel();
  // The camera looks level, and one model unit covers `ballRadius` pixels. The render has the size
  // of the whole picture and the ball is placed by the camera's centre, so it can be pasted at (0,
  // 0).
  Camera camera{0.0f, float(ballRadius), {0, 0, 0}, bx, by};
  const Picture rendered = RenderScene({{&ball, RotateZ(0.5f) * RotateX(Radians(30)), {0, 0, 0}, 1.0f}}, p.width(),
                                       p.height(), camera, {4, 0.45f, 0.3f});
  p.Paste(rendered, 0, 0);
  return {115, "title.bmp", 1, 1, Quantize(p, kKey)};
}

// Draws the panel, the struck-out camera on its left and the message on its right, each text line
// shrunk on its own if it is too wide.
LocalizedSheet NoCamera136(const Fonts& fonts) {
  const int w = 300, h = 112;
  Picture p(w, h);
  DrawPanel(p, 0, 0, w, h, 12, Rgb255(30, 40, 90), Rgb255(12, 16, 45), Rgb255(140, 170, 240), 2.0f);
  // A small camera with a slash through it.
  const int cx = 38, cy = h / 2;
  p.Fill(cx - 20, cy - 12, 28, 24, Rgb255(200, 210, 230));
  // The lens is a wedge that widens away from the body: its half-height goes from 4 in the first
  // column to 9 in the last. It starts at cx + 8, right after the body's last column.
  for (int j = -10; j <= 10; ++j)
    for (int i = 0; i < 12; ++i)
      if (std::abs(j) <= 4 + i / 2) p.Set(cx + 8 + i, cy + j, Rgb255(200, 210, 230));
  // The slash rises from lower left to upper right, 5 pixels wide in each row, and is drawn last
  // so that it crosses the camera.
  for (int k = -22; k <= 22; ++k)
    for (int t = -2; t <= 2; ++t) p.Set(cx + k + t, cy - k, Rgb255(230, 50, 50));
  const TextStyle head{Rgb255(255, 230, 90), Rgb255(255, 190, 40), Rgb255(8, 8, 20), 1.0f, 0, 0, {}};
  const int tx = 66, tw = w - tx - 10;
  int y = 14;
  int size = FitSize(*fonts.bold, "No camera found", 22, tw, head);
  // Each DrawText returns its box height, which moves y on to the next line. A longer headline
  // that had to shrink therefore pulls the lines below it up.
  y += DrawText(p, *fonts.bold, "No camera found", size, tx, y, head).height + 2;
  for (const char* line : {"Connect a camera to play.", "Ricochet starts using it", "as soon as it appears."}) {
    size = FitSize(*fonts.regular, line, 15, tw, kLightOnDark);
    y += DrawText(p, *fonts.regular, line, size, tx, y, kLightOnDark).height - 2;
  }
  return {136, "no_camera.bmp", 1, 1, Quantize(p, kKey)};
}

LocalizedSheet Corner112() {
  // Sixteen frames of the rosette in a 4 x 4 grid, each drawn in its own picture before it is
  // pasted.
  const int fw = 56, fh = 56;
  Picture p(fw * 4, fh * 4);
  for (int f = 0; f < 16; ++f) {
    // Grows in, turns a sixth of a circle, shrinks away.
    const float grow = f < 4 ? float(f + 1) / 4.0f : f >= 12 ? float(16 - f) / 4.0f : 1.0f;
    // Half a sine wave: the bloom is 0.5 in the first and last frames and close to 1 in the
    // middle.
    const float bloom = 0.5f + 0.5f * std::sin(float(f) / 15.0f * kPi);
    Picture frame(fw, fh);
    // The radius goes from about 13 pixels in frame 0 to 26 at full size, 2 short of the frame's
    // edge. The turn is in twelfths, so frame 15 has gone 1.875 of them.
    DrawRosette(frame, fw / 2.0f, fh / 2.0f, (fw / 2.0f - 2) * (0.35f + 0.65f * grow), float(f) / 8.0f, bloom,
                float(f) / 32.0f);
    // Frame 6 goes to column 2, row 1, that is to pixel (112, 56).
    p.Paste(frame, (f % 4) * fw, (f / 4) * fh);
  }
  return {112, "corner_animation.bmp", 4, 4, Quantize(p, kKey)};
}

LocalizedSheet Notice137(const Fonts& fonts) {
  const int fw = 260, fh = 64;
  Picture p(fw * 4, fh * 4);
  const std::string text = "Move to play!";
  // Size of the words per frame: they pop up, overshoot to 1.08, settle, hold and shrink away.
  // There must be one entry for each of the sixteen frames.
  const float scales[16] = {0.35f, 0.55f, 0.8f, 1.08f, 1.0f, 1.0f, 1.0f,  1.0f,
                            1.0f,  1.0f,  1.0f, 1.0f,  1.0f, 0.8f, 0.55f, 0.35f};
  for (int f = 0; f < 16; ++f) {
    // The style is built anew for each frame, so the shine falls back to its invisible default
    // outside frames 4 to 11. Within them it moves 32 columns a frame, from 12 to 236.
    TextStyle style{Rgb255(140, 255, 150), Rgb255(40, 200, 90), Rgb255(5, 40, 15), 2.0f, 2, 2, Rgb255(0, 0, 0)};
    // While the words are held, a glint runs across them.
    if (f >= 4 && f < 12) style.shineX = 12.0f + float(f - 4) * 32.0f;
    int size = int(std::lround(40 * scales[f]));
    // A scale of 1.08 asks for size 43, but the text is held to 4 pixels less than the frame's
    // width, so a wide font flattens the overshoot instead of being cut off.
    size = FitSize(*fonts.bold, text, size, fw - 4, style);
    Picture frame(fw, fh);
    const TextBox box = Measure(*fonts.bold, text, size, style);
    // The box is measured at the final size, so the words grow and shrink about the middle of the
    // frame.
    DrawText(frame, *fonts.bold, text, size, (fw - box.width) / 2, (fh - box.height) / 2, style);
    p.Paste(frame, (f % 4) * fw, (f / 4) * fh);
  }
  return {137, "video_notice.bmp", 4, 4, Quantize(p, kKey)};
}

LocalizedSheet CornerLogo140(const Fonts& fonts) {
  const TextStyle style{Rgb255(235, 240, 255), Rgb255(170, 185, 220), Rgb255(6, 6, 10), 1.0f, 0, 0, {}};
  const TextBox top = Measure(*fonts.bold, "Halvard", 17, style);
  const TextBox bottom = Measure(*fonts.regular, "Kaleido", 15, style);
  const int icon = 34;
  // The picture is sized from the measured text: icon, a gap of 6, the wider of the two lines and
  // 2 spare columns.
  const int w = icon + 6 + std::max(top.width, bottom.width) + 2;
  // The lines overlap by 6 rows, since their boxes include empty padding. The same 6 must be used
  // where the second line is drawn; the 2 added here stay free below it.
  const int h = std::max(icon + 4, top.height + bottom.height - 6 + 2);
  Picture p(w, h);
  // The rosette is 17 pixels in radius about column 19, so it ends at column 36 and the text
  // begins clear of it at 40.
  DrawRosette(p, icon / 2.0f + 2, h / 2.0f, icon / 2.0f, 0.0f, 1.0f, 0.0f);
  DrawText(p, *fonts.bold, "Halvard", 17, icon + 6, 0, style);
  DrawText(p, *fonts.regular, "Kaleido", 15, icon + 6, top.height - 6, style);
  return {140, "corner_logo.bmp", 1, 1, Quantize(p, kKey)};
}

LocalizedSheet StartTitle138(const Fonts& fonts) {
  const TextStyle brand{Rgb255(230, 240, 255), Rgb255(120, 150, 210), Rgb255(10, 12, 30), 2.0f, 2, 2, Rgb255(0, 0, 0)};
  const TextStyle small{Rgb255(200, 205, 220), Rgb255(170, 175, 195), Rgb255(6, 6, 10), 1.0f, 0, 0, {}};
  const TextBox a = Measure(*fonts.bold, "Halvard Kaleido", 38, brand);
  const TextBox b = Measure(*fonts.regular, "presents", 18, small);
  // The width comes from the first line alone, so the second must stay the narrower one. The
  // second line starts 6 rows up into the first box, which leaves 2 rows free at the bottom.
  const int w = a.width + 8, h = a.height + b.height - 4;
  Picture p(w, h);
  DrawCentred(p, *fonts.bold, "Halvard Kaleido", 38, w / 2, 0, brand);
  DrawCentred(p, *fonts.regular, "presents", 18, w / 2, a.height - 6, small);
  return {138, "start_title.bmp", 1, 1, Quantize(p, kKey)};
}

// Thirty-two frames of a ball that bounces in from the left and comes to rest in the middle. Each
// frame works out position and height from its time, then draws the shadow, the ball and, on
// contact, a squashed copy of the ball.
LocalizedSheet StartAnimation139() {
  const int fw = 256, fh = 128;
  const int frames = 32;
  Picture p(fw * 4, fh * 8);
  const Model ball = MakeBeachBallModel();
  const float radius = 27.0f;   // pixels
  const float floorY = 116.0f;  // where the ball's bottom touches
  // Four arcs of falling height, then the ball rests in the middle.
  struct Arc {
    // Start and end as shares of the whole animation, and the greatest height in pixels. Each arc
    // starts where the one before ends, so the height has no gaps; after the last arc it stays 0.
    float t0, t1, apex;
  };
  const Arc arcs[] = {{0.0f, 0.3f, 60.0f}, {0.3f, 0.58f, 40.0f}, {0.58f, 0.78f, 18.0f}, {0.78f, 0.9f, 6.0f}};
  for (int f = 0; f < frames; ++f) {
    // Dividing by frames - 1 makes the last frame land exactly on t = 1, with the ball at rest.
    const float t = float(f) / float(frames - 1);
    // The ball slows down as it travels from column 32 to 128 and arrives at t = 0.92. Halfway
    // there in time, at t = 0.46, it has already covered three quarters of the way and is at 104.
    const float x = 32.0f + (fw / 2.0f - 32.0f) *
                                (1.0f - (1.0f - std::min(1.0f, t / 0.92f)) * (1.0f - std::min(1.0f, t / 0.92f)));
    float height = 0;
    for (int k = 0; k < 4; ++k) {
      const Arc& a = arcs[k];
      if (t < a.t0 || t > a.t1) continue;
      // The first arc starts at its apex; the others rise from the floor.
      const float u = (t - a.t0) / (a.t1 - a.t0);
      // At a time shared by two arcs both formulas give 0, so it does not matter that the later
      // arc overwrites the earlier.
      height = k == 0 ? a.apex * (1.0f - u * u) : a.apex * 4.0f * u * (1.0f - u);
    }
    // Squash at the moment of contact.
    const bool contact = height < 3.0f && t < 0.9f && f > 0;
    const float squash = contact ? 0.84f : 1.0f;
    Picture frame(fw, fh);
    // Shadow on the floor, smaller the higher the ball.
    const float spread = radius * (1.0f - 0.5f * height / 70.0f);
    for (int j = -4; j <= 4; ++j)
      for (int i = -int(spread) - 2; i <= int(spread) + 2; ++i) {
        // An ellipse `spread` wide and 4 high to each side: e is 0 in the middle and 1 at the rim,
        // where the shadow is lightest. At height 60 the spread shrinks from 27 to about 15.
        const float e = (float(i) * float(i)) / (spread * spread) + (float(j) * float(j)) / 16.0f;
        if (e <= 1.0f) frame.Set(int(x) + i, int(floorY) + j, Mix(Rgb255(70, 70, 92), Rgb255(100, 100, 124), e));
      }
    const float cy = floorY - radius * squash - height;
    // The angle is the distance travelled divided by the radius, so the ball turns as if it rolled
    // without slipping: 96 pixels make about 3.6 radians.
    Instance in{&ball, RotateZ(-(x - 32.0f) / radius) * RotateX(Radians(25)), {0, 0, 0}, 1.0f};
    Camera camera{0.0f, radius, {0, 0, 0}, x, cy};
    Picture rendered = RenderScene({in}, fw, fh, camera, {4, 0.45f, 0.3f});
    if (squash != 1.0f) {
      // Squash vertically about the floor contact point and widen a little.
      Picture squashed(fw, fh);
      for (int y = 0; y < fh; ++y)
        for (int xx = 0; xx < fw; ++xx) {
          // Works backwards from each target pixel to its source, so stretching leaves no holes.
          // Dividing by 1.1 widens the ball, and dividing by `squash` flattens it towards the
          // floor line.
          const float sx = x + (float(xx) + 0.5f - x) / 1.1f;
          const float sy = floorY - (floorY - (float(y) + 0.5f)) / squash;
          const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
          if (rendered.Opaque(ix, iy)) squashed.Set(xx, y, rendered.Colour(ix, iy));
        }
      rendered = squashed;
    }
    // The shadow is already in the frame, so the ball covers it where they overlap.
    frame.Paste(rendered, 0, 0);
    p.Paste(frame, (f % 4) * fw, (f / 4) * fh);
  }
  return {139, "start_animation.bmp", 4, 8, Quantize(p, kKey)};
}

// Title above tagline, both centred in a picture as wide as the wider of them plus 8. The tagline
// starts 2 rows inside the title's box, which leaves 2 rows free below.
LocalizedSheet StartFooter125(const Fonts& fonts) {
  const TextStyle tag{Rgb255(215, 225, 245), Rgb255(180, 190, 215), Rgb255(6, 6, 10), 1.0f, 0, 0, {}};
  const std::string tagline = "Move in front of the camera to bounce the ball";
  const TextBox a = Measure(*fonts.bold, "Ricochet", 64, kTitleStyle);
  const TextBox b = Measure(*fonts.regular, tagline, 17, tag);
  const int w = std::max(a.width, b.width) + 8, h = a.height + b.height;
  Picture p(w, h);
  DrawCentred(p, *fonts.bold, "Ricochet", 64, w / 2, 0, kTitleStyle);
  DrawCentred(p, *fonts.regular, tagline, 17, w / 2, a.height - 2, tag);
  return {125, "start_footer.bmp", 1, 1, Quantize(p, kKey)};
}

// One row of 104 pixels per entry of EndMessages, in the same order, so an entry's index is also
// its frame number.
LocalizedSheet EndMessages123(const Fonts& fonts) {
  const int fw = 540, fh = 104;
  const auto& messages = EndMessages();
  Picture p(fw, fh * int(messages.size()));
  const TextStyle goodbye{Rgb255(255, 236, 90), Rgb255(255, 140, 30), Rgb255(60, 20, 5), 2.0f, 2, 2, Rgb255(0, 0, 0)};
  const TextStyle problem{Rgb255(255, 200, 120), Rgb255(250, 150, 60), Rgb255(40, 10, 5), 1.5f, 2, 2, Rgb255(0, 0, 0)};
  for (size_t k = 0; k < messages.size(); ++k) {
    const int top = int(k) * fh;
    // Entry 0 is the normal farewell and gets the larger, brighter headline; all others share the
    // style for problems.
    const TextStyle& head = k == 0 ? goodbye : problem;
    const int headSize = FitSize(*fonts.bold, messages[k].headline, k == 0 ? 34 : 28, fw - 8, head);
    const TextBox a = Measure(*fonts.bold, messages[k].headline, headSize, head);
    // Advice on up to two lines when too long for one: split where the
    // longer line is shortest, preferring the end of a sentence or clause.
    std::vector<std::string> lines{messages[k].advice};
    const int adviceSize = 17;
    if (Measure(*fonts.regular, lines[0], adviceSize, kLightOnDark).width > fw - 8) {
      const std::string& s = messages[k].advice;
      size_t best = std::string::npos;
      int bestScore = 1 << 30;
      for (size_t i = 1; i < s.size(); ++i) {
        // Lines break only at a space, and the space itself is dropped.
        if (s[i] != ' ') continue;
        const int longer = std::max(Measure(*fonts.regular, s.substr(0, i), adviceSize, kLightOnDark).width,
                                    Measure(*fonts.regular, s.substr(i + 1), adviceSize, kLightOnDark).width);
        // Lower is better. A break after punctuation is favoured by 120 pixels: one whose longer
        // line is 400 wide scores 280 and beats a break in mid-clause at 300.
        const int score = longer - ((s[i - 1] == '.' || s[i - 1] == ',' || s[i - 1] == ';') ? 120 : 0);
        // Both halves must fit at full size. If no break manages that, the advice stays on one
        // line and FitSize shrinks it below.
        if (longer <= fw - 8 && score < bestScore) {
          bestScore = score;
          best = i;
        }
      }
      if (best != std::string::npos) lines = {s.substr(0, best), s.substr(best + 1)};
    }
    // Measured on a fixed sample, so the spacing does not depend on which letters a line contains
    // or on whether it was shrunk.
    int lineHeight = Measure(*fonts.regular, "Ag", adviceSize, kLightOnDark).height - 2;
    const int total = a.height + 2 + lineHeight * int(lines.size());
    // Headline and advice are centred as one block, so messages with one line of advice and those
    // with two both sit in the middle of their row.
    int y = top + (fh - total) / 2;
    DrawCentred(p, *fonts.bold, messages[k].headline, headSize, fw / 2, y, head);
    y += a.height + 2;
    for (const std::string& line : lines) {
      const int size = FitSize(*fonts.regular, line, adviceSize, fw - 8, kLightOnDark);
      DrawCentred(p, *fonts.regular, line, size, fw / 2, y, kLightOnDark);
      y += lineHeight;
    }
  }
  return {123, "end_messages.bmp", 1, int(messages.size()), Quantize(p, kKey)};
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The position of an entry is its meaning: inserting or reordering entries would show the
// wrong text for an error number, and EndMessages123 sizes its sheet from the length.
const std::vector<EndMessage>& EndMessages() {
  // Frame k answers the error number k that a video plug-in reported (the
  // pending error's detail, one of VideoDeviceError): what happened, in the
  // user's words, and what to do about it.
  static const std::vector<EndMessage> messages = {
      {"Thanks for playing Ricochet!", "See you next time."},
      {"The camera could not be opened.",
       "It may be unplugged or in use by another program. Check it and start Ricochet again."},
      {"The camera's driver did not start.", "Unplug the camera and plug it in again, or reinstall its driver."},
      {"The camera cannot give this kind of picture.", "Choose another picture format or camera in Video Setup."},
      {"The camera cannot give this picture size.", "Choose another picture size or camera in Video Setup."},
      {"The camera did not start sending pictures.", "Check its cable and connection, then start Ricochet again."},
      {"Not enough memory for the camera.", "Close some programs and start Ricochet again."},
      {"The camera stopped sending pictures.", "Check that it is still connected, then start Ricochet again."},
      {"The camera's pictures cannot be shown.", "Open Video Setup and choose another picture format or camera."},
      {"The camera's driver reported an error.",
       "Restart the computer. If it happens again, reinstall the camera's driver."},
      {"No camera could be used.", "Connect a camera and choose it in Video Setup."},
      {"The camera is too slow.", "Close other programs that use the camera, then start Ricochet again."},
      {"A video plug-in does not match Ricochet.", "Reinstall Halvard Kaleido."},
      {"The camera was disconnected.", "Connect it again, then start Ricochet again."},
      {"The camera's settings could not be read.", "Open Video Setup and choose the camera and its settings again."},
  };
  return messages;
}

// Forty cells of 8 x 8 pixels, ten to a row, written straight into palette indices without a
// Picture or Quantize.
IndexedBitmap MakeGlyphSheet() {
  IndexedBitmap out;
  out.width = 80;
  out.height = 32;
  // Indices 0 and 1 are both black but differ in role: 0 is the colour key and 1 the opaque
  // background that fills the sheet. Index 2 lights the letters, and 3 is a darker shade for their
  // bottom row.
  out.palette = {{0, 0, 0}, {0, 0, 0}, Snap555(Rgb255(236, 244, 255)), Snap555(Rgb255(150, 170, 200))};
  out.pixels.assign(size_t(out.width) * out.height, 1);
  for (int g = 0; g < 40; ++g) {
    // The order is digits, A to Z, box, comma, space and colon. N is number 10 + 13 = 23, so its
    // cell starts at (24, 16).
    const int ox = (g % 10) * 8, oy = (g / 10) * 8;
    // Letters are set in by one column, which leaves columns 0, 6 and 7 and the bottom row of each
    // cell blank as spacing.
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (kGlyphs[g][row][col] == '#')
          out.pixels[size_t(oy + row) * out.width + size_t(ox + 1 + col)] = uint8_t(row == 6 ? 3 : 2);
  }
  // The colour key: the first stored pixel (bottom-left); nothing is lit there.
  out.pixels[size_t(out.height - 1) * out.width] = 0;
  return out;
}

// Four frames side by side: the globe rests in the palm, rises, reaches its highest point and
// falls back. The background is painted in first so that the motion lines can fade into it, and is
// taken out again at the end.
IndexedBitmap MakePreviewSheet() {
  const int fw = 153, fh = 114;
  Picture p(fw * 4, fh);
  const Model hand = MakeHandModel();
  const Model globe = MakeGlobeModel();
  // Hand height (pixels above its rest), its tilt, the globe's centre height
  // above the palm and how far the globe has turned, per frame.
  struct Pose {
    float handLift, handTilt, globeY, globeX, globeTurn;
  };
  // The globe's turn grows by 0.6 radians a frame, while its height goes 0, 24, 46 and 22 above
  // its resting place.
  const Pose poses[4] = {{0, 0, 0, 0, 0}, {8, 12, 24, 2, 0.6f}, {0, 0, 46, 4, 1.2f}, {3, 5, 22, 2, 1.8f}};
  const float ppu = 40.0f;
  const Vec3 background = Rgb255(16, 24, 56);
  for (int f = 0; f < 4; ++f) {
    Picture frame(fw, fh);
    frame.Fill(0, 0, fw, fh, background);
    const Pose& pose = poses[f];
    // Picture rows count downwards, so lifting the hand subtracts from its row.
    const float palmX = 64.0f, palmY = 96.0f - pose.handLift;
    std::vector<Instance> scene;
    scene.push_back({&hand, RotateZ(Radians(pose.handTilt)) * RotateY(Radians(-25)), {0, 0, 0}, 1.0f});
    Camera camera{30.0f, ppu, {0, 0, 0}, palmX, palmY};
    Picture handPicture = RenderScene(scene, fw, fh, camera, {4, 0.45f, 0.3f});
    // The globe, drawn on its own so its place can be given in pixels; at
    // rest it lies in the palm.
    const float globeRadius = 19.0f;
    // The globe's height is counted from the lifted palm, so it follows the hand. At rest its
    // centre is at (76, 69); in frame 1, with the hand up 8 and the globe up 24, it is at (78,
    // 37).
    const float gx = palmX + 12.0f + pose.globeX, gy = palmY - 8.0f - globeRadius - pose.globeY;
    // The globe turns about its own axis first and is leaned afterwards, so the axis keeps its
    // slant in all frames.
    Instance g{&globe, RotateZ(Radians(-23.5f)) * RotateY(pose.globeTurn), {0, 0, 0}, 1.0f};
    Camera globeCamera{8.0f, globeRadius, {0, 0, 0}, gx, gy};
    Picture globePicture = RenderScene({g}, fw, fh, globeCamera, {4, 0.45f, 0.3f});
    // Motion lines below a rising globe and above a falling one.
    if (f == 1 || f == 2 || f == 3) {
      const int dir = f == 3 ? -1 : 1;
      for (int k = -1; k <= 1; ++k) {
        const int lx = int(gx) + k * 9;
        // The lines start 4 pixels outside the globe's edge and run away from it, fading into the
        // background; at the highest point they are shorter.
        const int start = int(gy + dir * (globeRadius + 4)), len = f == 2 ? 8 : 12;
        for (int s = 0; s < len; ++s)
          frame.Set(lx, start + dir * s, Mix(Rgb255(190, 210, 255), background, float(s) / float(len)));
      }
    }
    frame.Paste(handPicture, 0, 0);
    // The globe goes over the hand, so it hides the part of the palm behind it.
    frame.Paste(globePicture, 0, 0);
    p.Paste(frame, f * fw, 0);
  }
  // Everything is opaque; Quantize gives index 0 to transparent pixels only,
  // so mark the background as such to make it the key colour.
  Picture keyed(p.width(), p.height());
  const Rgb bg = Snap555(background);
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      // Colours are compared after Snap555, as the background itself is snapped. The faint end of
      // a motion line that snaps to the same value becomes transparent as well.
      const Rgb c = Snap555(p.Colour(x, y));
      if (!(c == bg)) keyed.Set(x, y, p.Colour(x, y));
    }
  return Quantize(keyed, bg);
}

// Both fonts must be set, since the sheets with text dereference them without a check. The sheets
// come out in the order of these calls, and each carries its own number and file name.
std::vector<LocalizedSheet> MakeLocalizedSheets(const Fonts& fonts) {
  std::vector<LocalizedSheet> out;
  out.push_back(Title115(fonts));
  out.push_back(NoCamera136(fonts));
  out.push_back(Corner112());
  out.push_back(Notice137(fonts));
  out.push_back(CornerLogo140(fonts));
  out.push_back(StartTitle138(fonts));
  out.push_back(StartAnimation139());
  out.push_back(StartFooter125(fonts));
  out.push_back(EndMessages123(fonts));
  return out;
}

}  // namespace art
