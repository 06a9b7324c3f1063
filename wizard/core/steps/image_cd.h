// Step 14, the image CD: whether the CD in the drive the technician names is
// the first image CD for the target platform (its image.ini).
#pragma once

namespace readystep {

class Wizard;

// CheckImageCd: true when the CD matches. When it does not, mismatch tells a
// CD that does not match or cannot be read (true) from a malformed drive
// text (false, with the step's message shown).
bool CheckImageCd(Wizard& wizard, bool& mismatch);

}  // namespace readystep
