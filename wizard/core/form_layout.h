// The wizard window as data: every control of every step frame with its
// place, its tag (a string-table id, turned into its caption at load) and its
// design-time caption. The window toolkit builds its widgets from this table.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "controls.h"

namespace readystep {

constexpr int kStepCount = 24;
constexpr int kWindowWidth = 680;
constexpr int kWindowHeight = 508;
constexpr int kBottomBarHeight = 38;
constexpr int kBodyHeight = kWindowHeight - kBottomBarHeight;
constexpr int kPictureWidth = 160;
constexpr std::int8_t kBottomBar = -1;  // "step" of the controls of the bottom bar

enum class ControlKind : std::uint8_t {
  Heading,  // the bold 12-point heading of a frame
  Label,
  Link,     // a label that looks and acts like a link
  Button,
  Option,   // an option (radio) button
  TextBox,
  ListView, // a list in report view
  ProgressBar,
  Group,    // a titled group box drawn behind the controls it encloses
  Timer,
};

enum ControlStyle : std::uint8_t {
  kPlain = 0,
  kBold = 1,
  kHidden = 2,      // invisible until the step's code shows it
  kLargeFont = 4,   // 9.75 point instead of 8.25
  kDefault = 8,     // the button that Enter presses
};

struct ControlSpec {
  std::int8_t step;
  ControlKind kind;
  Ctl name;
  std::int16_t x, y, w, h;
  std::string_view tag;
  std::u16string_view caption;
  std::uint8_t style;
};

struct ListColumns {
  Ctl list;
  std::span<const std::u16string_view> headers;
  std::span<const std::int16_t> widths;  // pixels, one a header
};

struct TimerSpec {
  Ctl timer;
  int intervalMs;
};

std::span<const ControlSpec> FormControls();
std::span<const ListColumns> FormListColumns();
std::span<const TimerSpec> FormTimers();

// The table entry of a named control; nullptr for Ctl::None or an unknown name.
const ControlSpec* FindControl(Ctl name);

}  // namespace readystep
