// Pictures the window draws itself: the step picture at the left of every
// frame and the small status icons of the platform table.
#pragma once
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace readystep {

QPixmap StepPicture(int width, int height);
// "OKCheck" or "FAILCheck"; an empty icon for any other name.
QIcon StatusIcon(std::u16string_view name);

}  // namespace readystep
