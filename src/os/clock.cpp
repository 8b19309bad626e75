// Dispatch to the clock backend in force.
#include "os/clock.h"

#include <cstring>

#include "os/libraries.h"

namespace os {
namespace {

// Null means that no clock was set here; DefaultClock() and OwnClock() then differ in where they
// look next.
const ClockBackend* gClock = nullptr;

using HostClockFn = const ClockBackend* (*)();

// The main program's HVHostClock, looked up once; never our own.
HostClockFn HostClock() {
  static bool resolved = false;
  static HostClockFn host = nullptr;
  if (!resolved) {
    // Set before the lookup, so that a failed one is remembered too and the symbol is not searched
    // for on every clock reading.
    resolved = true;
    void* symbol = FindMainProgramSymbol("HVHostClock");
    // In the main program itself the symbol found is its own. It is refused, and DefaultClock()
    // goes on to the platform's clock.
    if (symbol != nullptr && ModuleOf(symbol) != ThisModule()) host = reinterpret_cast<HostClockFn>(symbol);
  }
  return host;
}

const ClockBackend& Current() { return gClock ? *gClock : DefaultClock(); }

}  // namespace

const ClockBackend& DefaultClock() {
  if (HostClockFn host = HostClock()) {
    // Only the function's address is cached. Asking it each time lets a clock that the host sets
    // later reach this module at once.
    if (const ClockBackend* lent = host()) return *lent;
  }
  return PlatformClock();
}

// Must not fall back to DefaultClock(): HVHostClock returns this, and a host has to answer from
// its own state.
const ClockBackend& OwnClock() { return gClock ? *gClock : PlatformClock(); }

uint32_t Milliseconds() { return Current().milliseconds(); }
int64_t CalendarSeconds() { return Current().calendarSeconds(); }
bool LocalTime(int64_t seconds, CivilTime* out) { return Current().localTime(seconds, out); }

void LocalTimeText(char out[25]) {
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  CivilTime t;
  // Weekday and month index the tables below, and the year has room for four digits, so values
  // outside these ranges give the placeholder text.
  if (!LocalTime(CalendarSeconds(), &t) || t.weekday < 0 || t.weekday > 6 || t.month < 1 || t.month > 12 ||
      t.year < 0 || t.year > 9999) {
    std::memcpy(out, "??? ??? ?? ??:??:?? ????", 25);
    return;
  }
  // With v = 7, a lead of ' ' gives " 7" for the day and a lead of '0' gives "07" for the time.
  const auto two = [](char* at, int v, char lead) {
    at[0] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : lead;
    at[1] = static_cast<char>('0' + v % 10);
  };
  std::memcpy(out, kDays[t.weekday], 3);
  out[3] = ' ';
  std::memcpy(out + 4, kMonths[t.month - 1], 3);
  out[7] = ' ';
  two(out + 8, t.day, ' ');
  out[10] = ' ';
  two(out + 11, t.hour, '0');
  out[13] = ':';
  two(out + 14, t.minute, '0');
  out[16] = ':';
  two(out + 17, t.second, '0');
  out[19] = ' ';
  out[20] = static_cast<char>('0' + t.year / 1000);
  out[21] = static_cast<char>('0' + t.year / 100 % 10);
  out[22] = static_cast<char>('0' + t.year / 10 % 10);
  out[23] = static_cast<char>('0' + t.year % 10);
  out[24] = '\0';
}

const ClockBackend* SetClockBackend(const ClockBackend* backend) {
  const ClockBackend* previous = gClock;
  gClock = backend;
  return previous;
}

}  // namespace os
