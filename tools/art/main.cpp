// hv_art: makes every bitmap and sound of the saver and of the localization
// library. Usage: hv_art <source tree> [<review directory>]
// Writes resources/bitmaps/*.bmp, resources/sounds/*.wav and
// localization/bitmaps/*.bmp under the source tree; with a review directory
// it also writes one PNG per sheet there. The same bytes on every run.
// HV_ART_ONLY=<names> (file stems, e.g. "globe,end_messages"; "impact" for
// the sounds) makes only those, for quick looks while drawing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "objects.h"
#include "palette.h"
#include "preview.h"
#include "raster.h"
#include "sheets.h"
#include "sounds.h"
#include "text.h"

namespace {

// Writes one sheet as a bitmap and, when a review directory was given, as a PNG preview as well.
// Columns, rows, zoom and keyShown matter only to the preview. The result speaks for the bitmap
// alone: a failed bitmap write returns false before the preview is drawn.
bool Emit(const std::string& bmpPath, const std::string& review, const std::string& name,
          const art::IndexedBitmap& bitmap, int columns, int rows, int zoom, bool keyShown = false) {
  if (!art::WriteBmp8(bmpPath, bitmap)) {
    std::fprintf(stderr, "hv_art: cannot write %s\n", bmpPath.c_str());
    return false;
  }
  if (!review.empty()) art::WriteSheetPreview(review + "/" + name + ".png", bitmap, columns, rows, zoom, keyShown);
  std::printf("  %-44s %4d x %-4d  %zu colours\n", bmpPath.c_str(), bitmap.width, bitmap.height, bitmap.palette.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hv_art <source tree> [<review directory>]\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string review = argc > 2 ? argv[2] : "";
  const char* onlyVariable = std::getenv("HV_ART_ONLY");
  const std::string only = onlyVariable ? onlyVariable : "";
  namespace fs = std::filesystem;
  const std::string bitmaps = root + "/resources/bitmaps";
  const std::string sounds = root + "/resources/sounds";
  const std::string localized = root + "/localization/bitmaps";
  std::error_code error;
  // The error-code form does not throw for a directory it cannot make, and an existing one is no
  // error. A missing directory shows up later, when a file in it cannot be written.
  for (const std::string& dir : {bitmaps, sounds, localized}) fs::create_directories(dir, error);
  if (!review.empty()) fs::create_directories(review, error);

  art::Font bold(art::FontPath("DejaVuSans-Bold.ttf"));
  art::Font regular(art::FontPath("DejaVuSans.ttf"));
  // Checked before the first sheet, so a missing font ends the run with nothing drawn.
  if (!bold.Ok() || !regular.Ok()) {
    std::fprintf(stderr, "hv_art: the DejaVu fonts are missing (Debian package fonts-dejavu-core)\n");
    return 1;
  }
  const art::Fonts fonts{&bold, &regular};
  bool ok = true;
  // A plain substring search, with no parsing of the commas: "globe" is wanted when it occurs
  // anywhere in the list, even inside a longer name. An empty list wants everything.
  auto wanted = [&](const std::string& name) { return only.empty() || only.find(name) != std::string::npos; };

  std::printf("module bitmaps\n");
  if (wanted("glyphs"))
    ok &= Emit(bitmaps + "/glyphs.bmp", review, "103_glyphs", art::MakeGlyphSheet(), 10, 4, 6, true);
  // All the models are built here, wanted or not; the filter below saves the rendering.
  for (const art::ObjectSheet& sheet : art::MakeObjectSheets(bold)) {
    // Drops the four characters of ".bmp": "globe.bmp" has nine, which leaves "globe". File names
    // must keep a four-character extension.
    const std::string stem = sheet.file.substr(0, sheet.file.size() - 4);
    if (!wanted(stem)) continue;
    const art::Picture picture = art::RenderTurntable(sheet.model, sheet.setup);
    // A picture of zero width means that the model did not fit. The sheet is skipped and the exit
    // code becomes 1, but the remaining sheets are still made.
    if (picture.width() == 0) {
      std::fprintf(stderr, "hv_art: %s does not fit its frames\n", sheet.file.c_str());
      ok = false;
      continue;
    }
    ok &= Emit(bitmaps + "/" + sheet.file, review, std::to_string(sheet.id) + "_" + stem,
               art::Quantize(picture, {255, 0, 255}), sheet.setup.columns, 16, 2);
  }
  if (wanted("preview"))
    ok &= Emit(bitmaps + "/preview.bmp", review, "111_preview", art::MakePreviewSheet(), 4, 1, 2, true);

  std::printf("localization bitmaps\n");
  for (const art::LocalizedSheet& sheet : art::MakeLocalizedSheets(fonts)) {
    const std::string stem = sheet.file.substr(0, sheet.file.size() - 4);
    if (!wanted(stem)) continue;
    // Wide sheets are previewed at their own size: a width of 401 gives zoom 1, a width of 400
    // gives zoom 2.
    ok &= Emit(localized + "/" + sheet.file, review, std::to_string(sheet.id) + "_" + stem, sheet.bitmap, sheet.columns,
               sheet.rows, sheet.bitmap.width > 400 ? 1 : 2);
  }

  // The one word "impact" stands for all the sounds; they cannot be chosen singly by id.
  if (wanted("impact")) {
    std::printf("sounds\n");
    for (const art::ImpactSound& sound : art::MakeImpactSounds()) {
      const std::string path = sounds + "/impact_" + std::to_string(sound.id) + ".wav";
      if (!art::WriteFileAtomically(path, sound.wave)) {
        std::fprintf(stderr, "hv_art: cannot write %s\n", path.c_str());
        ok = false;
      } else {
        std::printf("  %-44s peak %d\n", path.c_str(), sound.peak);
      }
    }
  }
  // 0 when all that was wanted got written, 1 after a failure, 2 (above) for wrong usage.
  return ok ? 0 : 1;
}
