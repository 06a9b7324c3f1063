// Every frame of the window rendered as it is shown, and what of its texts
// does not fit: for the frames test and for the tool that writes the frames
// as pictures for people to look at.
#pragma once
#include <QImage>

#include <string>
#include <vector>

#include "fakes.h"

namespace readystep {
class Wizard;
class WizardWindow;
}  // namespace readystep

namespace readystep::testing {

// A platform record whose every field holds a value as a 7392qd shows it,
// with the RAID items failing so that the RAID pages list them.
PlatformCheckResult ShowcasePlatformRecord();

// Texts of a widget's labels, buttons, group titles and list cells that need
// more room than their control gives them, and controls that overlap; one
// line each, empty when everything fits.
std::vector<std::string> UnfitTexts(const QWidget& container);

struct RenderedFrame {
  int step;
  QImage image;                      // the whole window with this frame in view
  std::vector<std::string> unfit;    // UnfitTexts of the frame and the bottom bar
};

// Shows every step in turn (its entry action runs) and renders the window.
std::vector<RenderedFrame> RenderEveryFrame(WizardWindow& window, Wizard& wizard);

}  // namespace readystep::testing
