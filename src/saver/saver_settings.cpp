#include "saver/saver_settings.h"

#include <cstring>

#include "platform/localization.h"
#include "platform/text.h"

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
  if (n > sizeof subKey - 1) n = sizeof subKey - 1;
  std::memcpy(subKey, key, n);
  subKey[n] = '\0';
}

int CCommonSettings::LoadCommon() {
  int all = 1;
  all &= registry.ReadWord("Balance/Gain Frequency", balanceGainFrequency, &balanceGainFrequency, subKey);
  all &= registry.ReadInt("Sleep Mode", sleepMode, &sleepMode, subKey);
  all &= registry.ReadWord("Sleep Mode Delay", sleepModeDelay, &sleepModeDelay, subKey);
  all &= registry.ReadInt("Mute", mute, &mute, subKey);
  return all;
}

int CCommonSettings::SaveCommon() {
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
