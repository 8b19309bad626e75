// The one pending error: the localization text id that explains the last
// failure, with the video device's own error number as its detail. A later
// error replaces an earlier one; a good camera frame clears it.
#pragma once

#include <cstdint>

class CPendingError {
 public:
  static constexpr int32_t kNone = 2;

  // Error numbers (text ids of the localization library) recorded outside
  // the video device's table.
  static constexpr int32_t kCameraResolution = 36;  // camera resolution not accepted
  static constexpr int32_t kDisplaySetup = 48;      // no usable pixel format, mode or surface
  static constexpr int32_t kSixteenColours = 49;    // the desktop runs with 16 colours
  static constexpr int32_t kNoDevice = 27;          // no camera and no null device

  // The single instance, alive while the module is loaded.
  static CPendingError& Instance();

  void Set(int32_t newCode, int32_t newDetail) {
    code = newCode;
    detail = newDetail;
  }
  void Raise(int32_t newCode) { Set(newCode, 0); }
  // A video device result: 0 clears, 1..9 record 5..13, 10 records 27,
  // 11 records 22, 12 records 19, 13 records 21, 14 records 20, each with the
  // device's number as detail; other results change nothing.
  void RaiseDeviceError(int32_t result);
  int32_t GetCode() const { return code; }
  int32_t GetDetail() const { return detail; }
  bool IsPending() const { return code != kNone; }
  // No error pending; the detail keeps its value.
  void Clear() { code = kNone; }
  // When an error is pending: appends its explanation to the error log as
  // one entry (while the log holds at most 199998 bytes; see
  // AppendToErrorLog) and shows it in a message box, waiting until the user
  // closes it. The error stays pending.
  // Defined in error_report.cpp (library hv_error_report, which brings the
  // localization library and the dialogs service).
  void Report() const;

 private:
  int32_t code = kNone;
  int32_t detail = 0;
};
