/*
 * Loads, saves and overrides the saver's settings, which live in plain fields whose current values
 * double as the defaults of a read. The constructors put in the built-in defaults and the key's
 * name, Load then replaces whatever the registry holds, and ApplySettingOverrides has to come
 * after Load, since a later Load would put the stored values back. The chosen object is kept as
 * its display name, not as a row, so GetObjectBitmapId finds the row again by comparing that name
 * with the localization library's texts.
 */
#include "saver/saver_settings.h"

#include <cstdio>
#include <cstring>

#include "localization/localization.h"
#include "os/environment.h"
#include "settings/text.h"

// The order of the rows matters: HV_OVERRIDE_OBJECT picks one by index, and row 0 is the fallback
// of GetObjectBitmapId. Sheet and frame sizes must agree on 4 x 16 frames: the car has 288 / 72 =
// 4 and 448 / 28 = 16.
const ObjectTableRow kObjectTable[kObjectCount] = {
    {24, 116, 192, 768, 48, 48},   // a globe
    {29, 129, 192, 768, 48, 48},   // a lettered toy block
    {47, 144, 288, 1152, 72, 72},  // a beach ball
    {38, 133, 192, 768, 48, 48},   // a chair
    {40, 137, 192, 768, 48, 48},   // a crescent moon with a face
    {41, 136, 192, 768, 48, 48},   // an alarm clock
    {42, 138, 288, 448, 72, 28},   // a small car
    {45, 142, 256, 1024, 64, 64},  // a clothes iron
    {43, 135, 192, 768, 48, 48},   // a human head
};

CCommonSettings::CCommonSettings(const char* key)
    : balanceGainFrequency(120), sleepMode(0), sleepModeDelay(5), mute(0) {
  registry.SetRoot();
  std::size_t n = key != nullptr ? std::strlen(key) : 0;
  // Cut to 259 characters, so that the terminating zero still fits.
  if (n > sizeof subKey - 1) n = sizeof subKey - 1;
  std::memcpy(subKey, key, n);
  subKey[n] = '\0';
}

int CCommonSettings::LoadCommon() {
  int all = 1;
  // Each field is passed as its own default, so a failed read leaves it as it was. With `&=`
  // instead of `&&` the later values are still read after one has failed.
  all &= registry.ReadWord("Balance/Gain Frequency", balanceGainFrequency, &balanceGainFrequency, subKey);
  all &= registry.ReadInt("Sleep Mode", sleepMode, &sleepMode, subKey);
  all &= registry.ReadWord("Sleep Mode Delay", sleepModeDelay, &sleepModeDelay, subKey);
  all &= registry.ReadInt("Mute", mute, &mute, subKey);
  return all;
}

int CCommonSettings::SaveCommon() {
  // Values written before a failed write stay in the registry; there is no rollback.
  return registry.WriteDword("Balance/Gain Frequency", balanceGainFrequency, subKey) &&
                 registry.WriteInt("Sleep Mode", sleepMode, subKey) &&
                 registry.WriteDword("Sleep Mode Delay", sleepModeDelay, subKey) &&
                 registry.WriteInt("Mute", mute, subKey)
             ? 1
             : 0;
}

CSaverSettings::CSaverSettings()
    : CCommonSettings(kSubKey), objectName(""), sensitivity(60), weight(50), maximumSpeed(50) {}

int CSaverSettings::Load() {
  int all = LoadCommon();
  // objectName is default and destination at once, which ReadString allows because it reads into a
  // buffer of its own first.
  all &= registry.ReadString("Object", objectName, objectName, sizeof objectName, subKey);
  all &= registry.ReadWord("Sensitivity", sensitivity, &sensitivity, subKey);
  all &= registry.ReadWord("Weight", weight, &weight, subKey);
  all &= registry.ReadWord("Maximum Speed", maximumSpeed, &maximumSpeed, subKey);
  return all;
}

int CSaverSettings::Save() {
  return SaveCommon() && registry.WriteString("Object", objectName, subKey) &&
                 registry.WriteDword("Sensitivity", sensitivity, subKey) &&
                 registry.WriteDword("Weight", weight, subKey) &&
                 registry.WriteDword("Maximum Speed", maximumSpeed, subKey)
             ? 1
             : 0;
}

uint32_t CSaverSettings::GetObjectBitmapId() const {
  // An empty name chooses no row, even where the library has no text for one.
  if (objectName[0] == '\0') return kObjectTable[0].bitmapId;
  for (const ObjectTableRow& row : kObjectTable) {
    char name[256] = "";
    GetString(row.textId, name, sizeof name);
    if (SameIgnoringCase(name, objectName)) return row.bitmapId;
  }
  return kObjectTable[0].bitmapId;
}

namespace {

// The value of an override variable: false when it is not set.
bool OverrideValue(const char* name, char* value, std::size_t size) { return os::GetEnvironment(name, value, size); }

// A decimal number from 0 to `largest`, the whole text; -1 for anything else.
long Number(const char* text, long largest) {
  // Without this test an empty text would pass as 0.
  if (text[0] == '\0') return -1;
  long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return -1;
    value = value * 10 + (*c - '0');
    // Tested after each digit, so that a long text cannot overflow value: with a limit of 65535,
    // "70000" is refused at its fifth digit.
    if (value > largest) return -1;
  }
  return value;
}

void Ignored(const char* name, const char* value, const char* expected) {
  std::fprintf(stderr, "HVKRC: %s=%s is not %s; the stored setting stays\n", name, value, expected);
}

}  // namespace

int ApplySettingOverrides(CSaverSettings* settings) {
  int applied = 0;
  char value[64];
  if (OverrideValue("HV_OVERRIDE_OBJECT", value, sizeof value)) {
    // The limit is the last index, so a row that is not negative can index the table directly.
    const long row = Number(value, kObjectCount - 1);
    char name[256] = "";
    if (row < 0) {
      Ignored("HV_OVERRIDE_OBJECT", value, "a row of the object table (0 to 8)");
    } else if (GetString(kObjectTable[row].textId, name, sizeof name) == 0 || name[0] == '\0') {
      Ignored("HV_OVERRIDE_OBJECT", value, "an object the localization library names");
    } else {
      // The name is stored in the installed language because GetObjectBitmapId compares it with
      // those same texts.
      std::snprintf(settings->objectName, sizeof settings->objectName, "%s", name);
      ++applied;
    }
  }
  struct Word {
    const char* name;
    uint16_t* field;
  };
  const Word words[] = {
      {"HV_OVERRIDE_SENSITIVITY", &settings->sensitivity},
      {"HV_OVERRIDE_WEIGHT", &settings->weight},
      {"HV_OVERRIDE_MAXIMUM_SPEED", &settings->maximumSpeed},
      {"HV_OVERRIDE_FREQUENCY", &settings->balanceGainFrequency},
  };
  for (const Word& w : words) {
    if (!OverrideValue(w.name, value, sizeof value)) continue;
    // The limit is the largest uint16_t, so the cast below loses nothing.
    const long number = Number(value, 65535);
    if (number < 0) {
      Ignored(w.name, value, "a number from 0 to 65535");
      continue;
    }
    *w.field = static_cast<uint16_t>(number);
    ++applied;
  }
  if (OverrideValue("HV_OVERRIDE_MUTE", value, sizeof value)) {
    const long mute = Number(value, 1);
    if (mute < 0) {
      Ignored("HV_OVERRIDE_MUTE", value, "0 or 1");
    } else {
      settings->mute = static_cast<int32_t>(mute);
      ++applied;
    }
  }
  return applied;
}
