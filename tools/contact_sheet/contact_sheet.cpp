// hv_contact_sheet: loads every bitmap of the saver and of the localization
// library through CSprite, with the grid the saver uses, and writes one PNG
// that shows each sheet frame by frame, in the 5-5-5 colours of the screen,
// transparent pixels as a checkerboard. For people to review the art.
// Usage: hv_contact_sheet <output.png>
#include <cstdio>
#include <string>
#include <vector>

#include "os/libraries.h"
#include "raster.h"
#include "sprites/sprite.h"
#include "text.h"

namespace {

// One bitmap resource and its frame grid. The flag selects the module it is loaded from: the
// localization library or this program.
struct Sheet {
  bool localized;
  int id;
  int columns, rows;
  const char* what;
};

// The order here is the order on the sheet, and the index also addresses the sprite vector in
// main. An id alone does not identify an entry: 136, 137 and 138 occur in both modules.
const Sheet kSheets[] = {
    {false, 103, 10, 4, "frame-rate glyphs"},
    {false, 116, 4, 16, "globe"},
    {false, 129, 4, 16, "lettered toy block"},
    {false, 144, 4, 16, "beach ball"},
    {false, 133, 4, 16, "chair"},
    {false, 137, 4, 16, "crescent moon"},
    {false, 136, 4, 16, "alarm clock"},
    {false, 138, 4, 16, "small car"},
    {false, 142, 4, 16, "clothes iron"},
    {false, 135, 4, 16, "human head"},
    {false, 111, 4, 1, "preview (drawn without a key)"},
    {true, 115, 1, 1, "title"},
    {true, 140, 1, 1, "corner logo"},
    {true, 112, 4, 4, "corner animation"},
    {true, 136, 1, 1, "no-camera message"},
    {true, 137, 4, 4, "notice over the camera window"},
    {true, 138, 1, 1, "start logo: title"},
    {true, 139, 4, 8, "start logo: animation"},
    {true, 125, 1, 1, "start logo: footer"},
    {true, 123, 1, 15, "end messages"},
};

// Three 640-pixel screens, each followed by a gap, plus the left margin: 1944 pixels.
constexpr int kWidth = 3 * (640 + 6) + 6;
constexpr int kGap = 6;

std::string BesideProgram(const std::string& name) {
  char path[1024];
  const std::size_t n = os::ModuleFilePath(os::ThisModule(), path, sizeof path);
  std::string p(path, n);
  // When the path holds no separator, npos + 1 wraps to 0, the directory part is empty and the
  // bare name is returned.
  return p.substr(0, p.find_last_of("/\\") + 1) + name;
}

art::Rgb Expand555(uint16_t v) {
  // Repeats the top bits of the 5-bit value in the low bits, so that the full range is reached: 31
  // becomes 255, 16 becomes 132 and 0 stays 0.
  auto e = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
  return {e((v >> 10) & 31), e((v >> 5) & 31), e(v & 31)};
}

// Blends the colour over what is already in the image, weighted by coverage. Text is clipped at
// the right and bottom only, so x and y must not be negative.
void Label(art::RgbImage& image, const art::Font& font, const std::string& text, int x, int y, art::Rgb colour) {
  const art::Coverage c = font.Render(text, 15, 0);
  for (int j = 0; j < c.height; ++j)
    for (int i = 0; i < c.width; ++i) {
      const float a = c.At(i, j);
      if (a <= 0 || x + i >= image.width || y + j >= image.height) continue;
      uint8_t* p = &image.rgb[(size_t(y + j) * image.width + size_t(x + i)) * 3];
      p[0] = uint8_t(p[0] + (colour.r - p[0]) * a);
      p[1] = uint8_t(p[1] + (colour.g - p[1]) * a);
      p[2] = uint8_t(p[2] + (colour.b - p[2]) * a);
    }
}

// Draws the current frame of a sprite at (x, y) of a 640 x 480 screen
// inside the image, colour-keyed, in 5-5-5 colours.
void DrawOnScreen(art::RgbImage& image, int screenX, int screenY, CSprite& sprite, int x, int y, uint32_t frame) {
  if (!sprite.loaded) return;
  // The frame must be chosen before the cells and mask are fetched, because both are read below as
  // those of the current frame.
  sprite.SetPositionAndFrame(x, y, frame);
  const uint32_t* colours = sprite.GetScreenColours(PF_RGB555);
  const uint8_t* cells = sprite.GetFrameCells();
  const uint8_t* mask = sprite.GetMask();
  const uint32_t pitch = sprite.GetSheetWidth();
  for (uint32_t j = 0; j < sprite.GetFrameHeight(); ++j)
    for (uint32_t i = 0; i < sprite.GetFrameWidth(); ++i) {
      // The step from row to row is the width of the whole sheet, not of the frame, as the frames
      // lie side by side in it.
      const size_t at = size_t(j) * pitch + i;
      const int sx = x + int(i), sy = y + int(j);
      // Clipping to the 640 x 480 area keeps a sprite from spilling into the screen beside it.
      if (!mask[at] || sx < 0 || sy < 0 || sx >= 640 || sy >= 480) continue;
      image.Put(screenX + sx, screenY + sy, Expand555(uint16_t(colours[cells[at]])));
    }
}

// Maps characters to the cells of the glyph sheet, with 36 for whatever has no glyph. Letters
// follow the ten digits, so 'A' (65) - 55 is 10, and lower case is shifted by 32 onto upper case.
// "FPS 30" becomes 15, 25, 28, 38, 3, 0.
void DrawText(art::RgbImage& image, int screenX, int screenY, CSprite& glyphs, int x, int y, const char* text) {
  for (int i = 0; text[i]; ++i) {
    const char c = text[i];
    uint32_t g = 36;
    if (c >= '0' && c <= '9') g = uint32_t(c - '0');
    else if (c >= 'A' && c <= 'Z') g = uint32_t(c - 55);
    else if (c >= 'a' && c <= 'z') g = uint32_t(c - 32 - 55);
    else if (c == ' ') g = 38;
    else if (c == ',') g = 37;
    else if (c == ':') g = 39;
    DrawOnScreen(image, screenX, screenY, glyphs, x + i * int(glyphs.GetFrameWidth()), y, g);
  }
}

// Where a loaded sheet goes in the image. The pointer must point into kSheets, since main
// subtracts the array's start from it to find the matching sprite.
struct Placed {
  const Sheet* sheet;
  int zoom, perRow, top, height;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hv_contact_sheet <output.png>\n");
    return 2;
  }
  os::LibraryHandle library = os::LoadLibraryByPath(BesideProgram(HV_LOCALIZED_MODULE_NAME).c_str());
  // CSprite::Load is given a module handle, which is obtained here from the address of a symbol
  // inside the loaded library. If the library or the symbol is missing, the handle stays null, so
  // the one test below covers both.
  void* marker = library ? os::FindSymbol(library, "ContactSheetLocalizedMarker") : nullptr;
  const HINSTANCE localized = marker ? os::ModuleOf(marker) : nullptr;
  if (!localized) {
    std::fprintf(stderr, "hv_contact_sheet: cannot load %s\n", HV_LOCALIZED_MODULE_NAME);
    return 1;
  }
  art::Font font(art::FontPath("DejaVuSans.ttf"));
  if (!font.Ok()) {
    std::fprintf(stderr, "hv_contact_sheet: the DejaVu fonts are missing (fonts-dejavu-core)\n");
    return 1;
  }

