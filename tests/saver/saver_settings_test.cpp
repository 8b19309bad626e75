// Ricochet's eight settings in the registry and the object table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "localization/localization.h"
#include "os/environment.h"
#include "os/registry.h"
#include "saver/saver_settings.h"
#include "settings/registry_key.h"

namespace {

// Checks how a CSaverSettings object gets its values: from the defaults, from the registry through
// Load and Save, and from environment variables through ApplySettingOverrides. The tests plant or
// inspect registry values through separate key objects, so that a fault in the settings object
// does not hide itself. The registry, the installed backend and the environment outlive a single
// test, which is why the fixtures clean them up around each one. The object table test needs no
// registry and only sets names in memory.
constexpr const char* kSubKey = "Halvard Kaleido\\Ricochet";
const char* const kNames[] = {
    "Balance/Gain Frequency", "Sleep Mode", "Sleep Mode Delay", "Mute", "Object", "Sensitivity", "Weight",
    "Maximum Speed"};

// Removes the saver's key (under Wine the registry is shared by every test program).
void RemoveTheKey() {
  CRegistryKey root;
  // The results are ignored, since on a fresh registry there is nothing to delete.
  for (const char* name : kNames) root.DeleteValue(name, kSubKey);
  os::RegistryKey hklm, software, halvard, pack;
  if (!os::OpenRegistryRoot(os::RegistryAccess::Query, &hklm)) return;
  // The key has to be deleted through a handle of its parent, so the path is opened level by
  // level. A missing level ends the walk, and each handle is closed only where its own open
  // succeeded.
  if (os::OpenRegistryKey(hklm, "SOFTWARE", os::RegistryAccess::Query, &software)) {
    if (os::OpenRegistryKey(software, "Halvard", os::RegistryAccess::Query, &halvard)) {
      if (os::OpenRegistryKey(halvard, "Halvard Kaleido", os::RegistryAccess::Query, &pack)) {
        os::DeleteRegistryKey(pack, "Ricochet");
        os::CloseRegistryKey(pack);
      }
      os::CloseRegistryKey(halvard);
    }
    os::CloseRegistryKey(software);
  }
  os::CloseRegistryKey(hklm);
}

class SaverSettings : public testing::Test {
 protected:
  void SetUp() override { RemoveTheKey(); }
  void TearDown() override {
    // Comes before the cleanup so that the deletions run on the default backend, even when a
    // failed assertion left a test early with another one installed.
    os::SetRegistryBackend(nullptr);
    RemoveTheKey();
  }
  CRegistryKey root;
};

TEST_F(SaverSettings, NoKeyAtAllGivesTheDefaults) {
  CSaverSettings s;
  EXPECT_STREQ(s.registry.GetPath(), "SOFTWARE\\Halvard");
  EXPECT_STREQ(s.subKey, kSubKey);
  // The 0 says that not all the values were found; the fields are still usable, with what the
  // constructor gave them.
  EXPECT_EQ(s.Load(), 0);
  EXPECT_EQ(s.balanceGainFrequency, 120);
  EXPECT_EQ(s.sleepMode, 0);
  EXPECT_EQ(s.sleepModeDelay, 5);
  EXPECT_EQ(s.mute, 0);
  EXPECT_STREQ(s.objectName, "");
  EXPECT_EQ(s.sensitivity, 60);
  EXPECT_EQ(s.weight, 50);
  EXPECT_EQ(s.maximumSpeed, 50);
  // An empty name matches no row and falls back to 116, the same bitmap that the name "Globe"
  // gives.
  EXPECT_EQ(s.GetObjectBitmapId(), 116u);
}

TEST_F(SaverSettings, SaveWritesEightValuesWithTheirTypes) {
  CSaverSettings s;
  // Every value here differs from its default, so a field that Save or Load skipped would show up
  // below.
  s.balanceGainFrequency = 600;
  s.sleepMode = 1;
  s.sleepModeDelay = 60;
  s.mute = 1;
  std::strcpy(s.objectName, "Beach Ball");
  s.sensitivity = 75;
  s.weight = 100;
  s.maximumSpeed = 0;
  ASSERT_EQ(s.Save(), 1);

  CRegistryKey key;
  key.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet");
  for (const char* name : kNames) {
    // Read the raw value through the store to see its type and size.
    os::RegistryKey k = 0;
    // Walks down one level at a time with one handle held: the parent is closed once its child is
    // open. After a failure the short circuit in `opened` keeps the later rounds from using
    // `next`, which would be unset.
    bool opened = os::OpenRegistryRoot(os::RegistryAccess::Query, &k);
    for (const char* part : {"SOFTWARE", "Halvard", "Halvard Kaleido", "Ricochet"}) {
      os::RegistryKey next;
      opened = opened && os::OpenRegistryKey(k, part, os::RegistryAccess::Query, &next);
      if (opened) {
        os::CloseRegistryKey(k);
        k = next;
      }
    }
    ASSERT_TRUE(opened);
    uint8_t data[300];
    // The size goes in as the room in the buffer and comes back as the number of bytes stored.
    uint32_t size = sizeof data, type = 0;
    ASSERT_TRUE(os::QueryRegistryValue(k, name, &type, data, &size)) << name;
    os::CloseRegistryKey(k);
    if (std::strcmp(name, "Object") == 0) {
      EXPECT_EQ(type, os::kRegistryString);
      EXPECT_EQ(size, 11u);  // the text and its zero
    } else {
      EXPECT_EQ(type, os::kRegistryDword) << name;
      EXPECT_EQ(size, 4u) << name;
    }
  }

  // A new object starts from the defaults, so what it holds after Load must have come from the
  // registry.
  CSaverSettings back;
  EXPECT_EQ(back.Load(), 1);
  EXPECT_EQ(back.balanceGainFrequency, 600);
  EXPECT_EQ(back.sleepMode, 1);
  EXPECT_EQ(back.sleepModeDelay, 60);
  EXPECT_EQ(back.mute, 1);
  EXPECT_STREQ(back.objectName, "Beach Ball");
  EXPECT_EQ(back.sensitivity, 75);
  EXPECT_EQ(back.weight, 100);
  EXPECT_EQ(back.maximumSpeed, 0);
  EXPECT_EQ(back.GetObjectBitmapId(), 144u);
}

TEST_F(SaverSettings, NumbersKeepTheirLow16BitsAndAreUsedAsTheyAre) {
  // 65586 is 0x00010032; its low 16 bits are 0x0032, which is 50.
  ASSERT_EQ(root.WriteDword("Weight", 65586, kSubKey), 1);
  ASSERT_EQ(root.WriteDword("Sensitivity", 90, kSubKey), 1);  // beyond the dialog's range
  ASSERT_EQ(root.WriteDword("Sleep Mode", 7, kSubKey), 1);
  CSaverSettings s;
  EXPECT_EQ(s.Load(), 0);  // the other five are missing
  EXPECT_EQ(s.weight, 50);
  EXPECT_EQ(s.sensitivity, 90);
  EXPECT_EQ(s.sleepMode, 7);
  EXPECT_EQ(s.maximumSpeed, 50);
}

TEST_F(SaverSettings, AMissingValueKeepsTheCurrentOne) {
  CSaverSettings s;
  // 33 is not the default of 60, so the check below tells a value that was kept from one that was
  // reset.
  s.sensitivity = 33;
  std::strcpy(s.objectName, "Car");
  ASSERT_EQ(root.WriteDword("Weight", 12, kSubKey), 1);
  EXPECT_EQ(s.Load(), 0);
  EXPECT_EQ(s.sensitivity, 33);
  EXPECT_STREQ(s.objectName, "Car");
  EXPECT_EQ(s.weight, 12);
  // A stored name longer than the field cannot be read and leaves it as it was.
  ASSERT_EQ(root.WriteString("Object", std::string(300, 'o').c_str(), kSubKey), 1);
  // The result is not checked because other values are missing too and would make it 0 anyway.
  s.Load();
  EXPECT_STREQ(s.objectName, "Car");
}

// Makes the write of one named value fail.
struct FailOne {
  static inline const char* name = nullptr;
  static inline os::RegistryBackend record{};
  // The signature has no room for a context, so the name to refuse sits in a static, which must be
  // set before the first write. Other names pass on to the platform's own function.
  static bool Set(os::RegistryKey k, const char* n, uint32_t t, const void* d, uint32_t s) {
    if (std::strcmp(n, name) == 0) return false;
    return os::PlatformRegistry().setValue(k, n, t, d, s);
  }
  static void Install(const char* failing) {
    name = failing;
    // Copies the whole platform table and swaps just the write, so that opening, reading and
    // deleting still work on the real registry. The record is static because the backend is
    // installed by its address, which must stay valid after this returns.
    record = os::PlatformRegistry();
    record.name = "fail-one";
    record.setValue = Set;
    os::SetRegistryBackend(&record);
  }
};

// Depends on the order in which Save writes: three values go before "Mute" and stay stored, as
// nothing is rolled back, while the four after it are not tried. A new order in Save needs new
// expectations here.
TEST_F(SaverSettings, AFailedWriteStopsTheRest) {
  CSaverSettings s;
  FailOne::Install("Mute");
  EXPECT_EQ(s.Save(), 0);
  os::SetRegistryBackend(nullptr);
  uint32_t dword;
  char text[16];
  EXPECT_EQ(root.ReadDword("Balance/Gain Frequency", 0, &dword, kSubKey), 1);
  EXPECT_EQ(root.ReadDword("Sleep Mode", 0, &dword, kSubKey), 1);
  EXPECT_EQ(root.ReadDword("Sleep Mode Delay", 0, &dword, kSubKey), 1);
  EXPECT_EQ(root.ReadDword("Mute", 0, &dword, kSubKey), 0);
  EXPECT_EQ(root.ReadString("Object", "", text, sizeof text, kSubKey), 0);
  EXPECT_EQ(root.ReadDword("Sensitivity", 0, &dword, kSubKey), 0);
  EXPECT_EQ(root.ReadDword("Weight", 0, &dword, kSubKey), 0);
  EXPECT_EQ(root.ReadDword("Maximum Speed", 0, &dword, kSubKey), 0);
}

TEST(ObjectTable, NamesChooseTheirSheets) {
  CSaverSettings s;
  for (const ObjectTableRow& row : kObjectTable) {
    // Takes the name from the localization library by the row's text id, the text the lookup has
    // to match.
    GetString(row.textId, s.objectName, sizeof s.objectName);
    EXPECT_EQ(s.GetObjectBitmapId(), row.bitmapId) << s.objectName;
    // A sheet holds 4 frames across and 16 down.
    EXPECT_EQ(row.sheetWidth / 4, row.frameWidth);
    EXPECT_EQ(row.sheetHeight / 16, row.frameHeight);
  }
  struct Row {
    const char* name;
    uint32_t bitmap;
  };
  // Case is ignored, but the whole name must match: a trailing space, a mere beginning or an
  // unknown name gives the fallback, 116.
  const Row rows[] = {{"TOY BLOCK", 129}, {"toy block", 129},  {"Spielwürfel", 116},
                      {"", 116},          {"Toy Block ", 116}, {"Toy", 116}};
  for (const Row& r : rows) {
    std::strcpy(s.objectName, r.name);
    EXPECT_EQ(s.GetObjectBitmapId(), r.bitmap) << r.name;
  }
  EXPECT_EQ(kObjectTable[6].frameWidth, 72);
  EXPECT_EQ(kObjectTable[6].frameHeight, 28);
}

// Settings given for one run through the environment: each row sets some
// variables over stored settings and says what the loaded object holds then.
struct OverrideCase {
  const char* what;
  std::vector<std::string> variables;  // NAME=VALUE
  // How many variables were accepted; refused ones do not count.
  int applied;
  const char* object;
  uint32_t bitmap;
  uint16_t sensitivity, weight, maximumSpeed, frequency;
  int32_t mute;
};

class SettingOverrides : public SaverSettings {
 protected:
  // The environment belongs to the whole process, so variables left set would change the rows and
  // tests that follow. An empty value counts as not set.
  void TearDown() override {
    for (const char* name : {"HV_OVERRIDE_OBJECT", "HV_OVERRIDE_SENSITIVITY", "HV_OVERRIDE_WEIGHT",
                             "HV_OVERRIDE_MAXIMUM_SPEED", "HV_OVERRIDE_FREQUENCY", "HV_OVERRIDE_MUTE"}) {
      os::PutEnvironment((std::string(name) + "=").c_str());
    }
    SaverSettings::TearDown();
  }
};

TEST_F(SettingOverrides, TakeThePlaceOfTheStoredSettingsInMemoryOnly) {
  // Stored: the car, sensitivity 40, weight 20, maximum speed 30, frequency 200, muted.
  const OverrideCase cases[] = {
      {"nothing set", {}, 0, "Car", 138, 40, 20, 30, 200, 1},
      {"every one",
       {"HV_OVERRIDE_OBJECT=2", "HV_OVERRIDE_SENSITIVITY=75", "HV_OVERRIDE_WEIGHT=0", "HV_OVERRIDE_MAXIMUM_SPEED=100",
        "HV_OVERRIDE_FREQUENCY=600", "HV_OVERRIDE_MUTE=0"},
       6,
       "Beach Ball",
       144,
       75,
       0,
       100,
       600,
       0},
      {"the first and the last row", {"HV_OVERRIDE_OBJECT=0"}, 1, "Globe", 116, 40, 20, 30, 200, 1},
      {"the head", {"HV_OVERRIDE_OBJECT=8"}, 1, "Head", 135, 40, 20, 30, 200, 1},
      {"numbers beyond the dialog's ranges, as stored ones would be",
       {"HV_OVERRIDE_SENSITIVITY=90", "HV_OVERRIDE_WEIGHT=65535"},
       2,
       "Car",
       138,
       90,
       65535,
       30,
       200,
       1},
      {"refused values leave the stored ones",
       {"HV_OVERRIDE_OBJECT=9", "HV_OVERRIDE_SENSITIVITY=-1", "HV_OVERRIDE_WEIGHT=65536",
        "HV_OVERRIDE_MAXIMUM_SPEED=5x", "HV_OVERRIDE_FREQUENCY=", "HV_OVERRIDE_MUTE=2"},
       0,
       "Car",
       138,
       40,
       20,
       30,
       200,
       1},
      {"an object by its name is refused",
       {"HV_OVERRIDE_OBJECT=Globe", "HV_OVERRIDE_MUTE=0"},
       1,
       "Car",
       138,
       40,
       20,
       30,
       200,
       0},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Run by hand because all rows share one test: each must start without the variables and the
    // key of the row before.
    TearDown();
    SetUp();
    CSaverSettings stored;
    stored.mute = 1;
    std::strcpy(stored.objectName, "Car");
    stored.sensitivity = 40;
    stored.weight = 20;
    stored.maximumSpeed = 30;
    stored.balanceGainFrequency = 200;
    ASSERT_EQ(stored.Save(), 1);
    // Setting an empty value may report failure, which is accepted for entries that end in "=".
    for (const std::string& v : c.variables) ASSERT_TRUE(os::PutEnvironment(v.c_str()) || v.back() == '=') << v;

    CSaverSettings s;
    // Must come before the overrides, which replace what was loaded; the other way round the
    // stored values would win.
    s.Load();
    // Each variable is judged by itself. With object "Globe" and mute 0 the object is refused and
    // stays "Car", mute is taken, and the count is 1.
    EXPECT_EQ(ApplySettingOverrides(&s), c.applied);
    EXPECT_STREQ(s.objectName, c.object);
    EXPECT_EQ(s.GetObjectBitmapId(), c.bitmap);
    EXPECT_EQ(s.sensitivity, c.sensitivity);
    EXPECT_EQ(s.weight, c.weight);
    EXPECT_EQ(s.maximumSpeed, c.maximumSpeed);
    EXPECT_EQ(s.balanceGainFrequency, c.frequency);
    EXPECT_EQ(s.mute, c.mute);
    // No variable covers the two sleep settings, so they keep the defaults that were saved with
    // the rest.
    EXPECT_EQ(s.sleepMode, 0);
    EXPECT_EQ(s.sleepModeDelay, 5);

    // The registry still holds what was stored.
    CSaverSettings again;
    ASSERT_EQ(again.Load(), 1);
    EXPECT_STREQ(again.objectName, "Car");
    EXPECT_EQ(again.sensitivity, 40);
    EXPECT_EQ(again.weight, 20);
    EXPECT_EQ(again.maximumSpeed, 30);
    EXPECT_EQ(again.balanceGainFrequency, 200);
    EXPECT_EQ(again.mute, 1);
  }
}

}  // namespace
