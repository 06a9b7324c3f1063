#include "wizard_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace readystep {
namespace {

// The fields of a TrueType file that mark its face bold.
constexpr quint32 kWeightClassAt = 4;   // OS/2 usWeightClass
constexpr quint32 kSelectionAt = 62;    // OS/2 fsSelection, bit 5 bold
constexpr quint32 kMacStyleAt = 44;     // head macStyle, bit 0 bold
constexpr quint16 kSelectionBold = 0x20;
constexpr quint16 kMacStyleBold = 0x01;
// Below 700, so that Qt emboldens the outlines; above Regular, so that a
// bold request still picks this face.
constexpr quint16 kUnmarkedBoldWeight = 600;

// Where a table of the font begins, when the font holds `length` bytes of it.
qsizetype TableAt(const QByteArray& font, const char* tag, quint32 length) {
  const char* data = font.constData();
  if (font.size() < 12) return -1;
  const quint16 tables = qFromBigEndian<quint16>(data + 4);
  for (quint16 i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
    const char* record = data + 12 + 16 * i;
    if (std::memcmp(record, tag, 4) != 0) continue;
    const quint32 offset = qFromBigEndian<quint32>(record + 8);
    const quint32 size = qFromBigEndian<quint32>(record + 12);
    if (size < length || static_cast<quint64>(offset) + length > static_cast<quint64>(font.size())) return -1;
    return offset;
  }
  return -1;
}

void ClearBits(QByteArray& font, qsizetype at, quint16 bits) {
  qToBigEndian<quint16>(qFromBigEndian<quint16>(font.constData() + at) & ~bits, font.data() + at);
}

// fonts-wine's tahomabd.ttf has Tahoma Bold's advances, but its bold
// strokes only in its bitmaps of 9 to 12 pixels: its outlines, from which
// antialiased text is drawn, are the regular face's. Qt draws a face marked
// bold as it is and emboldens one that is not, so the bold marks are cleared:
// bold text then has the bold face's widths and emboldened strokes.
bool UnmarkBold(QByteArray& font) {
  const qsizetype os2 = TableAt(font, "OS/2", kSelectionAt + 2);
  const qsizetype head = TableAt(font, "head", kMacStyleAt + 2);
  if (os2 < 0 || head < 0) return false;
  qToBigEndian<quint16>(kUnmarkedBoldWeight, font.data() + os2 + kWeightClassAt);
  ClearBits(font, os2 + kSelectionAt, kSelectionBold);
  ClearBits(font, head + kMacStyleAt, kMacStyleBold);
  return true;
}

int AddBoldFont(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  QByteArray font = file.readAll();
  return UnmarkBold(font) ? QFontDatabase::addApplicationFontFromData(font) : -1;
}

bool IsTahoma(int id) { return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Tahoma")); }

QString CannotLoad(const QString& path) {
  return QStringLiteral("the window's font Tahoma cannot be loaded from %1: install Debian's "
                        "package fonts-wine (scripts/setup.sh does)")
      .arg(path);
}

}  // namespace

QString LoadWizardFonts(const QString& folder) {
  const QString regular = folder + QLatin1String("/tahoma.ttf");
  if (!IsTahoma(QFontDatabase::addApplicationFont(regular))) return CannotLoad(regular);
  const QString bold = folder + QLatin1String("/tahomabd.ttf");
  if (!IsTahoma(AddBoldFont(bold))) return CannotLoad(bold);
  return {};
}

QFont WizardFont(qreal points) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSizeF(points);
  return font;
}

}  // namespace readystep
