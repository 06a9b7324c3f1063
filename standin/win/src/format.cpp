// printf-style formatting with the Windows meaning of the conversions. Each
// conversion is parsed here; numbers are rendered by the C library's
// vsnprintf family one conversion at a time, texts and characters here.
// "l" is 32 bits (Windows long); "ll", "I64", "I", "z", "j", "t" are 64.
// %n writes nothing (it consumes its pointer).
#include "win/format.h"

#include <cstdio>
#include <string_view>

#include "win/text.h"

namespace win {

namespace {

struct Args {
  va_list ap;
};

enum class Size { Default, Char, Short, Long32, Long64, LongDouble };

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Size size = Size::Default;
  char hWide = 0;  // 'h' (8-bit) or 'l'/'w' (wide) as written for %s/%c
  char conv = 0;
};

template <typename Char>
int Digits(const Char*& p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
  return n;
}

template <typename Char>
bool ParseSpec(const Char*& p, Args& args, Spec& spec) {
  while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
    spec.flags.push_back(static_cast<char>(*p++));
  if (*p == '*') {
    ++p;
    spec.width = va_arg(args.ap, int);
    if (spec.width < 0) {
      spec.flags.push_back('-');
      spec.width = -spec.width;
    }
  } else if (*p >= '0' && *p <= '9') {
    spec.width = Digits(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      spec.precision = va_arg(args.ap, int);
      if (spec.precision < 0) spec.precision = -1;
    } else {
      spec.precision = Digits(p);
    }
  }
  auto at = [&](const char* s) {
    const Char* q = p;
    for (; *s; ++s, ++q)
      if (*q != static_cast<Char>(*s)) return false;
    p = q;
    return true;
  };
  if (at("I64") || at("ll") || at("q") || at("j")) {
    spec.size = Size::Long64;
  } else if (at("I32")) {
    spec.size = Size::Long32;
  } else if (at("I") || at("z") || at("t")) {
    spec.size = Size::Long64;
  } else if (at("hh")) {
    spec.size = Size::Char;
  } else if (at("h")) {
    spec.size = Size::Short;
    spec.hWide = 'h';
  } else if (at("l") || at("w")) {
    spec.size = Size::Long32;
    spec.hWide = 'l';
  } else if (at("L")) {
    spec.size = Size::LongDouble;
  }
  if (!*p) return false;
  spec.conv = static_cast<char>(*p++);
  return true;
}

std::string NumberSpec(const Spec& s, const char* length) {
  std::string f = "%" + s.flags;
  if (s.width >= 0) f += std::to_string(s.width);
  if (s.precision >= 0) f.append(".").append(std::to_string(s.precision));
  return f + length + s.conv;
}

std::string Render(const std::string& format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format.c_str(), copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format.c_str(), ap);
  va_end(ap);
  return out;
}

// A number conversion as 8-bit text; "" and false for a conversion that is
// not a number.
bool Number(const Spec& s, Args& args, std::string& out) {
  switch (s.conv) {
    case 'd':
    case 'i':
      if (s.size == Size::Long64)
        out = Render(NumberSpec(s, "ll"), va_arg(args.ap, long long));
      else if (s.size == Size::Short)
        out = Render(NumberSpec(s, ""), static_cast<int>(static_cast<short>(va_arg(args.ap, int))));
      else if (s.size == Size::Char)
        out = Render(NumberSpec(s, ""), static_cast<int>(static_cast<signed char>(va_arg(args.ap, int))));
      else
        out = Render(NumberSpec(s, ""), va_arg(args.ap, int));
      return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      if (s.size == Size::Long64)
        out = Render(NumberSpec(s, "ll"), va_arg(args.ap, unsigned long long));
      else if (s.size == Size::Short)
        out = Render(NumberSpec(s, ""), static_cast<unsigned>(static_cast<unsigned short>(va_arg(args.ap, unsigned))));
      else if (s.size == Size::Char)
        out = Render(NumberSpec(s, ""), static_cast<unsigned>(static_cast<unsigned char>(va_arg(args.ap, unsigned))));
      else
        out = Render(NumberSpec(s, ""), va_arg(args.ap, unsigned));
      return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (s.size == Size::LongDouble)
        out = Render(NumberSpec(s, "L"), va_arg(args.ap, long double));
      else
        out = Render(NumberSpec(s, ""), va_arg(args.ap, double));
      return true;
    case 'p': {
      // Windows prints a pointer as 16 upper-case hex digits on x64.
      Spec p{"0", 16, -1, s.size, s.hWide, 'X'};
      out = Render(NumberSpec(p, "ll"),
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(args.ap, void*))));
      return true;
    }
    default:
      return false;
  }
}

