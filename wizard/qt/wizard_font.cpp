#include "wizard_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace readystep {

QString LoadWizardFonts(const QString& folder) {
  for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(file);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Tahoma")))
      return QStringLiteral("the window's font Tahoma cannot be loaded from %1: install Debian's "
                            "package fonts-wine (scripts/setup.sh does)")
          .arg(path);
  }
  return {};
}

QFont WizardFont(qreal points) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSizeF(points);
  return font;
}

}  // namespace readystep
