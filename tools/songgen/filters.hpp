/*
 * Shapes a sound with one second-order recursive filter. A setter turns a frequency, a sample rate
 * and its gain or width into five coefficients, and Run applies them sample by sample, carrying
 * the last two inputs and outputs. Setters leave that history alone, so each channel needs its own
 * Biquad. Until a setter is called the signal passes unchanged.
 */
#pragma once
// RBJ biquads, for the weeks' tonal balance of the band and of the singers.

#include <cmath>

namespace songgen {

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  // Keep hz above 0 and below half the rate: at either end sin(w) is 0, alpha vanishes and the
  // poles land on the unit circle.
  void HighPass(double hz, double q, double rate) {
    double w = Omega(hz, rate), c = std::cos(w), alpha = std::sin(w) / (2 * q);
    Set(1 + alpha, (1 + c) / 2, -(1 + c), (1 + c) / 2, -2 * c, 1 - alpha);
  }
  void LowPass(double hz, double q, double rate) {
    double w = Omega(hz, rate), c = std::cos(w), alpha = std::sin(w) / (2 * q);
    Set(1 + alpha, (1 - c) / 2, 1 - c, (1 - c) / 2, -2 * c, 1 - alpha);
  }
  void Peak(double hz, double db, double q, double rate) {
    // Dividing by 40 gives the square root of the wanted gain, since the response at hz is a * a:
    // 12 dB makes a about 2 and the gain about 4.
    double a = std::pow(10.0, db / 40), w = Omega(hz, rate), c = std::cos(w),
           alpha = std::sin(w) / (2 * q);
    Set(1 + alpha / a, 1 + alpha * a, -2 * c, 1 - alpha * a, -2 * c, 1 - alpha / a);
  }
  // Shelves with a slope of 1 (Q of 1/sqrt 2).
  void HighShelf(double hz, double db, double rate) {
    double a = std::pow(10.0, db / 40), w = Omega(hz, rate), c = std::cos(w),
           r = 2 * std::sqrt(a) * std::sin(w) / std::sqrt(2.0);
    Set((a + 1) - (a - 1) * c + r, a * ((a + 1) + (a - 1) * c + r),
        -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - r),
        2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - r);
  }
  void LowShelf(double hz, double db, double rate) {
    double a = std::pow(10.0, db / 40), w = Omega(hz, rate), c = std::cos(w),
           r = 2 * std::sqrt(a) * std::sin(w) / std::sqrt(2.0);
    Set((a + 1) + (a - 1) * c + r, a * ((a + 1) - (a - 1) * c + r), 2 * a * ((a - 1) - (a + 1) * c),
        a * ((a + 1) - (a - 1) * c - r), -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - r);
  }

  double Run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value moves first, or x1 would be lost before x2 takes it.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

 private:
  static double Omega(double hz, double rate) { return 2.0 * 3.14159265358979323846 * hz / rate; }
  void Set(double a0, double n0, double n1, double n2, double d1, double d2) {
    b0 = n0 / a0;
    b1 = n1 / a0;
    b2 = n2 / a0;
    a1 = d1 / a0;
    a2 = d2 / a0;
  }
};

}  // namespace songgen