  const int count = int(sizeof kSheets / sizeof kSheets[0]);
  // Sized once, with one slot for each entry of kSheets, so indices match and references to the
  // sprites stay valid even when a sheet fails to load.
  std::vector<CSprite> sprites(count);
  std::vector<Placed> placed;
  // The screens come first, then the sheets.
  const int screensTop = kGap;
  // Leaves room for the margin, the 22-pixel label strip, the screens and two gaps, so the first
  // sheet starts at 520.
  int y = screensTop + 22 + 480 + 2 * kGap;
  bool ok = true;
  for (int k = 0; k < count; ++k) {
    const Sheet& s = kSheets[k];
    CSprite& sprite = sprites[size_t(k)];
    // A sheet that does not load gets no place in the layout. The others are still drawn, and the
    // failure shows in the exit code.
    if (!sprite.Load(s.localized ? localized : os::ThisModule(), uint32_t(s.id), uint32_t(s.columns),
                     uint32_t(s.rows))) {
      std::fprintf(stderr, "hv_contact_sheet: bitmap %d does not load\n", s.id);
      ok = false;
      continue;
    }
    const int fw = int(sprite.GetFrameWidth()), fh = int(sprite.GetFrameHeight());
    // Small frames are enlarged: four times up to 16 pixels wide, twice up to 80, as long as the
    // height is at most 80 too. Larger ones stay as they are.
    const int zoom = fw <= 80 && fh <= 80 ? (fw <= 16 ? 4 : 2) : 1;
    const int frames = s.columns * s.rows;
    // Whole rows of the sheet's grid side by side, where they fit.
    int perRow = std::max(1, std::min(frames, (kWidth - kGap) / (fw * zoom + kGap)));
    // Rounds down to a multiple of the grid's columns. Frames 64 wide at zoom 2 would fit 14
    // times, which becomes 12 for a grid of 4 columns, and 64 frames then take 6 lines.
    if (perRow > s.columns) perRow -= perRow % s.columns;
    const int lines = (frames + perRow - 1) / perRow;
    const int height = 22 + lines * (fh * zoom + kGap);
    placed.push_back({&s, zoom, perRow, y, height});
    y += height + kGap;
  }
  // Three screens of 640 x 480 as the saver composes them: running without
  // a camera, the start logo, an end message.
  art::RgbImage image(kWidth, y, {24, 24, 30});
  {
    // Finds a sprite by module and id, as the ids overlap. Without a match it falls back to the
    // first entry, so a wrong id shows up as glyphs rather than as an error.
    auto sprite = [&](bool loc, int id) -> CSprite& {
      for (int k = 0; k < count; ++k)
        if (kSheets[k].localized == loc && kSheets[k].id == id) return sprites[size_t(k)];
      return sprites[0];
    };
    const int top = screensTop + 22;
    Label(image, font,
          "640x480 screens: running without a camera (320x240 window), the start logo's last step, end message 1", kGap,
          screensTop, {230, 230, 240});
    for (int s = 0; s < 3; ++s)
      for (int j = 0; j < 480; ++j)
        for (int i = 0; i < 640; ++i) image.Put(kGap + s * (640 + kGap) + i, top + j, {0, 0, 0});
    // Running: camera window at (160, 152), a dim null picture in it.
    const int vx = 160, vy = 152;
    for (int j = 0; j < 240; ++j)
      for (int i = 0; i < 320; ++i)
        image.Put(kGap + vx + i, top + vy + j, {uint8_t(60 + j / 8), uint8_t(64 + j / 8), uint8_t(72 + j / 8)});
    DrawText(image, kGap, top, sprite(false, 103), 10, 10, "FPS 30");
    CSprite& title = sprite(true, 115);
    DrawOnScreen(image, kGap, top, title, int(640 - title.GetFrameWidth()) / 2, 20, 0);
    CSprite& corner = sprite(true, 112);
    // Bottom right corner, 10 pixels from the side and 20 from the bottom; the logo below mirrors
    // this on the left.
    DrawOnScreen(image, kGap, top, corner, int(640 - corner.GetFrameWidth() - 10),
                 int(480 - corner.GetFrameHeight() - 20), 8);
    CSprite& logo = sprite(true, 140);
    DrawOnScreen(image, kGap, top, logo, 10, int(480 - logo.GetFrameHeight() - 20), 0);
    CSprite& message = sprite(true, 136);
    // Centred in the camera window, not on the screen.
    DrawOnScreen(image, kGap, top, message, vx + int(320 - message.GetFrameWidth()) / 2,
                 vy + int(240 - message.GetFrameHeight()) / 2, 0);
    CSprite& object = sprite(false, 116);
    DrawOnScreen(image, kGap, top, object, 400, 100, 36);
    // The start logo's column, its last step.
    const int sx = kGap + 640 + kGap;
    CSprite& startTitle = sprite(true, 138);
    CSprite& animation = sprite(true, 139);
    CSprite& footer = sprite(true, 125);
    // The animation is centred vertically and the other two hang on it: the title ends at the row
    // where it starts, and the footer begins right below it. Frame 31 is the last of its 4 x 8
    // grid.
    const int m = int(480 - animation.GetFrameHeight()) / 2;
    DrawOnScreen(image, sx, top, animation, int(640 - animation.GetFrameWidth()) / 2 - 5, m, 31);
    DrawOnScreen(image, sx, top, startTitle, int(640 - startTitle.GetFrameWidth()) / 2,
                 m - int(startTitle.GetFrameHeight()), 0);
    DrawOnScreen(image, sx, top, footer, int(640 - footer.GetFrameWidth()) / 2, m + int(animation.GetFrameHeight()), 0);
    CSprite& end = sprite(true, 123);
    // Frame 1 is the message for device error 1; frame 0 would be the goodbye.
    DrawOnScreen(image, sx + 640 + kGap, top, end, int(640 - end.GetFrameWidth()) / 2,
                 int(480 - end.GetFrameHeight()) / 2, 1);
  }
  for (size_t k = 0; k < placed.size(); ++k) {
    const Placed& p = placed[k];
    // The index comes from the sheet pointer and not from k, because placed has fewer entries than
    // sprites once a sheet has failed to load.
    CSprite& sprite = sprites[size_t(p.sheet - kSheets)];
    const int fw = int(sprite.GetFrameWidth()), fh = int(sprite.GetFrameHeight());
    char label[200];
    std::snprintf(label, sizeof label, "%s %d  %s  %ux%u, %d x %d frames of %dx%d",
                  p.sheet->localized ? "localization" : "module", p.sheet->id, p.sheet->what, sprite.sheetWidth,
                  sprite.sheetHeight, p.sheet->columns, p.sheet->rows, fw, fh);
    Label(image, font, label, kGap, p.top, {230, 230, 240});
    const uint32_t pitch = sprite.GetSheetWidth();
    for (int f = 0; f < p.sheet->columns * p.sheet->rows; ++f) {
      sprite.SetPositionAndFrame(0, 0, uint32_t(f));
      const uint32_t* colours = sprite.GetScreenColours(PF_RGB555);
      const uint8_t* cells = sprite.GetFrameCells();
      const uint8_t* mask = sprite.GetMask();
      // Frames fill the lines from left to right. With 12 to a line, frame 13 lands in the second
      // column of the second line.
      const int ox = kGap + (f % p.perRow) * (fw * p.zoom + kGap);
      const int oy = p.top + 22 + (f / p.perRow) * (fh * p.zoom + kGap);
      for (int j = 0; j < fh * p.zoom; ++j)
        for (int i = 0; i < fw * p.zoom; ++i) {
          // Dividing by the zoom repeats each source pixel as a square block, so enlarged frames
          // stay sharp.
          const size_t at = size_t(j / p.zoom) * pitch + size_t(i / p.zoom);
          art::Rgb c;
          // The preview is shown with its background colour, as the host draws it without a key.
          // Testing the id alone is enough here because 111 occurs once in kSheets.
          if (mask[at] || p.sheet->id == 111) {
            c = Expand555(uint16_t(colours[cells[at]]));
          } else {
            // The squares are 6 image pixels wide whatever the zoom, so they are not mistaken for
            // enlarged sprite pixels.
            c = ((i / 6 + j / 6) % 2) ? art::Rgb{52, 52, 60} : art::Rgb{40, 40, 46};
          }
          image.Put(ox + i, oy + j, c);
        }
    }
  }
  if (!art::WritePng(argv[1], image)) {
    std::fprintf(stderr, "hv_contact_sheet: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %d sheets, %dx%d\n", argv[1], int(placed.size()), image.width, image.height);
  os::FreeLibrary(library);
  // The image is written even when some sheets are missing, but the exit code then reports 1.
  return ok ? 0 : 1;
}
