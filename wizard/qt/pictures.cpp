/*
 * Paints the wizard's artwork with QPainter instead of loading image files. The step picture is a
 * gradient backdrop with a server cabinet and a check mark, all placed as fractions of the
 * requested size. The status icons are 16×16 green ticks or red crosses.
 */
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace readystep {

QPixmap StepPicture(int width, int height) {
  QPixmap picture(width, height);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(24, 64, 128));
  sky.setColorAt(1, QColor(96, 160, 208));
  p.fillRect(picture.rect(), sky);
  // A server cabinet with a check mark: the machine being made ready.
  const QRectF cabinet(width * 0.25, height * 0.35, width * 0.5, height * 0.4);
  p.setPen(QPen(QColor(230, 236, 244), 2));
  p.setBrush(QColor(52, 60, 72));
  p.drawRoundedRect(cabinet, 6, 6);
  p.setBrush(QColor(120, 200, 120));
  for (int slot = 0; slot < 4; ++slot) {
    // The four slots sit 12 pixels inside the cabinet's top and bottom edges. In a 200-pixel-high
    // cabinet, (200 − 24) / 4 = 44, so the slots fall at top+12, +56, +100 and +144.
    const qreal y = cabinet.top() + 12 + slot * (cabinet.height() - 24) / 4;
    p.drawRect(QRectF(cabinet.left() + 10, y, cabinet.width() - 20, 6));
  }
  QPainterPath check;
  // The check-mark points are fractions of width and height, so the mark scales with the picture.
  check.moveTo(width * 0.32, height * 0.24);
  check.lineTo(width * 0.45, height * 0.30);
  check.lineTo(width * 0.70, height * 0.14);
  p.setPen(QPen(QColor(255, 255, 255), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(check);
  return picture;
}

QIcon StatusIcon(std::u16string_view name) {
  const bool ok = name == u"OKCheck";
  // Any name other than the two gives a null QIcon, and the caller shows no icon.
  if (!ok && name != u"FAILCheck") return {};
  QPixmap icon(16, 16);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ok ? QColor(0, 150, 0) : QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
  if (ok) {
    p.drawLine(3, 9, 7, 13);
    p.drawLine(7, 13, 13, 3);
  } else {
    p.drawLine(3, 3, 13, 13);
    p.drawLine(13, 3, 3, 13);
  }
  return QIcon(icon);
}

}  // namespace readystep