template <typename Char>
void Pad(std::basic_string<Char>& out, const std::basic_string<Char>& text, const Spec& s) {
  std::size_t width = s.width > 0 ? static_cast<std::size_t>(s.width) : 0;
  std::size_t fill = width > text.size() ? width - text.size() : 0;
  bool left = s.flags.find('-') != std::string::npos;
  if (!left) out.append(fill, Char(' '));
  out += text;
  if (left) out.append(fill, Char(' '));
}

template <typename Char>
std::basic_string<Char> FromNarrow(std::string_view s) {
  return std::basic_string<Char>(s.begin(), s.end());
}

std::u16string WidenBytes(std::string_view s) { return ToWide(s); }

std::string NarrowUnits(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c > 0xFF ? '?' : static_cast<char>(c));
  return out;
}

template <typename Char>
std::basic_string<Char> Truncate(std::basic_string<Char> s, int precision) {
  if (precision >= 0 && s.size() > static_cast<std::size_t>(precision)) s.resize(precision);
  return s;
}

// Text and character conversions. `wideArg` says whether the argument is
// UTF-16 under the Windows rules of this formatter's character type.
template <typename Char>
bool TextConv(const Spec& s, Args& args, std::basic_string<Char>& out) {
  constexpr bool kWideOut = sizeof(Char) == 2;
  bool upper = s.conv == 'S' || s.conv == 'C';
  bool wideArg;
  if (s.hWide == 'h') wideArg = false;
  else if (s.hWide == 'l') wideArg = true;
  else wideArg = kWideOut ? !upper : upper;

  std::basic_string<Char> text;
  if (s.conv == 's' || s.conv == 'S') {
    if (wideArg) {
      const char16_t* p = va_arg(args.ap, const char16_t*);
      std::u16string v = p ? Truncate(std::u16string(p), s.precision) : Truncate(std::u16string(u"(null)"), s.precision);
      if constexpr (kWideOut) text = v;
      else text = NarrowUnits(v);
    } else {
      const char* p = va_arg(args.ap, const char*);
      std::string v = Truncate(std::string(p ? p : "(null)"), s.precision);
      if constexpr (kWideOut) text = WidenBytes(v);
      else text = v;
    }
  } else if (s.conv == 'c' || s.conv == 'C') {
    int c = va_arg(args.ap, int);
    if (wideArg) {
      char16_t u = static_cast<char16_t>(c);
      if constexpr (kWideOut) text.assign(1, u);
      else text = NarrowUnits(std::u16string_view(&u, 1));
    } else {
      unsigned char b = static_cast<unsigned char>(c);
      text.assign(1, static_cast<Char>(b));
    }
  } else {
    return false;
  }
  Pad(out, text, s);
  return true;
}

template <typename Char>
std::basic_string<Char> Format(const Char* format, Args& args) {
  std::basic_string<Char> out;
  if (!format) return out;
  for (const Char* p = format; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const Char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    Spec spec;
    if (!ParseSpec(p, args, spec)) {
      out.append(start, p);
      break;
    }
    std::string number;
    if (Number(spec, args, number)) {
      out += FromNarrow<Char>(number);
    } else if (TextConv(spec, args, out)) {
    } else if (spec.conv == 'n') {
      (void)va_arg(args.ap, void*);
    } else {
      out.append(start, p);  // unknown conversion: kept as written
    }
  }
  return out;
}

}  // namespace

std::u16string VFormatW(const char16_t* format, va_list ap) {
  Args args;
  va_copy(args.ap, ap);
  std::u16string out = Format(format, args);
  va_end(args.ap);
  return out;
}

std::u16string FormatW(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string out = VFormatW(format, ap);
  va_end(ap);
  return out;
}

std::string VFormatA(const char* format, va_list ap) {
  Args args;
  va_copy(args.ap, ap);
  std::string out = Format(format, args);
  va_end(args.ap);
  return out;
}

std::string FormatA(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string out = VFormatA(format, ap);
  va_end(ap);
  return out;
}

}  // namespace win
