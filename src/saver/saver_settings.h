// The saver's eight settings in the registry: the four every saver of the
// pack keeps (CCommonSettings) and this saver's own four (CSaverSettings),
// with the table of the objects that can fly.
#pragma once

#include <cstdint>

#include "settings/registry_key.h"

// What every saver of the pack keeps, each under its own key.
class CCommonSettings {
 public:
  static constexpr unsigned kSubKeySize = 260;

  explicit CCommonSettings(const char* subKey);

  // Reads every value (each keeps its field's current value when it cannot
  // be read); 1 when all were found. Must be replaced: the saver's class
  // reads the common part (LoadCommon) and then its own.
  virtual int Load() = 0;
  // Writes every value, creating the key; stops at the first failed write;
  // 1 when all were written. Must be replaced, as Load.
  virtual int Save() = 0;

  CRegistryKey registry;          // the root "SOFTWARE\Halvard"
  char subKey[kSubKeySize];       // the saver's key below the root
  uint16_t balanceGainFrequency;  // "Balance/Gain Frequency", default 120
  int32_t sleepMode;              // "Sleep Mode", default 0 (off)
  uint16_t sleepModeDelay;        // "Sleep Mode Delay" in minutes, default 5
  int32_t mute;                   // "Mute", default 0 (sound on)

 protected:
  ~CCommonSettings() = default;
  // The four common values, in the order of the registry layout.
  int LoadCommon();
  int SaveCommon();
};

// One object the saver can fly: its name's text id in the localization
// library and its 4 x 16 sprite sheet among this module's bitmaps.
struct ObjectTableRow {
  uint32_t textId;
  uint32_t bitmapId;
  uint16_t sheetWidth, sheetHeight;
  uint16_t frameWidth, frameHeight;
};

constexpr unsigned kObjectCount = 9;
extern const ObjectTableRow kObjectTable[kObjectCount];

// Ricochet's settings below "SOFTWARE\Halvard\Halvard Kaleido\Ricochet".
class CSaverSettings : public CCommonSettings {
 public:
  static constexpr const char* kSubKey = "Halvard Kaleido\\Ricochet";
  static constexpr unsigned kObjectNameSize = 260;

  CSaverSettings();
  ~CSaverSettings() = default;

  int Load() override;
  int Save() override;

  // The bitmap of the chosen object: the first row of the object table
  // whose name (the localization library's text) equals objectName without
  // regard to case; row 0's bitmap, 116, when none does.
  uint32_t GetObjectBitmapId() const;

  char objectName[kObjectNameSize];  // "Object": the display name, default ""
  uint16_t sensitivity;              // "Sensitivity", default 60
  uint16_t weight;                   // "Weight", default 50
  uint16_t maximumSpeed;             // "Maximum Speed", default 50
};

// Settings given for one run in place of the stored ones, from the
// environment of the process: a host sets them before it loads the module
// (kaleido run's --object, --sensitivity, --weight, --maximum-speed, --mute
// and --frequency do), and the application applies them right after it
// loaded the stored settings. They change the settings in memory only:
// nothing writes them to the registry, so the user's stored settings stay.
//   HV_OVERRIDE_OBJECT         a row of the object table, 0..8 (its name
//                              in the installed language is taken)
//   HV_OVERRIDE_SENSITIVITY, HV_OVERRIDE_WEIGHT, HV_OVERRIDE_MAXIMUM_SPEED,
//   HV_OVERRIDE_FREQUENCY      a decimal number 0..65535, used as a stored
//                              value would be ("Balance/Gain Frequency")
//   HV_OVERRIDE_MUTE           0 (sound on) or 1 (muted)
// A variable that is not set leaves its setting alone; one whose value is
// not one of these is said on standard error and leaves it alone too.
// Returns how many settings were overridden.
int ApplySettingOverrides(CSaverSettings* settings);
