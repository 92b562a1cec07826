#pragma once
// The calibration scene "Calibration", reached from the settings.

namespace arrowsong {

void RegisterCalibrationScene();

}  // namespace arrowsong
