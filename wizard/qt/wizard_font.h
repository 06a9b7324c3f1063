// The window's font: Tahoma, as the window's fixed geometry assumes it.
// Debian's fonts-wine has a metric-compatible Tahoma but puts it in
// /usr/share/wine/fonts, outside fontconfig's folders, so the program loads
// it itself before the window is built.
#pragma once
#include <QFont>
#include <QString>

namespace readystep {

inline constexpr char kWineFontFolder[] = "/usr/share/wine/fonts";

// Loads tahoma.ttf and tahomabd.ttf of the folder into the application, the
// bold one with its bold marks cleared so that Qt emboldens its outlines,
// which are the regular face's.
// Answers an empty text, or what is missing and how to get it.
QString LoadWizardFonts(const QString& folder = QString::fromLatin1(kWineFontFolder));

// Tahoma at the given size in points.
QFont WizardFont(qreal points);

}  // namespace readystep
